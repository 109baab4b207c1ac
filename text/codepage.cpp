#include "text/codepage.h"

#include "text/textform.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace brisalo {
namespace {

constexpr const char* kCodePage = "windows-936";
// ICU counts in 32-bit integers in places: a whole text goes through it in
// pieces of this size.
constexpr std::size_t kPiece = std::size_t{16} << 20;
constexpr std::size_t kPivotSize = 4096;
// Bytes of a file converted at a time: small beside any file worth watching.
constexpr std::size_t kFilePiece = std::size_t{1} << 20;

const char* NameOf(UnicodeForm form) {
  switch (form) {
    case UnicodeForm::kUtf8:
      return "UTF-8";
    case UnicodeForm::kUtf16Le:
      return "UTF-16LE";
    case UnicodeForm::kUtf16Be:
      return "UTF-16BE";
  }
  return "UTF-8";
}

struct ConverterClose {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

Converter Open(const char* name) {
  UErrorCode error = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &error));
  if (U_FAILURE(error) || !converter)
    throw std::runtime_error(std::string("no converter for ") + name + ": " + u_errorName(error));
  return converter;
}

// Writes a space for a no-break space the code page lacks, "?" for any other.
void NoBreakAsSpace(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
                    int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
                    UErrorCode* error) {
  if (reason == UCNV_UNASSIGNED && codePoint == 0xA0) {
    *error = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, " ", 1, 0, error);
    return;
  }
  UCNV_FROM_U_CALLBACK_SUBSTITUTE(context, args, units, length, codePoint, reason, error);
}

// Writes the GB 18030 form of a character the code page lacks (a replacement
// character for bytes that formed none); `context` is a GB 18030 converter.
void AsGb18030(const void* context, UConverterFromUnicodeArgs* args, const UChar* units,
               int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
               UErrorCode* error) {
  if (reason == UCNV_UNASSIGNED) {
    UChar unit[2];
    int32_t size = 0;
    U16_APPEND_UNSAFE(unit, size, codePoint);
    char bytes[8];
    UErrorCode inner = U_ZERO_ERROR;
    auto* national = static_cast<UConverter*>(const_cast<void*>(context));
    const int32_t written = ucnv_fromUChars(national, bytes, sizeof bytes, unit, size, &inner);
    if (U_SUCCESS(inner) && written > 0) {
      *error = U_ZERO_ERROR;
      ucnv_cbFromUWriteBytes(args, bytes, written, 0, error);
      return;
    }
  }
  UCNV_FROM_U_CALLBACK_SUBSTITUTE(context, args, units, length, codePoint, reason, error);
}

}  // namespace

struct CodePageStream::State {
  Converter source, target, national;
  UChar pivot[kPivotSize];
  UChar* pivotSource = pivot;
  UChar* pivotTarget = pivot;
  bool fresh = true;
};

CodePageStream::CodePageStream(UnicodeForm form, Direction direction, bool noBreakAsSpace)
    : state_(std::make_unique<State>()) {
  const bool toCodePage = direction != Direction::kFromCodePage;
  state_->source = Open(toCodePage ? NameOf(form) : kCodePage);
  state_->target = Open(toCodePage ? kCodePage : NameOf(form));
  if (toCodePage) {
    // As Qt writes it: one "?" for each character the code page lacks.
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setSubstChars(state_->target.get(), "?", 1, &error);
    UConverterFromUCallback old = nullptr;
    const void* oldContext = nullptr;
    if (direction == Direction::kToGbkText) {
      state_->national = Open(kGb18030);
      ucnv_setFromUCallBack(state_->target.get(), AsGb18030, state_->national.get(), &old,
                            &oldContext, &error);
    } else if (noBreakAsSpace) {
      ucnv_setFromUCallBack(state_->target.get(), NoBreakAsSpace, nullptr, &old, &oldContext,
                            &error);
    }
  }
}

CodePageStream::CodePageStream(const char* from, const char* to)
    : state_(std::make_unique<State>()) {
  state_->source = Open(from);
  state_->target = Open(to);
}

CodePageStream::~CodePageStream() = default;

void CodePageStream::Convert(std::string_view piece, std::string& out, bool last) {
  State& s = *state_;
  do {
    const std::string_view part = piece.substr(0, kPiece);
    piece.remove_prefix(part.size());
    const bool flush = last && piece.empty();
    // ICU takes no null source, even an empty one.
    const char* source = part.empty() ? "" : part.data();
    const char* const sourceEnd = source + part.size();
    for (;;) {
      const std::size_t used = out.size();
      // Code page 936 takes at most as many bytes as UTF-8 or UTF-16, UTF-8
      // at most half as many again: one allocation is nearly always enough.
      out.resize(used + part.size() + part.size() / 2 + 64);
      char* target = out.data() + used;
      UErrorCode error = U_ZERO_ERROR;
      ucnv_convertEx(s.target.get(), s.source.get(), &target, out.data() + out.size(), &source,
                     sourceEnd, s.pivot, &s.pivotSource, &s.pivotTarget, s.pivot + kPivotSize,
                     s.fresh, flush, &error);
      s.fresh = false;
      out.resize(static_cast<std::size_t>(target - out.data()));
      if (error == U_BUFFER_OVERFLOW_ERROR) continue;
      if (U_FAILURE(error))
        throw std::runtime_error(std::string("code page conversion: ") + u_errorName(error));
      break;
    }
    if (flush) {
      s.fresh = true;
      s.pivotSource = s.pivotTarget = s.pivot;
    }
  } while (!piece.empty());
}

namespace {

// The whole-text conversions below, each with its thread's own stream:
// opening a converter costs more than converting a short text such as a
// place name.
enum WholeText { kFromUtf8, kToUtf8, kFromUtf16, kToGbk, kWholeTexts };

// Appends the conversion of `bytes` to `out`.
void ConvertWhole(WholeText which, UnicodeForm form, CodePageStream::Direction direction,
                  std::string_view bytes, std::string& out) {
  thread_local std::unique_ptr<CodePageStream> streams[kWholeTexts];
  std::unique_ptr<CodePageStream>& stream = streams[which];
  if (!stream) stream = std::make_unique<CodePageStream>(form, direction);
  try {
    stream->Convert(bytes, out, true);
  } catch (...) {
    // Left in the middle of a text: the next one gets a fresh stream.
    stream.reset();
    throw;
  }
}

std::string ConvertWhole(WholeText which, UnicodeForm form, CodePageStream::Direction direction,
                         std::string_view bytes) {
  std::string out;
  ConvertWhole(which, form, direction, bytes, out);
  return out;
}

}  // namespace

std::string Utf8ToCodePage(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return ConvertWhole(kFromUtf8, UnicodeForm::kUtf8, CodePageStream::Direction::kToCodePage, utf8);
}

std::string CodePageToUtf8(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  return ConvertWhole(kToUtf8, UnicodeForm::kUtf8, CodePageStream::Direction::kFromCodePage, bytes);
}

void Utf8ToCodePage(std::string_view utf8, std::string& cp936) {
  if (IsAscii(utf8)) {
    cp936.assign(utf8);
    return;
  }
  cp936.clear();
  ConvertWhole(kFromUtf8, UnicodeForm::kUtf8, CodePageStream::Direction::kToCodePage, utf8, cp936);
}

std::string Gb18030ToUtf8(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  std::string out;
  CodePageStream(kGb18030, "UTF-8").Convert(bytes, out, true);
  return out;
}

std::string Utf8ToGbkText(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return ConvertWhole(kToGbk, UnicodeForm::kUtf8, CodePageStream::Direction::kToGbkText, utf8);
}

std::string Utf16ToCodePage(std::u16string_view text) {
  // The characters as the machine holds them, read as bytes of that order.
  const bool little = [] {
    const char16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
  }();
  return ConvertWhole(
      kFromUtf16, little ? UnicodeForm::kUtf16Le : UnicodeForm::kUtf16Be,
      CodePageStream::Direction::kToCodePage,
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2));
}

void CodePageToUtf8(std::string_view bytes, std::string& utf8) {
  if (IsAscii(bytes)) {
    utf8.assign(bytes);
    return;
  }
  utf8.clear();
  ConvertWhole(kToUtf8, UnicodeForm::kUtf8, CodePageStream::Direction::kFromCodePage, bytes, utf8);
}

std::size_t FileTextToCodePage(char* bytes, std::size_t size,
                               const std::function<void(double)>& converted) {
  const TextForm form = DetectTextForm(std::string_view(bytes, size));
  if (form.encoding == TextEncoding::kCodePage) return size;
  const UnicodeForm from = form.encoding == TextEncoding::kUtf8      ? UnicodeForm::kUtf8
                           : form.encoding == TextEncoding::kUtf16Le ? UnicodeForm::kUtf16Le
                                                                     : UnicodeForm::kUtf16Be;
  // One stream for the whole text: a character cut between two pieces is
  // completed by the next, and a byte-order mark past the first is a character.
  CodePageStream stream(from, CodePageStream::Direction::kToCodePage);
  std::string piece;
  std::size_t read = form.markSize;
  std::size_t written = 0;
  while (read < size) {
    const std::size_t end = std::min(size, read + kFilePiece);
    piece.clear();
    stream.Convert(std::string_view(bytes + read, end - read), piece, end == size);
    // Never more than what was read: a character takes one or two bytes in the
    // code page, at least as many in the file, and one that fits none becomes "?".
    if (piece.size() > end - written) throw std::logic_error("Converted text longer than the file");
    std::memcpy(bytes + written, piece.data(), piece.size());
    written += piece.size();
    read = end;
    if (converted) converted(static_cast<double>(read) / static_cast<double>(size));
  }
  return written;
}

}  // namespace brisalo
