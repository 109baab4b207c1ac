// Zip archives through minizip, each entry's expansion bounded while it inflates.

#include <minizip/unzip.h>

#include <algorithm>

#include "formats/tables/tableparts.h"
#include "platform/files.h"

namespace brisalo::tables {
namespace {

constexpr std::uint64_t kExpandedLimit = std::uint64_t{4} << 30;
constexpr std::uint64_t kRatioLimit = 1000;

unzFile Zip(void* zip) { return static_cast<unzFile>(zip); }

std::string NotWorkbook(const std::string& label) { return label + "不是有效的工作簿。"; }

[[noreturn]] void FailDamaged(const std::string& label) { Fail(label + "已损坏，无法读取。"); }

[[noreturn]] void FailTooLarge(const std::string& label, const std::string& name) {
  Fail(label + "中的“" + name + "”解压后过大（超过 4 GB 或压缩前的 1000 倍），不予读取。");
}

}  // namespace

class ZipArchive::Entry : public ByteSource {
 public:
  Entry(ZipArchive& archive, std::string name, std::uint64_t limit)
      : archive_(archive),
        zip_(Zip(archive.zip_)),
        label_(archive.label_),
        name_(std::move(name)),
        limit_(limit) {
    archive_.current_ = this;
  }
  ~Entry() override {
    if (open_) {
      unzCloseCurrentFile(zip_);
      archive_.current_ = nullptr;
    }
  }
  // The archive opened another entry: this one reads nothing more.
  void Detach() { open_ = false; }

  std::size_t Read(char* buffer, std::size_t size) override {
    if (!open_) return 0;
    const int got = unzReadCurrentFile(
        zip_, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
    if (got < 0) FailDamaged(label_);
    expanded_ += static_cast<std::uint64_t>(got);
    if (expanded_ > limit_) FailTooLarge(label_, name_);
    if (got == 0) {
      open_ = false;
      archive_.current_ = nullptr;
      // The checksum is compared at the close.
      if (unzCloseCurrentFile(zip_) != UNZ_OK) FailDamaged(label_);
    }
    return static_cast<std::size_t>(got);
  }

 private:
  ZipArchive& archive_;
  unzFile zip_;
  std::string label_, name_;
  std::uint64_t limit_;
  std::uint64_t expanded_ = 0;
  bool open_ = true;
};

ZipArchive::ZipArchive(const std::filesystem::path& file, std::string label)
    : label_(std::move(label)) {
  // Whether the file can be read at all is told apart from bad content.
  auto source = FileSource(file);
  char head[4] = {};
  const std::size_t got = source->Read(head, sizeof head);
  zip_ = unzOpen64(file.c_str());
  if (zip_ == nullptr) {
    // A zip's first bytes without the directory at its end: cut short or damaged.
    if (std::string_view(head, got) == std::string_view("PK\x03\x04", 4)) FailDamaged(label_);
    Fail(NotWorkbook(label_));
  }
}

ZipArchive::~ZipArchive() { unzClose(Zip(zip_)); }

bool ZipArchive::Has(const std::string& name) {
  return unzLocateFile(Zip(zip_), name.c_str(), 2) == UNZ_OK;
}

std::unique_ptr<ByteSource> ZipArchive::Open(const std::string& name) {
  if (current_ != nullptr) {
    current_->Detach();
    current_ = nullptr;
    unzCloseCurrentFile(Zip(zip_));
  }
  if (!Has(name)) Fail(NotWorkbook(label_));
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(Zip(zip_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    FailDamaged(label_);
  // Bit 0 marks an encrypted entry; method 99 is AES.
  if ((info.flag & 1) != 0 || info.compression_method == 99) Fail(EncryptedMessage(label_));
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) FailDamaged(label_);
  const std::uint64_t limit =
      std::min(kExpandedLimit, kRatioLimit * std::max<std::uint64_t>(info.compressed_size, 1));
  if (info.uncompressed_size > limit) FailTooLarge(label_, name);
  if (unzOpenCurrentFile(Zip(zip_)) != UNZ_OK) FailDamaged(label_);
  return std::make_unique<Entry>(*this, name, limit);
}

}  // namespace brisalo::tables
