// Whole-file replacement: the old content survives any failed write, no temporary file is left.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "atomic_file.hpp"

namespace atomic_file_test {

namespace fs = std::filesystem;

// Each test gets its own newly created empty directory, so the directory listings checked below
// see only that test's files.
class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "gildrake-atomic-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside tmpl's own buffer, so tmpl holds the created path
    // afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  // A failed read is recorded as a test failure and gives an empty string.
  std::string read_text(const fs::path& p) {
    auto bytes = common::read_file(p);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }
  // Sorted names make the comparison independent of directory order, and reveal any temporary file
  // left beside the target.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
};

TEST_F(AtomicFile, WritesReplacesAndReadsBack) {
  const fs::path file = dir / "cfg";
  // Writing a longer text and then a shorter one shows the file is replaced whole: no tail of
  // "first version, longer" remains.
  ASSERT_TRUE(common::write_file_atomic(file, std::string_view("first version, longer")));
  EXPECT_EQ(read_text(file), "first version, longer");
  ASSERT_TRUE(common::write_file_atomic(file, std::string_view("second")));
  EXPECT_EQ(read_text(file), "second");
  ASSERT_TRUE(common::write_file_atomic(file, std::string_view("")));
  EXPECT_EQ(read_text(file), "");
  EXPECT_EQ(entries(), std::vector<std::string>{"cfg"});
}

TEST_F(AtomicFile, NewFileIsPrivateAndReplacementKeepsMode) {
  const fs::path file = dir / "f";
  ASSERT_TRUE(common::write_file_atomic(file, std::string_view("a")));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // A newly created file has mode 0600, owner read and write only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(common::write_file_atomic(file, std::string_view("b")));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // After chmod to 0640, a replacement keeps 0640 instead of going back to 0600.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(AtomicFile, TargetThatIsADirectoryIsReportedAndKept) {
  const fs::path target = dir / "sub";
  fs::create_directory(target);
  ASSERT_TRUE(common::write_file_atomic(target / "inner", std::string_view("kept")));
  // Writing onto a directory must fail with a nonzero error code while the directory and its
  // contents stay as they were.
  auto written = common::write_file_atomic(target, std::string_view("new"));
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(read_text(target / "inner"), "kept");
  EXPECT_EQ(entries(), std::vector<std::string>{"sub"});
}

TEST_F(AtomicFile, MissingDirectoryIsReported) {
  auto written = common::write_file_atomic(dir / "nope" / "cfg", std::string_view("x"));
  ASSERT_FALSE(written);
  // A missing parent directory is reported as ENOENT.
  EXPECT_EQ(written.error(), std::errc::no_such_file_or_directory);
}

// A file size limit makes write() fail part-way, as a full disk would.
TEST_F(AtomicFile, WriteFailingMidwayLeavesOldContentWhole) {
  const fs::path file = dir / "ass.bin";
  ASSERT_TRUE(common::write_file_atomic(file, std::string_view("old bundle")));

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, going past the size limit makes write() fail with EFBIG instead of
  // ending the test process.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The 4096-byte soft limit is far below the 1 MiB payload, so the write fails part-way.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::vector<std::uint8_t> big(1 << 20, 0xAB);
  auto written = common::write_file_atomic(file, big);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), std::errc::file_too_large);
  EXPECT_EQ(read_text(file), "old bundle");
  // The partial temporary file must be gone, leaving only the original file.
  EXPECT_EQ(entries(), std::vector<std::string>{"ass.bin"});
}

TEST_F(AtomicFile, ReadingMissingFileOrDirectoryFails) {
  auto missing = common::read_file(dir / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  // Reading a directory also fails; no particular error code is required.
  EXPECT_FALSE(common::read_file(dir));
}

}  // namespace atomic_file_test
