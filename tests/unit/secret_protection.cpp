// Protection of the login key at rest: round trip, per-user key file, foreign or damaged input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "atomic_file.hpp"
#include "secret/base64.hpp"
#include "secret/secret_protection.hpp"

namespace secret_protection_test {

namespace fs = std::filesystem;
namespace secret = platform::secret;

// Characters outside the base64 alphabet, so the key cannot show up by chance in a protected form.
constexpr std::string_view kKey = "K3y-Secret_value!";

// Each test gets its own directory from mkdtemp, and the key directory points two levels below it,
// where nothing exists yet, so protect must create both levels itself.
class SecretProtection : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "gildrake-secret-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so tmpl holds the created path afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    secret::set_key_directory(root / "a" / "gildrake");
  }
  void TearDown() override {
    // An empty path returns key_directory to its default lookup, as
    // DefaultDirectoryFollowsXdgDataHome shows.
    secret::set_key_directory({});
    fs::remove_all(root);
  }
  fs::path root;
};

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits, so a private file compares equal to 0600.
  return st.st_mode & 0777;
}

// protect tags its output with "prot1:", never embeds the plain key and differs on every call. The
// key file is 32 bytes with mode 0600, and both directories it creates are 0700. An empty secret
// also survives the round trip.
TEST_F(SecretProtection, RoundTripWithFreshNonceAndPrivateKeyFile) {
  auto first = secret::protect(kKey);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->starts_with("prot1:"));
  EXPECT_EQ(first->find(kKey), std::string::npos);
  EXPECT_TRUE(secret::is_protected(*first));

  auto second = secret::protect(kKey);
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);

  const fs::path key_file = root / "a" / "gildrake" / "secret.key";
  ASSERT_TRUE(fs::exists(key_file));
  EXPECT_EQ(fs::file_size(key_file), 32u);
  EXPECT_EQ(mode_of(key_file), 0600u);
  EXPECT_EQ(mode_of(key_file.parent_path()), 0700u);
  EXPECT_EQ(mode_of(root / "a"), 0700u);

  // value_or("?") turns a failed unprotect into a plain mismatch.
  EXPECT_EQ(secret::unprotect(*first).value_or("?"), kKey);
  EXPECT_EQ(secret::unprotect(*second).value_or("?"), kKey);
  auto empty = secret::protect("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(secret::unprotect(*empty).value_or("?"), "");
}

// A value sealed under directory a cannot be opened from b, whether b has no key file yet or has a
// key of its own. The error text must never contain the secret.
TEST_F(SecretProtection, AnotherUsersKeyDoesNotOpenIt) {
  auto sealed = secret::protect(kKey);
  ASSERT_TRUE(sealed);
  secret::set_key_directory(root / "b");
  auto no_file = secret::unprotect(*sealed);
  ASSERT_FALSE(no_file);
  EXPECT_EQ(no_file.error().find(kKey), std::string::npos);

  ASSERT_TRUE(secret::protect("other"));  // creates b's own key
  auto wrong_key = secret::unprotect(*sealed);
  ASSERT_FALSE(wrong_key);
  EXPECT_EQ(wrong_key.error().find(kKey), std::string::npos);
}

TEST_F(SecretProtection, TamperedOrMalformedValuesAreRefused) {
  auto sealed = secret::protect(kKey);
  ASSERT_TRUE(sealed);
  std::string flipped = *sealed;
  // Index 10 lies past the six-character "prot1:" tag, so only the encoded body changes; swapping
  // A and B guarantees a different character.
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  // The list holds a body with no content, characters outside base64, a body too short to hold
  // anything, an untagged plain key and a value cut short by four characters.
  for (const std::string& bad : {flipped, std::string("prot1:"), std::string("prot1:!!!!"),
                                 std::string("prot1:AAAA"), std::string(kKey), sealed->substr(0, sealed->size() - 4)}) {
    EXPECT_FALSE(secret::unprotect(bad)) << bad;
  }
}

// A key file of the wrong length is an error. protect leaves it at its 5 bytes instead of
// replacing it.
TEST_F(SecretProtection, DamagedKeyFileIsAnErrorNotReplaced) {
  const fs::path dir = root / "a" / "gildrake";
  fs::create_directories(dir);
  ASSERT_TRUE(common::write_file_atomic(dir / "secret.key", std::string_view("short")));
  EXPECT_FALSE(secret::protect(kKey));
  EXPECT_EQ(fs::file_size(dir / "secret.key"), 5u);
}

// Two first uses race to create the key. Both results must open with the key that stays on disk,
// and exactly one file may remain in the directory.
TEST_F(SecretProtection, ConcurrentFirstUseAgreesOnOneKey) {
  // Both variables start holding a value, so they can be assigned from the threads.
  common::expected<std::string, std::string> a = std::string(), b = std::string();
  std::thread t1([&] { a = secret::protect("one"); });
  std::thread t2([&] { b = secret::protect("two"); });
  t1.join();
  t2.join();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(secret::unprotect(*a).value_or("?"), "one");
  EXPECT_EQ(secret::unprotect(*b).value_or("?"), "two");
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root / "a" / "gildrake")) ++files;
  EXPECT_EQ(files, 1);
}

// With no directory set, the key lives in $XDG_DATA_HOME/gildrake. The variable's earlier value,
// or its absence, is restored afterwards.
TEST_F(SecretProtection, DefaultDirectoryFollowsXdgDataHome) {
  secret::set_key_directory({});
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
  EXPECT_EQ(secret::key_directory(), root / "xdg" / "gildrake");
  EXPECT_TRUE(secret::protect(kKey));
  EXPECT_TRUE(fs::exists(root / "xdg" / "gildrake" / "secret.key"));
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

// Both tags need their colon: "prot1" alone counts as a plain key, and so does an empty string.
TEST(SecretTag, TellsProtectedFromPlain) {
  EXPECT_TRUE(secret::is_protected("prot1:abcd"));
  EXPECT_TRUE(secret::is_protected("dpapi1:abcd"));
  EXPECT_FALSE(secret::is_protected("8f3a9c0e-plain-key"));
  EXPECT_FALSE(secret::is_protected(""));
  EXPECT_FALSE(secret::is_protected("prot1"));
}

// The vectors are the standard base64 ones plus bytes with high bits and a zero. Decoding is
// strict: it refuses a length that is not a multiple of 4, too much padding, padding anywhere but
// the end, and characters outside the alphabet, spaces included.
TEST(Base64, KnownVectorsAndStrictDecoding) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [plain, text] : vectors) {
    std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(secret::base64_encode(bytes), text);
    auto back = secret::base64_decode(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, bytes);
  }
  for (const char* bad : {"Zg=", "Zg===", "Z===", "=Zg=", "Zm9v!A==", "Zg=A", "Zm 9"}) {
    EXPECT_FALSE(secret::base64_decode(bad)) << bad;
  }
}

}  // namespace secret_protection_test
