// The start-up relaunch with glibc's huge-page tunable: a value already in the environment is
// left alone (so the new image does not relaunch again), and otherwise the program runs again
// with the tunable appended to what GLIBC_TUNABLES held. The relaunch is observed in a child
// process that runs this test program again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/huge_pages.hpp"

namespace huge_pages_test {

constexpr const char* kChildMarker = "GILDRAKE_HUGE_PAGES_CHILD";

std::optional<std::string> tunables() {
  const char* value = std::getenv("GLIBC_TUNABLES");
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(HugePages, AMentionOfTheTunableIsLeftAsItIs) {
  const std::optional<std::string> saved = tunables();
  char program[] = "unused";
  char* argv[] = {program, nullptr};
  for (const char* value : {"glibc.malloc.hugetlb=0", "glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=2"}) {
    SCOPED_TRACE(value);
    setenv("GLIBC_TUNABLES", value, 1);
    client::huge_pages::relaunch_with_huge_pages(argv);  // would not return if it ran again
    EXPECT_EQ(tunables(), std::optional<std::string>(value));
  }
  if (saved) setenv("GLIBC_TUNABLES", saved->c_str(), 1);
  else unsetenv("GLIBC_TUNABLES");
}

// Runs only inside the child of the next test: relaunches, then reports what it runs with.
TEST(HugePagesChild, RelaunchesAndReports) {
  if (std::getenv(kChildMarker) == nullptr) GTEST_SKIP() << "run by HugePages.RelaunchAppendsTheTunable";
  static char self[] = "unit_tests";
  static char filter[] = "--gtest_filter=HugePagesChild.RelaunchesAndReports";
  char* argv[] = {self, filter, nullptr};
  // The first run execs; the second finds the tunable and falls through.
  client::huge_pages::relaunch_with_huge_pages(argv);
  const std::optional<std::string> value = tunables();
  std::_Exit(value == std::optional<std::string>("glibc.malloc.tcache_count=7:glibc.malloc.hugetlb=1") ? 42 : 1);
}

TEST(HugePages, RelaunchAppendsTheTunable) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv(kChildMarker, "1", 1);
    setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=7", 1);
    char self[] = "unit_tests";
    char filter[] = "--gtest_filter=HugePagesChild.RelaunchesAndReports";
    char* argv[] = {self, filter, nullptr};
    execv("/proc/self/exe", argv);
    std::_Exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42) << "1: wrong GLIBC_TUNABLES after the relaunch, 2: could not start";
}

}  // namespace huge_pages_test
