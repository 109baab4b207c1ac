// Test bodies run in a forked child.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

namespace brisalo::testing {

// The status a child gives when it could not be set up as asked.
constexpr int kCannotSetUp = 77;

// Runs `body` in a forked child and gives its exit status: what `body`
// returned, 1 for an exception (printed), kCannotSetUp when `prepare` failed.
// Assertions do not cross the fork, so `body` reports through its result.
inline int RunInChild(const std::function<bool()>& prepare, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    int status = kCannotSetUp;
    if (prepare()) {
      try {
        status = body();
      } catch (const std::exception& error) {
        std::fprintf(stderr, "child: %s\n", error.what());
        status = 1;
      }
    }
    std::fflush(nullptr);
    ::_exit(status);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The unprivileged user the permission tests run as when the suite runs as root.
constexpr uid_t kOrdinaryUser = 65534;

// Drops to kOrdinaryUser (from root); an ordinary user stays who it is.
inline bool BecomeOrdinaryUser() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kOrdinaryUser) == 0 &&
         ::setuid(kOrdinaryUser) == 0;
}

// True in a build with the address sanitizer, whose own memory does not live
// under an address-space limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Lets this process map only `room` bytes more than it has mapped now. Only
// the soft limit moves, so that a test can put it back as it was.
inline bool LimitAddressSpace(std::uint64_t room) {
  std::ifstream status("/proc/self/status");
  std::string word;
  std::uint64_t kib = 0;
  while (status >> word && word != "VmSize:") {
  }
  status >> kib;
  rlimit rl{};
  if (kib == 0 || ::getrlimit(RLIMIT_AS, &rl) != 0) return false;
  rl.rlim_cur = (kib << 10) + room;
  return rl.rlim_cur <= rl.rlim_max && ::setrlimit(RLIMIT_AS, &rl) == 0;
}

}  // namespace brisalo::testing
