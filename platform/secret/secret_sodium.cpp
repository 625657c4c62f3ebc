// Secret protection on POSIX systems: libsodium secretbox under a per-user random key.
//
// The key file is created race-free: the key is written to a private temporary file that is then
// hard-linked to its final name, which fails if another process got there first; the loser reads
// the winner's key. A reader therefore never sees a half-written key.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "base64.hpp"
#include "secret_protection.hpp"

namespace platform::secret {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
// The key file must hold exactly this many bytes, and read_key and publish_new_key both rely on
// it.
static_assert(kKeySize == 32);
constexpr const char* kKeyFileName = "secret.key";

using Key = std::array<unsigned char, kKeySize>;

// Wipes the key from memory when it goes out of scope.
struct KeyGuard {
  Key key{};
  ~KeyGuard() { sodium_memzero(key.data(), key.size()); }
};

// Guards g_dir_override, which set_key_directory and key_directory may touch from different
// threads.
std::mutex g_dir_mutex;
fs::path g_dir_override;

std::string os_error(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

bool sodium_ready() {
  // A function-local static, so sodium_init runs once even with concurrent callers and its result
  // is kept.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// Creates each missing component of `dir` accessible to the user only.
common::expected<void, std::string> make_private_dirs(const fs::path& dir) {
  fs::path cur;
  // Builds the path one component at a time. EEXIST is tolerated, so "/" and directories that
  // already exist are accepted with their current mode.
  for (const auto& part : dir) {
    cur /= part;
    if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) return common::unexpected(os_error("key directory"));
  }
  return {};
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult read_key(const fs::path& file, Key& key, std::string& error) {
  // O_NOFOLLOW makes open fail if the final component is a symbolic link.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    error = os_error("secret key file");
    return ReadResult::Failed;
  }
  // One byte larger than a key, so a longer file is noticed. A 33-byte file gives got = 33 and is
  // reported as damaged rather than truncated.
  std::array<unsigned char, kKeySize + 1> buf{};
  std::size_t got = 0;
  while (got < buf.size()) {
    const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
    // A read interrupted by a signal is retried. End of file or an error ends the loop with
    // whatever was read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  const bool whole = got == kKeySize;
  if (whole) std::memcpy(key.data(), buf.data(), kKeySize);
  // The buffer is wiped whether or not the key was accepted.
  sodium_memzero(buf.data(), buf.size());
  if (!whole) {
    error = "secret key file is damaged";
    return ReadResult::Failed;
  }
  return ReadResult::Ok;
}

enum class PublishResult { Published, LostRace, Failed };

// Writes a fresh key under a temporary name and links it into place; the link fails if another
// process created the key file first.
PublishResult publish_new_key(const fs::path& dir, const fs::path& file, std::string& error) {
  std::string tmp = (dir / ".secret.key.XXXXXX").string();
  // mkostemp fills in the XXXXXX and creates the file exclusively. The dot keeps the temporary
  // name hidden.
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) {
    error = os_error("secret key file");
    return PublishResult::Failed;
  }
  KeyGuard fresh;
  randombytes_buf(fresh.key.data(), fresh.key.size());
  // The key is flushed to disk before it can be linked into place, so the final name never refers
  // to unsynced data.
  const bool written = ::write(fd, fresh.key.data(), fresh.key.size()) == static_cast<ssize_t>(kKeySize) &&
                       ::fsync(fd) == 0;
  if (!written) error = os_error("secret key file");
  const bool closed = ::close(fd) == 0;
  // A close error is recorded only when the write succeeded, so the first failure's message is the
  // one kept.
  if (written && !closed) error = os_error("secret key file");
  PublishResult result = PublishResult::Failed;
  if (written && closed) {
    // link, unlike rename, never replaces an existing key file; it fails with EEXIST instead.
    if (::link(tmp.c_str(), file.c_str()) == 0) {
      result = PublishResult::Published;
    } else if (errno == EEXIST) {
      result = PublishResult::LostRace;
    } else {
      error = os_error("secret key file");
    }
  }
  ::unlink(tmp.c_str());
  return result;
}

common::expected<fs::path, std::string> key_dir_checked() {
  fs::path dir = key_directory();
  if (dir.empty()) return common::unexpected(std::string("no data directory for the secret key"));
  return dir;
}

common::expected<void, std::string> load_or_create_key(Key& key) {
  auto dir = key_dir_checked();
  if (!dir) return common::unexpected(dir.error());
  const fs::path file = *dir / kKeyFileName;
  std::string error;
  // Publishing and losing the race both loop back to read_key, so the key is only ever returned
  // through a read. If the file keeps disappearing, the function gives up after three rounds.
  for (int attempt = 0; attempt < 3; ++attempt) {
    switch (read_key(file, key, error)) {
      case ReadResult::Ok: return {};
      case ReadResult::Failed: return common::unexpected(error);
      case ReadResult::Missing: break;
    }
    if (auto made = make_private_dirs(*dir); !made) return made;
    if (publish_new_key(*dir, file, error) == PublishResult::Failed) return common::unexpected(error);
  }
  return common::unexpected(std::string("secret key file could not be created"));
}

}  // namespace

void set_key_directory(fs::path dir) {
  std::lock_guard lock(g_dir_mutex);
  g_dir_override = std::move(dir);
}

fs::path key_directory() {
  {
    std::lock_guard lock(g_dir_mutex);
    if (!g_dir_override.empty()) return g_dir_override;
  }
  // Only an absolute XDG_DATA_HOME counts; a relative one falls through to HOME. For example,
  // HOME=/home/u gives /home/u/.local/share/gildrake.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return fs::path(xdg) / "gildrake";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return fs::path(home) / ".local" / "share" / "gildrake";
  }
  // An empty path makes key_dir_checked fail, so neither protect nor unprotect proceeds.
  return {};
}

common::expected<std::string, std::string> protect(std::string_view plain) {
  if (!sodium_ready()) return common::unexpected(std::string("libsodium failed to initialise"));
  KeyGuard k;
  // Only protect may create the key; unprotect just reads it.
  if (auto got = load_or_create_key(k.key); !got) return common::unexpected(got.error());

  // The layout is the nonce, then the MAC and ciphertext. A 10-byte secret makes a 50-byte box and
  // 68 base64 characters after the tag.
  std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = box.data();
  // A fresh random nonce per call, so protecting the same text twice gives different output.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, k.key.data());
  return std::string(kSodiumTag) + base64_encode(box);
}

common::expected<std::string, std::string> unprotect(std::string_view stored) {
  if (!stored.starts_with(kSodiumTag)) return common::unexpected(std::string("not a protected value of this system"));
  if (!sodium_ready()) return common::unexpected(std::string("libsodium failed to initialise"));
  auto box = base64_decode(stored.substr(kSodiumTag.size()));
  constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // Rejected before the size subtraction below can wrap. A box of exactly the overhead opens to an
  // empty string.
  if (!box || box->size() < overhead) return common::unexpected(std::string("protected value is malformed"));

  auto dir = key_dir_checked();
  if (!dir) return common::unexpected(dir.error());
  KeyGuard k;
  std::string error;
  switch (read_key(*dir / kKeyFileName, k.key, error)) {
    case ReadResult::Ok: break;
    case ReadResult::Missing: return common::unexpected(std::string("no secret key file"));
    case ReadResult::Failed: return common::unexpected(error);
  }
  std::string plain(box->size() - overhead, '\0');
  // Fails when the MAC does not verify, that is, with a different key or an altered value.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 box->data() + crypto_secretbox_NONCEBYTES,
                                 box->size() - crypto_secretbox_NONCEBYTES, box->data(), k.key.data()) != 0) {
    return common::unexpected(std::string("protected value does not open with this user's key"));
  }
  return plain;
}

}  // namespace platform::secret
