// Re-running the program once with glibc's huge-page tunable (see huge_pages.hpp).
#include "app/huge_pages.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#if defined(__linux__) && defined(__GLIBC__)
#include <unistd.h>
#endif

namespace client::huge_pages {

void relaunch_with_huge_pages(char** argv) {
#if defined(__linux__) && defined(__GLIBC__)
  constexpr const char* kName = "GLIBC_TUNABLES";
  constexpr const char* kTunable = "glibc.malloc.hugetlb";
  std::optional<std::string> previous;
  if (const char* value = std::getenv(kName)) previous = value;
  // Any mention counts, so a value the user chose stays and the new image does not loop.
  if (previous && previous->find(kTunable) != std::string::npos) return;
  if (argv == nullptr || argv[0] == nullptr) return;

  const std::string wanted = std::string(kTunable) + "=1";
  const std::string value = previous && !previous->empty() ? *previous + ":" + wanted : wanted;
  if (setenv(kName, value.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  if (previous) setenv(kName, previous->c_str(), 1);
  else unsetenv(kName);
#else
  (void)argv;
#endif
}

}  // namespace client::huge_pages
