/*
 * Turns the words of the command line into one Options value and supplies the usage and help texts
 * that go with it. ParseArguments walks the words once, storing each option as it is met, and only
 * then checks the combinations, since a conflict or a derived format can depend on words in either
 * order. Both steps report trouble by throwing UsageError, so a returned Options has passed them,
 * save that a help request returns before the combination checks. The texts are UTF-8 literals,
 * and the caller converts them for the locale.
 */
#include "cli/options.h"

#include <algorithm>
#include <cctype>

namespace brisalo::cli {
namespace {

// Going through unsigned char matters: std::tolower is undefined for negative values other than
// EOF, and the bytes of UTF-8 text can be negative as plain char.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// An unknown name gives nullopt rather than an error, because the callers differ: FormatOfFile
// falls back to CSV, while ParseArguments refuses the command line.
std::optional<OutputFormat> FormatNamed(const std::string& name) {
  const std::string lower = Lower(name);
  if (lower == "csv") return OutputFormat::kCsv;
  if (lower == "tsv") return OutputFormat::kTsv;
  if (lower == "ndjson" || lower == "jsonl") return OutputFormat::kNdjson;
  if (lower == "xlsx") return OutputFormat::kXlsx;
  return std::nullopt;
}

// The format an output file's extension names.
OutputFormat FormatOfFile(const std::string& file) {
  const std::size_t dot = file.rfind('.');
  const std::size_t slash = file.rfind('/');
  // The dot counts only when it lies in the last path component. In "out.d/list" the dot is at 3
  // and the slash at 5, so there is no extension; "out.d/list.TSV" gives "TSV", which FormatNamed
  // matches in any case.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    if (const auto format = FormatNamed(file.substr(dot + 1))) return *format;
  }
  // Reached with no extension or one FormatNamed does not know, so "list.txt" is written as CSV.
  return OutputFormat::kCsv;
}

constexpr std::string_view kChineseGeneral =
    "用法：brisalo id|phone [选项] [文件]\n"
    "\n"
    "离线查验中国大陆身份证号码（id）或查询电话号码归属地（phone），\n"
    "读纯文本列表（每行一个号码）或表格，写出 CSV、TSV、NDJSON 或 Excel 工作簿。\n"
    "没有文件或文件为“-”时读标准输入。\n"
    "\n"
    "  brisalo id --help      身份证号码的选项\n"
    "  brisalo phone --help   电话号码的选项\n"
    "\n"
    "退出状态：0 完成；1 文件无法读取或写入；2 用法错误。\n";

constexpr std::string_view kEnglishGeneral =
    "Usage: brisalo id|phone [options] [FILE]\n"
    "\n"
    "Checks mainland-China identity-card numbers (id) or finds where phone numbers\n"
    "belong (phone), offline, from a plain list (one number a line) or a table, and\n"
    "writes CSV, TSV, NDJSON or an Excel workbook. No FILE, or \"-\", reads standard input.\n"
    "\n"
    "  brisalo id --help      options for identity-card numbers\n"
    "  brisalo phone --help   options for phone numbers\n"
    "\n"
    "Exit status: 0 done; 1 a file could not be read or written; 2 a usage error.\n";

// Shared by the id and phone help. Options that differ between the commands are added in HelpText,
// and a change here needs its twin in the English text.
constexpr std::string_view kChineseOptions =
    "  --column 名称|N     号码所在的列（表头文字或从 1 起的列号），默认自动选择\n"
    "  --sheet 名称|N      工作簿中的工作表，默认取打开时显示的一张；\n"
    "                      其中没有号码时取号码最多的未隐藏工作表\n"
    "  --header            第一行是表头\n"
    "  --no-header         第一行不是表头（默认自动判断）\n"
    "  --header-row N      第 N 行是表头，其上各行不读；0 表示没有表头\n"
    "  --format 格式       csv（默认）、tsv 或 ndjson\n"
    "  -o, --output 文件   写入文件而非标准输出，格式按扩展名：.csv .tsv .ndjson .jsonl .xlsx\n"
    "  --encoding gbk      CSV/TSV 用 GBK 编码写出（默认 UTF-8）\n"
    "  -h, --help          显示本帮助\n";

constexpr std::string_view kEnglishOptions =
    "  --column NAME|N     the column of the numbers (header text or 1-based number);\n"
    "                      proposed when not given\n"
    "  --sheet NAME|N      the sheet of a workbook; when not given, the one it opens\n"
    "                      at when the numbers are there, else the shown sheet with\n"
    "                      the most numbers\n"
    "  --header            the first row is a header\n"
    "  --no-header         the first row is data (guessed when neither is given)\n"
    "  --header-row N      row N is the header and the rows above it are left out;\n"
    "                      0 for none\n"
    "  --format FORMAT     csv (the default), tsv or ndjson\n"
    "  -o, --output FILE   write to FILE, not standard output; the format follows its\n"
    "                      extension: .csv .tsv .ndjson .jsonl .xlsx\n"
    "  --encoding gbk      write CSV or TSV in GBK (UTF-8 by default)\n"
    "  -h, --help          show this help\n";

}  // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view UsageLine() {
  return "用法：brisalo id|phone [选项] [文件]（brisalo --help 显示帮助）";
}

// The general text is returned whole. A command's help is joined in order: its introduction, the
// shared options, its own options, then the exit statuses.
std::string HelpText(Command command, bool chinese) {
  std::string text;
  if (command == Command::kNone) return std::string(chinese ? kChineseGeneral : kEnglishGeneral);
  if (command == Command::kId) {
    text =
        chinese
            ? "用法：brisalo id [选项] [文件]\n\n"
              "逐个查验身份证号码，在原有各列之后写出 归属地、生日、性别、18位身份证号码、效验，\n"
              "与 Kadrimo 的结果相同。纯文本列表的号码列名为“原身份证号码”。\n\n"
            : "Usage: brisalo id [options] [FILE]\n\n"
              "Checks each identity-card number and writes, after the input's columns,\n"
              "归属地 (home place), 生日 (birth date), 性别 (sex), 18位身份证号码 (the\n"
              "18-character number) and 效验 (validity), as Kadrimo does. A plain list's\n"
              "column is headed 原身份证号码.\n\n";
  } else {
    text = chinese ? "用法：brisalo phone [选项] [文件]\n\n"
                     "按内置号码表查询每个电话号码，在原有各列之后写出 归属地、原运营商、说明，\n"
                     "与 Fenlowa 的列表结果相同。纯文本列表的号码列名为“号码”。\n\n"
                   : "Usage: brisalo phone [options] [FILE]\n\n"
                     "Looks each phone number up in the built-in table and writes, after the\n"
                     "input's columns, 归属地 (place), 原运营商 (original carrier) and 说明\n"
                     "(remark), as Fenlowa's lists do. A plain list's column is headed 号码.\n\n";
  }
  text += chinese ? kChineseOptions : kEnglishOptions;
  if (command == Command::kId) {
    text += chinese ? "  --history           按历年区划补全归属地\n"
                      "  --mask              隐去号码中间部分与生日\n"
                      "  --invalid           只写出效验不为“true”的行\n"
                    : "  --history           complete the home place from the region codes in use\n"
                      "                      since 1981\n"
                      "  --mask              hide the middle of the numbers, and the birth date\n"
                      "  --invalid           write only the rows whose 效验 is not \"true\"\n";
  } else {
    text += chinese
                ? "  --mask              隐去号码中间部分（单元格中的其他文字不变）\n"
                : "  --mask              hide the middle of the numbers, the cell's other text\n"
                  "                      kept\n";
  }
  text += chinese
              ? "\n退出状态：0 完成（无论号码是否有效）；1 文件无法读取或写入；2 用法错误。\n"
              : "\nExit status: 0 done (whatever the numbers were); 1 a file could not be read\n"
                "or written; 2 a usage error.\n";
  return text;
}

Options ParseArguments(const std::vector<std::string>& arguments) {
  Options options;
  bool formatGiven = false, inputGiven = false, onlyFiles = false;
  std::optional<std::string> encoding;
  // The index is also advanced inside value(), which is how an option's separate value is kept
  // from being read as the next argument.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    std::optional<std::string> attached;
    // Only long options are split, at the first "=": "--column=a=b" becomes "--column" with the
    // value "a=b". A short "-o=x" stays whole and ends as an unknown option.
    if (!onlyFiles && argument.rfind("--", 0) == 0) {
      const std::size_t equals = argument.find('=');
      if (equals != std::string::npos) {
        attached = argument.substr(equals + 1);
        argument.resize(equals);
      }
    }
    // The value of an option that takes one.
    auto value = [&]() -> std::string {
      // An attached value may be empty, as in "--column=", so the options for which empty has its
      // own meaning test for it after the call.
      if (attached) return *attached;
      if (i + 1 >= arguments.size()) throw UsageError("选项 " + argument + " 缺少参数。");
      // The next word is taken whatever it looks like: "--output --mask" names a file "--mask" and
      // sets no mask. Calling this twice for one option would swallow a further word.
      return arguments[++i];
    };
    auto flag = [&]() {
      if (attached) throw UsageError("选项 " + argument + " 不带参数。");
    };
    // A lone "-" is a file name here, not an option. The empty test must precede the look at the
    // first character.
    if (onlyFiles || argument == "-" || argument.empty() || argument[0] != '-') {
      // The first plain word is the command and the next the input. After "--" a word is taken as
      // a file even with no command yet, so "-- id" fails later for want of a command.
      if (options.command == Command::kNone && !onlyFiles) {
        if (argument == "id") {
          options.command = Command::kId;
        } else if (argument == "phone") {
          options.command = Command::kPhone;
        } else {
          throw UsageError("未知的命令“" + argument + "”：应为 id 或 phone。");
        }
        continue;
      }
      // A flag is needed because the default input is "-", which can also be typed.
      if (inputGiven) throw UsageError("只能给出一个输入文件。");
      options.input = argument;
      inputGiven = true;
    } else if (argument == "--") {
      onlyFiles = true;
    } else if (argument == "-h" || argument == "--help") {
      flag();
      options.help = true;
    } else if (argument == "--column") {
      options.column = value();
      // An empty column in Options means that one is to be proposed, so a typed empty one is
      // refused rather than read as that.
      if (options.column.empty()) throw UsageError("--column 的参数是空的。");
    } else if (argument == "--sheet") {
      options.sheet = value();
      if (options.sheet.empty()) throw UsageError("--sheet 的参数是空的。");
    } else if (argument == "--header") {
      flag();
      options.header = true;
    } else if (argument == "--no-header") {
      flag();
      // Shares one field with --header, so the later of the two wins.
      options.header = false;
    } else if (argument == "--header-row") {
      const std::string row = value();
      // std::stoul would accept leading spaces and signs, and throw its own exceptions on bad
      // text. Digits only, nine at most, keep the value at or below 999999999, which fits even a
      // 32-bit unsigned long.
      if (row.empty() || row.size() > 9 || row.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError("--header-row 的参数应为行号（从 1 起，0 表示没有标题行）。");
      options.headerRow = static_cast<std::size_t>(std::stoul(row));
    } else if (argument == "--format") {
      const std::string name = value();
      const auto format = FormatNamed(name);
      // FormatNamed knows xlsx, but a workbook is chosen only through the output file's extension.
      if (!format || *format == OutputFormat::kXlsx)
        throw UsageError("未知的格式“" + name + "”：应为 csv、tsv 或 ndjson。");
      options.format = *format;
      // Recorded apart, since a typed csv equals the default and would otherwise be overridden by
      // the extension.
      formatGiven = true;
    } else if (argument == "-o" || argument == "--output") {
      options.output = value();
      if (options.output.empty()) throw UsageError("--output 的参数是空的。");
    } else if (argument == "--encoding") {
      encoding = Lower(value());
      if (*encoding != "gbk" && *encoding != "utf-8" && *encoding != "utf8")
        throw UsageError("未知的编码“" + *encoding + "”：应为 gbk 或 utf-8。");
      options.gbk = *encoding == "gbk";
    } else if (argument == "--history") {
      flag();
      options.history = true;
    } else if (argument == "--mask") {
      flag();
      options.mask = true;
    } else if (argument == "--invalid") {
      flag();
      options.invalid = true;
    } else {
      throw UsageError("未知的选项“" + argument + "”。");
    }
  }
  // Lets "--help" work without a command. Errors thrown inside the loop still win: "--help
  // --bogus" is refused.
  if (options.help) return options;
  if (options.command == Command::kNone) throw UsageError("缺少命令：id 或 phone。");
  if (options.command == Command::kPhone && (options.history || options.invalid))
    throw UsageError("--history 与 --invalid 只用于 id。");
  // Both tests ask whether a value is present, not what it is, so "--header-row 0" and
  // "--no-header" also conflict.
  if (options.headerRow && options.header)
    throw UsageError("--header-row 不能与 --header 或 --no-header 同用。");
  if (!options.output.empty() && !formatGiven) options.format = FormatOfFile(options.output);
  // Other mismatches are allowed: "--format tsv -o list.csv" writes TSV into that file.
  if (!options.output.empty() && formatGiven && FormatOfFile(options.output) == OutputFormat::kXlsx)
    throw UsageError("--format 与输出文件的扩展名 .xlsx 不符。");
  // Must follow the choice by extension: "--encoding gbk -o list.ndjson" is caught only once the
  // format has become NDJSON.
  if (options.gbk && options.format != OutputFormat::kCsv && options.format != OutputFormat::kTsv)
    throw UsageError("--encoding gbk 只用于 CSV 和 TSV。");
  return options;
}

}  // namespace brisalo::cli
