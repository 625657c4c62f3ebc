// Whole-file reads and crash-safe replacement: temporary file in the same directory, flushed to
// disk, then renamed over the target (a rename within one directory is atomic).
#include "atomic_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace common {

namespace fs = std::filesystem;

namespace {

// errno is read at the moment of the call, so this must come straight after the call that set it.
std::error_code errno_code() { return {errno, std::generic_category()}; }

#ifdef _WIN32

std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

expected<void, std::error_code> replace_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // Adding the process and thread ids keeps concurrent writers from sharing a temporary file.
  const std::wstring tmp = path.wstring() + L".tmp" + std::to_wstring(::GetCurrentProcessId()) + L"." +
                           std::to_wstring(::GetCurrentThreadId());
  // Share mode 0 opens the file exclusively, and CREATE_ALWAYS truncates any leftover file with
  // the same name.
  HANDLE h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return unexpected(last_error());
  // Closes the handle only if it is still open and removes the temporary file, so nothing is left
  // behind on any error.
  auto fail = [&](std::error_code ec) {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    ::DeleteFileW(tmp.c_str());
    return unexpected(ec);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a DWORD length, so the writes go in chunks of at most 1 GiB and the loop
    // handles short writes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) return fail(last_error());
    done += written;
  }
  if (!::FlushFileBuffers(h)) return fail(last_error());
  ::CloseHandle(h);
  // Marked closed so that a later call to fail does not close the handle a second time.
  h = INVALID_HANDLE_VALUE;
  // With MOVEFILE_WRITE_THROUGH, the call returns only after the move has been flushed to disk.
  if (!::MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail(last_error());
  }
  return {};
}

std::FILE* open_for_reading(const fs::path& path) { return ::_wfopen(path.c_str(), L"rb"); }

#else

expected<void, std::error_code> replace_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // The temporary file must sit on the same file system as the target for the rename to replace
  // it, so a bare file name uses the current directory.
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string name = ".";
  name += path.filename().string();
  name += ".tmp.XXXXXX";
  std::string tmp = (dir / name).string();
  // mkostemp replaces the trailing XXXXXX in place, so `tmp` holds the real name afterwards and is
  // what fail unlinks.
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return unexpected(errno_code());
  auto fail = [&](std::error_code ec) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return unexpected(ec);
  };

  // Keep the permissions of the file being replaced (mkostemp creates it owner-only).
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A write interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      return fail(errno_code());
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno_code());
  const int closed = ::close(fd);
  fd = -1;
  // close can report deferred write errors, so its result is checked. fd was cleared first so that
  // fail does not close it again.
  if (closed != 0) return fail(errno_code());
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(errno_code());

  // Make the rename itself survive a crash.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Syncing the directory is best effort. If opening or syncing it does not succeed, success is
  // still returned, because the new content is already in place.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

std::FILE* open_for_reading(const fs::path& path) { return std::fopen(path.c_str(), "rb"); }

#endif

}  // namespace

expected<void, std::error_code> write_file_atomic(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // A path such as "dir/" has no file name and is rejected before any temporary file is made.
  if (!path.has_filename()) return unexpected(std::make_error_code(std::errc::is_a_directory));
  return replace_file(path, bytes);
}

expected<void, std::error_code> write_file_atomic(const fs::path& path, std::string_view text) {
  return write_file_atomic(
      path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

expected<std::vector<std::uint8_t>, std::error_code> read_file(const fs::path& path) {
  std::FILE* f = open_for_reading(path);
  if (f == nullptr) return unexpected(errno_code());
  std::vector<std::uint8_t> out;
  // Reads in 64 KiB blocks from a buffer on the stack.
  std::uint8_t buf[64 * 1024];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    out.insert(out.end(), buf, buf + n);
    // A short read means either end of file or an error; ferror below tells the two apart.
    if (n < sizeof buf) break;
  }
  const bool failed = std::ferror(f) != 0;
  const std::error_code ec = failed ? errno_code() : std::error_code{};
  std::fclose(f);
  // If errno was 0 after a read error, io_error is reported instead of an empty code.
  if (failed) return unexpected(ec ? ec : std::make_error_code(std::errc::io_error));
  return out;
}

}  // namespace common
