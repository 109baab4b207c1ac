// The floor the command line is measured against: reads its input in 1 MiB
// read()s, touches every byte, and writes as many bytes as the program
// measured wrote, into a new file with fsync (as -o does) or onto standard
// output. Nothing else: no parsing, one thread.
//
//     brisalo_floor INPUT|- BYTES OUTPUT|-
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kPiece = std::size_t{1} << 20;

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: brisalo_floor INPUT|- BYTES OUTPUT|-\n", stderr);
    return 2;
  }
  const bool fromStdin = std::strcmp(argv[1], "-") == 0;
  const int in = fromStdin ? 0 : ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return 1;
  std::vector<unsigned char> buffer(kPiece);
  std::uint64_t sum = 0;
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), kPiece);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) sum += buffer[static_cast<std::size_t>(i)];
  }
  // What was read decides one byte of what is written, so no pass is left out.
  std::memset(buffer.data(), '0' + static_cast<int>(sum % 10), kPiece);

  const bool toStdout = std::strcmp(argv[3], "-") == 0;
  const int out = toStdout ? 1 : ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return 1;
  for (std::uint64_t left = std::strtoull(argv[2], nullptr, 10); left > 0;) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
    if (!WriteAll(out, reinterpret_cast<const char*>(buffer.data()), piece)) return 1;
    left -= piece;
  }
  if (!toStdout && (::fsync(out) != 0 || ::close(out) != 0)) return 1;
  return 0;
}
