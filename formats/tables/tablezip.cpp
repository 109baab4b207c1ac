// Zip archives through minizip, each entry's expansion bounded while it inflates.

#include <minizip/unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "formats/tables/tableparts.h"
#include "platform/files.h"

namespace brisalo::tables {
namespace {

constexpr std::uint64_t kExpandedLimit = std::uint64_t{4} << 30;
constexpr std::uint64_t kRatioLimit = 1000;

constexpr std::uint64_t kZip64Mark = 0xFFFFFFFF;
constexpr std::uint64_t kNoPlace = ~std::uint64_t{0};

unzFile Zip(void* zip) { return static_cast<unzFile>(zip); }

// Minizip leaves an entry's sizes that its zip64 field holds at 0xFFFFFFFF,
// and reads on past the entry's end as far as they say: the archive's reads
// then run past the file's end, which reads as zeros (the entry's own bytes
// are cut at its real size and checked against its checksum here).
}  // namespace

// Minizip also takes an entry's local header to be at 0xFFFFFFFF when the
// zip64 field holds its place: in a file smaller than that, places from there
// on are that entry's and are moved to where it is (`header`).
struct ZipArchive::Io {
  zlib_filefunc64_def plain{};
  bool pad = false;
  std::uint64_t header = kNoPlace;
};

namespace {

uLong ZCALLBACK ReadPadded(voidpf opaque, voidpf stream, void* buffer, uLong size) {
  auto* io = static_cast<ZipArchive::Io*>(opaque);
  const uLong got = io->plain.zread_file(io->plain.opaque, stream, buffer, size);
  if (!io->pad || got >= size) return got;
  std::memset(static_cast<char*>(buffer) + got, 0, size - got);
  return size;
}

long ZCALLBACK SeekMoved(voidpf opaque, voidpf stream, ZPOS64_T offset, int origin) {
  auto* io = static_cast<ZipArchive::Io*>(opaque);
  if (origin == ZLIB_FILEFUNC_SEEK_SET && io->header != kNoPlace && offset >= kZip64Mark)
    offset = offset - kZip64Mark + io->header;
  return io->plain.zseek64_file(io->plain.opaque, stream, offset, origin);
}

// The sizes of an entry, with those its directory record leaves to the zip64
// extra field read from there (in the field's order: expanded, packed, then
// the place of its local header, left in `header` when the field holds it).
bool ReadZip64Sizes(std::string_view extra, unz_file_info64& info, std::uint64_t& header) {
  while (extra.size() >= 4) {
    const auto u16 = [&](std::size_t at) {
      return static_cast<unsigned>(static_cast<unsigned char>(extra[at])) |
             static_cast<unsigned>(static_cast<unsigned char>(extra[at + 1])) << 8;
    };
    const unsigned id = u16(0), size = u16(2);
    if (extra.size() - 4 < size) return false;
    std::string_view data = extra.substr(4, size);
    extra.remove_prefix(4 + size);
    if (id != 1) continue;
    const auto u64 = [&] {
      std::uint64_t value = 0;
      for (int k = 7; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(data[k]);
      data.remove_prefix(8);
      return value;
    };
    for (ZPOS64_T* field : {&info.uncompressed_size, &info.compressed_size}) {
      if (*field != kZip64Mark) continue;
      if (data.size() < 8) return false;
      *field = u64();
    }
    if (data.size() >= 8) header = u64();
    return true;
  }
  return false;
}

std::string NotWorkbook(const std::string& label) { return label + "不是有效的工作簿。"; }

[[noreturn]] void FailDamaged(const std::string& label) { Fail(label + "已损坏，无法读取。"); }

[[noreturn]] void FailTooLarge(const std::string& label, const std::string& name) {
  Fail(label + "中的“" + name + "”解压后过大（超过 4 GB 或压缩前的 1000 倍），不予读取。");
}

}  // namespace

class ZipArchive::Entry : public ByteSource {
 public:
  // `zip64`: minizip knows neither the entry's real size nor where it ends,
  // so it is read to `size` and its checksum compared here.
  Entry(ZipArchive& archive, std::string name, std::uint64_t limit, bool zip64, std::uint64_t size,
        std::uint32_t crc)
      : archive_(archive),
        zip_(Zip(archive.zip_)),
        label_(archive.label_),
        name_(std::move(name)),
        limit_(limit),
        zip64_(zip64),
        size_(size),
        crc_(crc) {
    archive_.current_ = this;
  }
  ~Entry() override {
    if (open_) Close();
  }
  // The archive opened another entry: this one reads nothing more.
  void Detach() { open_ = false; }

  std::size_t Read(char* buffer, std::size_t size) override {
    if (!open_) return 0;
    if (zip64_) size = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - expanded_));
    const int got =
        size == 0 ? 0
                  : unzReadCurrentFile(
                        zip_, buffer, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
    if (got < 0) FailDamaged(label_);
    expanded_ += static_cast<std::uint64_t>(got);
    if (expanded_ > limit_) FailTooLarge(label_, name_);
    if (zip64_)
      seen_ = crc32_z(seen_, reinterpret_cast<const Bytef*>(buffer), static_cast<z_size_t>(got));
    if (got == 0) {
      // The checksum is compared at the close.
      if (Close() != UNZ_OK || (zip64_ && (expanded_ != size_ || seen_ != crc_)))
        FailDamaged(label_);
    }
    return static_cast<std::size_t>(got);
  }

 private:
  int Close() {
    open_ = false;
    archive_.current_ = nullptr;
    archive_.io_->pad = false;
    archive_.io_->header = kNoPlace;
    return unzCloseCurrentFile(zip_);
  }

  ZipArchive& archive_;
  unzFile zip_;
  std::string label_, name_;
  std::uint64_t limit_;
  bool zip64_;
  std::uint64_t size_;
  std::uint32_t crc_;
  uLong seen_ = 0;
  std::uint64_t expanded_ = 0;
  bool open_ = true;
};

ZipArchive::ZipArchive(const std::filesystem::path& file, std::string label)
    : label_(std::move(label)), io_(std::make_unique<Io>()) {
  // Whether the file can be read at all is told apart from bad content.
  auto source = FileSource(file);
  char head[4] = {};
  const std::size_t got = source->Read(head, sizeof head);
  std::error_code unknown;
  fileSize_ = std::filesystem::file_size(file, unknown);
  if (unknown) fileSize_ = kExpandedLimit;
  fill_fopen64_filefunc(&io_->plain);
  zlib_filefunc64_def functions = io_->plain;
  functions.zread_file = ReadPadded;
  functions.zseek64_file = SeekMoved;
  functions.opaque = io_.get();
  zip_ = unzOpen2_64(file.c_str(), &functions);
  if (zip_ == nullptr) {
    // A zip's first bytes without the directory at its end: cut short or damaged.
    if (std::string_view(head, got) == std::string_view("PK\x03\x04", 4)) FailDamaged(label_);
    Fail(NotWorkbook(label_));
  }
  // Each entry's place by its name, once: finding one by name reads the whole
  // directory, and a workbook looks for a part per sheet.
  std::string name(0xFFFF, '\0');
  for (int at = unzGoToFirstFile(Zip(zip_)); at != UNZ_END_OF_LIST_OF_FILE;
       at = unzGoToNextFile(Zip(zip_))) {
    unz_file_info64 info{};
    unz64_file_pos place{};
    if (at != UNZ_OK ||
        unzGetCurrentFileInfo64(Zip(zip_), &info, name.data(), static_cast<uLong>(name.size()),
                                nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzGetFilePos64(Zip(zip_), &place) != UNZ_OK) {
      unzClose(Zip(zip_));
      FailDamaged(label_);
    }
    const std::size_t length = std::min<std::size_t>(info.size_filename, name.size());
    // Some Windows writers separate folders with a backslash, which no part's
    // name may hold: it is the folder separator it was meant to be.
    std::string entry = name.substr(0, length);
    std::replace(entry.begin(), entry.end(), '\\', '/');
    // The first of two entries of one name is the one found, as minizip finds it.
    places_.try_emplace(std::move(entry), place.pos_in_zip_directory, place.num_of_file);
  }
}

ZipArchive::~ZipArchive() { unzClose(Zip(zip_)); }

bool ZipArchive::Has(const std::string& name) {
  const auto found = places_.find(name);
  if (found == places_.end()) return false;
  const unz64_file_pos place{found->second.first, found->second.second};
  if (unzGoToFilePos64(Zip(zip_), &place) != UNZ_OK) FailDamaged(label_);
  return true;
}

// The entry found last, its sizes the real ones; false when its record says
// they are in a zip64 field it does not hold.
bool ZipArchive::Info(unz_file_info64_s& info, bool& zip64, std::uint64_t& header) {
  std::string extra(0xFFFF, '\0');
  if (unzGetCurrentFileInfo64(Zip(zip_), &info, nullptr, 0, extra.data(),
                              static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK)
    FailDamaged(label_);
  extra.resize(std::min<std::size_t>(info.size_file_extra, extra.size()));
  zip64 = info.uncompressed_size == kZip64Mark || info.compressed_size == kZip64Mark;
  header = kNoPlace;
  return ReadZip64Sizes(extra, info, header) || !zip64;
}

std::uint64_t ZipArchive::PackedSize(const std::string& name) {
  if (!Has(name)) Fail(NotWorkbook(label_));
  unz_file_info64 info{};
  bool zip64 = false;
  std::uint64_t header = kNoPlace;
  if (!Info(info, zip64, header)) FailDamaged(label_);
  return info.compressed_size;
}

std::unique_ptr<ByteSource> ZipArchive::Open(const std::string& name) {
  if (current_ != nullptr) {
    current_->Detach();
    current_ = nullptr;
    io_->pad = false;
    unzCloseCurrentFile(Zip(zip_));
  }
  if (!Has(name)) Fail(NotWorkbook(label_));
  unz_file_info64 info{};
  bool zip64 = false;
  std::uint64_t header = kNoPlace;
  if (!Info(info, zip64, header)) FailDamaged(label_);
  // Bit 0 marks an encrypted entry; method 99 is AES.
  if ((info.flag & 1) != 0 || info.compression_method == 99) Fail(EncryptedMessage(label_));
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) FailDamaged(label_);
  // No entry packs into more bytes than the file has.
  const std::uint64_t packed = std::min<std::uint64_t>(info.compressed_size, fileSize_);
  const std::uint64_t limit =
      std::min(kExpandedLimit, kRatioLimit * std::max<std::uint64_t>(packed, 1));
  if (info.uncompressed_size > limit) FailTooLarge(label_, name);
  io_->header = fileSize_ < kZip64Mark ? header : kNoPlace;
  if (unzOpenCurrentFile(Zip(zip_)) != UNZ_OK) FailDamaged(label_);
  io_->pad = zip64;
  return std::make_unique<Entry>(*this, name, limit, zip64, info.uncompressed_size,
                                 static_cast<std::uint32_t>(info.crc));
}

}  // namespace brisalo::tables
