// The XML of workbooks through expat, streamed: the parts of an Office Open
// XML workbook and its sheets.

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <unordered_map>
#include <utility>

#include "formats/tables/tableparts.h"

namespace brisalo::tables {
namespace {

// Expat holds a tag, an attribute or a comment whole before it hands it on:
// more bytes than this without a single event is no workbook's XML.
constexpr std::uint64_t kTokenLimit = std::uint64_t{64} << 20;
// Elements inside one another: a workbook's parts nest a dozen deep at most,
// and each open element costs the parser memory.
constexpr int kDepthLimit = 256;
// Strings a shared-string part may hold per byte of its packed entry: a real
// one packs under one string to a byte, as its strings differ.
constexpr std::uint64_t kStringsPerPackedByte = 4;
constexpr std::uint64_t kStringsAlways = 4096;

// In one pass: every element and attribute name of a sheet comes here.
std::string_view Local(const char* name) {
  const char* local = name;
  const char* end = name;
  for (; *end != '\0'; ++end)
    if (*end == ':') local = end + 1;
  return std::string_view(local, static_cast<std::size_t>(end - local));
}

}  // namespace

std::size_t FillPiece(ByteSource& source, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const std::size_t more = source.Read(buffer + got, size - got);
    if (more == 0) break;
    got += more;
  }
  return got;
}

struct XmlStream::Parser {
  XML_Parser xml = nullptr;
  std::exception_ptr failure;
  std::uint64_t sinceEvent = 0;  // bytes parsed since a handler last ran
  int depth = 0;                 // of the element starting or ending
  bool suspended = false, ended = false;
  std::int64_t lineOffset = 0;  // lines of the document before the bytes given
  std::size_t firstPiece = 0;   // the size of the first piece, when set
  ~Parser() {
    if (xml != nullptr) XML_ParserFree(xml);
  }
};

namespace {

// Runs a handler; what it throws stops the parser, to be thrown again by Advance.
template <class Call>
void Guarded(std::uint64_t& sinceEvent, XML_Parser xml, std::exception_ptr& failure, Call&& call) {
  sinceEvent = 0;
  if (failure) return;
  try {
    call();
  } catch (...) {
    failure = std::current_exception();
    XML_StopParser(xml, XML_FALSE);
  }
}

// Expat's buffer holds a piece of the part: a block that large would be mapped
// anew for each parser and touched page by page. Each thread keeps the
// largest one freed, up to a bound, for its next parser.
constexpr std::size_t kKeptBlock = std::size_t{64} << 10;
constexpr std::size_t kKeptMost = std::size_t{4} << 20;
struct alignas(std::max_align_t) BlockHead {
  std::size_t size;
};

std::size_t BlockSize(void* block) { return static_cast<BlockHead*>(block)->size; }

// The block a thread keeps, freed when the thread ends.
struct KeptBlock {
  void* block = nullptr;
  ~KeptBlock() { std::free(block); }
};
thread_local KeptBlock kept;

void* AllocateBlock(std::size_t size) {
  if (size >= kKeptBlock && kept.block != nullptr && BlockSize(kept.block) >= size)
    return static_cast<BlockHead*>(std::exchange(kept.block, nullptr)) + 1;
  auto* head = static_cast<BlockHead*>(std::malloc(sizeof(BlockHead) + size));
  if (head == nullptr) return nullptr;
  head->size = size;
  return head + 1;
}

void FreeBlock(void* pointer) {
  if (pointer == nullptr) return;
  void* block = static_cast<BlockHead*>(pointer) - 1;
  const std::size_t size = BlockSize(block);
  if (size >= kKeptBlock && size <= kKeptMost &&
      (kept.block == nullptr || BlockSize(kept.block) < size))
    std::swap(kept.block, block);
  std::free(block);
}

void* ReallocateBlock(void* pointer, std::size_t size) {
  if (pointer == nullptr) return AllocateBlock(size);
  const std::size_t had = BlockSize(static_cast<BlockHead*>(pointer) - 1);
  if (had >= size) return pointer;
  void* grown = AllocateBlock(size);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, pointer, had);
  FreeBlock(pointer);
  return grown;
}

const XML_Memory_Handling_Suite kBlocks{AllocateBlock, ReallocateBlock, FreeBlock};

}  // namespace

XmlStream::XmlStream(std::unique_ptr<ByteSource> source, std::string label)
    : source_(std::move(source)), label_(std::move(label)), parser_(std::make_unique<Parser>()) {
  XML_Parser xml = XML_ParserCreate_MM("UTF-8", &kBlocks, nullptr);
  if (xml == nullptr) throw std::bad_alloc();
  parser_->xml = xml;
  XML_SetUserData(xml, this);
  XML_SetParamEntityParsing(xml, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(xml, 100.0f);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(xml, 8u << 20);
  XML_SetElementHandler(
      xml,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* self = static_cast<XmlStream*>(data);
        Guarded(self->parser_->sinceEvent, self->parser_->xml, self->parser_->failure, [&] {
          if (++self->parser_->depth > kDepthLimit)
            Fail(self->label_ + "中的 XML 元素嵌套超过 " + std::to_string(kDepthLimit) +
                 " 层，不是有效的工作簿。");
          self->Start(Local(name), attributes);
        });
      },
      [](void* data, const XML_Char* name) {
        auto* self = static_cast<XmlStream*>(data);
        Guarded(self->parser_->sinceEvent, self->parser_->xml, self->parser_->failure, [&] {
          self->End(Local(name));
          --self->parser_->depth;
        });
      });
  XML_SetCharacterDataHandler(xml, [](void* data, const XML_Char* text, int length) {
    auto* self = static_cast<XmlStream*>(data);
    Guarded(self->parser_->sinceEvent, self->parser_->xml, self->parser_->failure,
            [&] { self->Text(std::string_view(text, static_cast<std::size_t>(length))); });
  });
  XML_SetCommentHandler(xml, [](void* data, const XML_Char*) {
    static_cast<XmlStream*>(data)->parser_->sinceEvent = 0;
  });
  XML_SetProcessingInstructionHandler(xml, [](void* data, const XML_Char*, const XML_Char*) {
    static_cast<XmlStream*>(data)->parser_->sinceEvent = 0;
  });
  // A workbook part never declares a document type; one that does is refused
  // before any entity of it can be defined or expanded.
  XML_SetStartDoctypeDeclHandler(
      xml, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto* self = static_cast<XmlStream*>(data);
        Guarded(self->parser_->sinceEvent, self->parser_->xml, self->parser_->failure,
                [&] { Fail(self->label_ + "含有文档类型或实体声明，不予读取。"); });
      });
  XML_SetEntityDeclHandler(
      xml, [](void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
              const XML_Char*, const XML_Char*, const XML_Char*) {
        auto* self = static_cast<XmlStream*>(data);
        Guarded(self->parser_->sinceEvent, self->parser_->xml, self->parser_->failure,
                [&] { Fail(self->label_ + "含有文档类型或实体声明，不予读取。"); });
      });
}

XmlStream::~XmlStream() = default;

int XmlStream::Depth() const { return parser_->depth; }

std::uint64_t XmlStream::EventOffset() const {
  return static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser_->xml));
}

std::size_t XmlStream::EventBytes() const {
  return static_cast<std::size_t>(XML_GetCurrentByteCount(parser_->xml));
}

void XmlStream::TakeUpAt(std::int64_t lines, std::size_t firstPiece) {
  parser_->lineOffset = lines;
  parser_->firstPiece = firstPiece;
}

void XmlStream::Pause() {
  if (!parser_->suspended) XML_StopParser(parser_->xml, XML_TRUE);
}

std::string_view XmlStream::LocalName(const char* name) { return Local(name); }

const char* XmlStream::Attribute(const char** attributes, std::string_view name) {
  for (; attributes[0] != nullptr; attributes += 2)
    if (Local(attributes[0]) == name) return attributes[1];
  return nullptr;
}

bool XmlStream::Advance() {
  Parser& p = *parser_;
  for (;;) {
    XML_Status status;
    if (p.suspended) {
      p.suspended = false;
      status = XML_ResumeParser(p.xml);
    } else {
      if (p.ended) return false;
      // Expat scans an unfinished token again from its start with each piece:
      // pieces as long as what it holds keep a long token's cost linear.
      std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(
          std::max<std::uint64_t>(p.sinceEvent, kXmlPieceBytes), kTokenLimit + 1 - p.sinceEvent));
      if (p.firstPiece != 0) piece = std::exchange(p.firstPiece, 0);
      void* buffer = XML_GetBuffer(p.xml, static_cast<int>(piece));
      if (buffer == nullptr) throw std::bad_alloc();
      const std::size_t got = FillPiece(*source_, static_cast<char*>(buffer), piece);
      p.ended = got == 0;
      p.sinceEvent += got;
      status = XML_ParseBuffer(p.xml, static_cast<int>(got), p.ended);
      CheckTokens(status);
    }
    if (Settle(status)) return true;
    if (p.ended) return false;
  }
}

void XmlStream::Feed(std::string_view bytes, bool last) {
  Parser& p = *parser_;
  p.sinceEvent += bytes.size();
  const XML_Status status =
      XML_Parse(p.xml, bytes.data(), static_cast<int>(bytes.size()), last ? XML_TRUE : XML_FALSE);
  CheckTokens(status);
  Settle(status);
}

void XmlStream::CheckTokens(int status) const {
  if (status != XML_STATUS_ERROR && parser_->sinceEvent > kTokenLimit)
    Fail(label_ + "中有一个标记超过 " + std::to_string(kTokenLimit >> 20) +
         " MB，不是有效的工作簿。");
}

bool XmlStream::Settle(int status) {
  Parser& p = *parser_;
  if (p.failure) std::rethrow_exception(p.failure);
  if (status == XML_STATUS_SUSPENDED) {
    p.suspended = true;
    return true;
  }
  if (status == XML_STATUS_ERROR) {
    const XML_Error error = XML_GetErrorCode(p.xml);
    if (error == XML_ERROR_AMPLIFICATION_LIMIT_BREACH)
      Fail(label_ + "含有文档类型或实体声明，不予读取。");
    const std::int64_t line =
        static_cast<std::int64_t>(XML_GetCurrentLineNumber(p.xml)) + p.lineOffset;
    Fail(label_ + "不是有效的工作簿（第 " + std::to_string(line) + " 行：" +
         XML_ErrorString(error) + "）。");
  }
  return false;
}

void CellText::Append(std::string_view utf8, std::string& out) { out += utf8; }

void SharedStrings::Add(std::string_view text) {
  bytes_ += text;
  ends_.push_back(bytes_.size());
}

std::string_view SharedStrings::At(std::size_t index) const {
  if (index >= ends_.size()) return {};
  const std::size_t begin = index == 0 ? 0 : static_cast<std::size_t>(ends_[index - 1]);
  return std::string_view(bytes_).substr(begin, static_cast<std::size_t>(ends_[index]) - begin);
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Spreadsheets write characters XML cannot hold as "_xHHHH_"; they read back
// as the character, "_x005F_" as the "_" that keeps a literal escape. A NUL,
// which no text may hold, becomes U+FFFD, the character of one that was lost.
void UnescapeText(std::string& utf8) {
  if (utf8.find("_x") == std::string::npos) return;
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    if (utf8[i] == '_' && i + 6 < utf8.size() && utf8[i + 1] == 'x' && utf8[i + 6] == '_') {
      int code = 0;
      bool hex = true;
      for (std::size_t k = 2; k < 6; ++k) {
        const int digit = HexValue(utf8[i + k]);
        hex = hex && digit >= 0;
        code = code * 16 + std::max(digit, 0);
      }
      if (hex && (code < 0xD800 || code > 0xDFFF)) {
        if (code == 0) code = 0xFFFD;
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
        i += 7;
        continue;
      }
    }
    out += utf8[i++];
  }
  utf8.swap(out);
}

namespace {

class SharedStringsXml : public XmlStream {
 public:
  SharedStringsXml(std::unique_ptr<ByteSource> source, std::string label, SharedStrings& strings,
                   std::uint64_t limit)
      : XmlStream(std::move(source), std::move(label)),
        strings_(strings),
        text_(Label()),
        limit_(limit) {}

 private:
  void Start(std::string_view name, const char**) override {
    if (name == "si") {
      if (itemDepth_ != 0) return;  // an item inside an item is no item of its own
      if (strings_.Size() >= limit_)
        Fail(Label() + "中的共享字符串超过 " + std::to_string(limit_) +
             " 个，与它们所占的字节不符，不是有效的工作簿。");
      text_.Clear();
      itemDepth_ = Depth();
    } else if (name == "rPh") {
      ++phonetic_;  // the reading of the text, not its characters
    } else if (name == "t") {
      inText_ = true;
    }
  }
  void End(std::string_view name) override {
    if (name == "si") {
      if (Depth() != itemDepth_) return;
      itemDepth_ = 0;
      UnescapeText(text_.Utf8());
      converted_.clear();
      cells_.Append(text_.Utf8(), converted_);
      strings_.Add(converted_);
    } else if (name == "rPh") {
      --phonetic_;
    } else if (name == "t") {
      inText_ = false;
    }
  }
  void Text(std::string_view text) override {
    if (itemDepth_ == 0 || !inText_ || phonetic_ != 0) return;
    if (text_.Utf8().size() + text.size() > kCellByteLimit)
      Fail(Label() + "中的第 " + std::to_string(strings_.Size() + 1) + " 个共享字符串超过 " +
           std::to_string(kCellByteLimit >> 20) + " MB，不能作为表格读取。");
    text_.Add(text, 0);
  }

  SharedStrings& strings_;
  TextCollector text_;
  CellText cells_;
  std::string converted_;
  std::uint64_t limit_;
  int itemDepth_ = 0;  // of the item being read, 0 outside one
  bool inText_ = false;
  int phonetic_ = 0;
};

std::string AttributeOr(const char** attributes, std::string_view name) {
  for (; attributes[0] != nullptr; attributes += 2)
    if (Local(attributes[0]) == name) return attributes[1];
  return {};
}

struct Relationship {
  std::string id, type, target;
};

std::vector<Relationship> Relationships(ZipArchive& zip, const std::string& part) {
  std::vector<Relationship> relationships;
  if (!zip.Has(part)) return relationships;
  ReadElements(zip.Open(part), zip.Label(), [&](std::string_view name, const char** attributes) {
    if (name != "Relationship") return;
    // Each sheet has one, and the workbook a few of its own.
    if (relationships.size() >= kSheetLimit + 1024) FailTooManySheets(zip.Label());
    relationships.push_back({AttributeOr(attributes, "Id"), AttributeOr(attributes, "Type"),
                             AttributeOr(attributes, "Target")});
  });
  return relationships;
}

// The workbook part: where Excel puts it, else where the package's own
// relationships say (a minimal package keeps it at the top).
std::string WorkbookPart(ZipArchive& zip) {
  if (zip.Has("xl/workbook.xml")) return "xl/workbook.xml";
  for (const Relationship& relationship : Relationships(zip, "_rels/.rels"))
    if (relationship.type.ends_with("/officeDocument")) {
      std::string part = relationship.target;
      if (!part.empty() && part.front() == '/') part.erase(0, 1);
      if (zip.Has(part)) return part;
    }
  return "xl/workbook.xml";
}

// A relationship's target as a part name: from the workbook's folder unless absolute.
std::string PartIn(const std::string& folder, const std::string& target) {
  if (!target.empty() && target.front() == '/') return target.substr(1);
  return folder + target;
}

std::string PartOf(ZipArchive& zip, const std::string& target) {
  const std::string workbook = WorkbookPart(zip);
  return PartIn(workbook.substr(0, workbook.rfind('/') + 1), target);
}

std::vector<Relationship> WorkbookRelationships(ZipArchive& zip) {
  const std::string workbook = WorkbookPart(zip);
  const std::size_t slash = workbook.rfind('/') + 1;
  return Relationships(zip,
                       workbook.substr(0, slash) + "_rels/" + workbook.substr(slash) + ".rels");
}

// Hands each element's start to a function.
class ElementXml : public XmlStream {
 public:
  using Handler = std::function<void(std::string_view, const char**)>;
  ElementXml(std::unique_ptr<ByteSource> source, std::string label, const Handler& handler)
      : XmlStream(std::move(source), std::move(label)), handler_(handler) {}

 private:
  void Start(std::string_view name, const char** attributes) override {
    handler_(name, attributes);
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
  const Handler& handler_;
};

}  // namespace

void ReadElements(std::unique_ptr<ByteSource> source, const std::string& label,
                  const std::function<void(std::string_view, const char**)>& element) {
  ElementXml xml(std::move(source), label, element);
  while (xml.Advance()) {
  }
}

SharedStrings ReadSharedStrings(std::unique_ptr<ByteSource> source, const std::string& label,
                                std::uint64_t packedBytes) {
  SharedStrings strings;
  const std::uint64_t limit =
      kStringsAlways + kStringsPerPackedByte * std::min<std::uint64_t>(packedBytes, 1ull << 40);
  SharedStringsXml xml(std::move(source), label, strings, limit);
  while (xml.Advance()) {
  }
  return strings;
}

CellStyles ReadCellStyles(std::unique_ptr<ByteSource> source, const std::string& label) {
  CellStyles styles;
  std::vector<std::pair<int, std::string>> codes;  // the workbook's own formats
  std::vector<int> formats;                        // of each cell format
  bool inCellFormats = false;
  ReadElements(std::move(source), label, [&](std::string_view name, const char** attributes) {
    if (name == "numFmt") {
      codes.emplace_back(std::atoi(AttributeOr(attributes, "numFmtId").c_str()),
                         AttributeOr(attributes, "formatCode"));
    } else if (name == "cellXfs") {
      inCellFormats = true;
    } else if (name == "cellStyleXfs" || name == "cellStyles" || name == "dxfs") {
      inCellFormats = false;
    } else if (name == "xf" && inCellFormats) {
      formats.push_back(std::atoi(AttributeOr(attributes, "numFmtId").c_str()));
    }
  });
  for (const int id : formats) {
    std::string_view code;
    for (const auto& [codeId, text] : codes)
      if (codeId == id) code = text;
    styles.kinds.push_back(FormatKind(id, code));
  }
  return styles;
}

std::string XlsxStylesPart(ZipArchive& zip) {
  for (const Relationship& relationship : WorkbookRelationships(zip))
    if (relationship.type.ends_with("/styles")) return PartOf(zip, relationship.target);
  return PartOf(zip, "styles.xml");
}

bool XlsxDate1904(ZipArchive& zip) {
  bool date1904 = false;
  ReadElements(zip.Open(WorkbookPart(zip)), zip.Label(),
               [&](std::string_view name, const char** attributes) {
                 if (name != "workbookPr") return;
                 const std::string value = AttributeOr(attributes, "date1904");
                 date1904 = value == "1" || value == "true";
               });
  return date1904;
}

void FailDamaged(const std::string& label, const std::string& what) {
  Fail(label + "已损坏：" + what + "。");
}

std::vector<XlsxSheet> XlsxSheets(ZipArchive& zip, std::size_t* active) {
  const std::string workbook = WorkbookPart(zip);
  if (!zip.Has(workbook)) Fail(zip.Label() + "不是有效的工作簿。");
  const std::string folder = workbook.substr(0, workbook.rfind('/') + 1);
  // By id, so that a workbook of many sheets opens in time linear in them.
  std::unordered_map<std::string, std::string> targets;
  for (Relationship& relationship : WorkbookRelationships(zip))
    targets.insert_or_assign(std::move(relationship.id), std::move(relationship.target));
  std::vector<XlsxSheet> sheets;
  bool viewSeen = false;
  ReadElements(
      zip.Open(workbook), zip.Label(), [&](std::string_view name, const char** attributes) {
        if (name == "workbookView" && !viewSeen) {
          viewSeen = true;
          const std::string tab = AttributeOr(attributes, "activeTab");
          if (active != nullptr && !tab.empty() &&
              tab.find_first_not_of("0123456789") == std::string::npos && tab.size() < 6)
            *active = std::stoul(tab);
        }
        if (name != "sheet") return;
        if (sheets.size() >= kSheetLimit) FailTooManySheets(zip.Label());
        XlsxSheet sheet{AttributeOr(attributes, "name"), {}};
        const std::string state = AttributeOr(attributes, "state");
        sheet.hidden = state == "hidden" || state == "veryHidden";
        const std::string id = AttributeOr(attributes, "id");
        if (const auto found = targets.find(id); found != targets.end())
          sheet.part = PartIn(folder, found->second);
        if (sheet.part.empty())
          sheet.part = folder + "worksheets/sheet" + std::to_string(sheets.size() + 1) + ".xml";
        sheets.push_back(std::move(sheet));
      });
  if (sheets.empty()) Fail(zip.Label() + "中没有工作表。");
  return sheets;
}

std::string XlsxSharedStringsPart(ZipArchive& zip) {
  for (const Relationship& relationship : WorkbookRelationships(zip))
    if (relationship.type.ends_with("/sharedStrings")) return PartOf(zip, relationship.target);
  return PartOf(zip, "sharedStrings.xml");
}

}  // namespace brisalo::tables
