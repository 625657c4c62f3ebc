// Secret protection on Windows: DPAPI bound to the current user's logon credentials.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <wincrypt.h>

#include <vector>

#include "base64.hpp"
#include "secret_protection.hpp"

namespace platform::secret {

void set_key_directory(std::filesystem::path) {}
std::filesystem::path key_directory() { return {}; }

common::expected<std::string, std::string> protect(std::string_view plain) {
  // The blob points straight at the caller's text. The const_cast only satisfies the non-const
  // BYTE* field.
  DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  DATA_BLOB out{};
  // CRYPTPROTECT_UI_FORBIDDEN makes the call fail rather than show a prompt. The result can only
  // be opened by the same Windows user.
  if (!::CryptProtectData(&in, L"gildrake", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return common::unexpected("CryptProtectData failed: error " + std::to_string(::GetLastError()));
  }
  // The system-allocated output blob is encoded after the tag, then released with LocalFree.
  std::string text = std::string(kDpapiTag) + base64_encode({out.pbData, out.cbData});
  ::LocalFree(out.pbData);
  return text;
}

common::expected<std::string, std::string> unprotect(std::string_view stored) {
  // The tag is checked before decoding, so a value in the libsodium form is refused with its own
  // message.
  if (!stored.starts_with(kDpapiTag)) return common::unexpected(std::string("not a protected value of this system"));
  auto blob = base64_decode(stored.substr(kDpapiTag.size()));
  if (!blob) return common::unexpected(std::string("protected value is malformed"));
  DATA_BLOB in{static_cast<DWORD>(blob->size()), blob->data()};
  DATA_BLOB out{};
  if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return common::unexpected("CryptUnprotectData failed: error " + std::to_string(::GetLastError()));
  }
  // The plain text is copied out first, then the system buffer is wiped before being freed, so no
  // copy of it stays in released memory.
  std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
  ::SecureZeroMemory(out.pbData, out.cbData);
  ::LocalFree(out.pbData);
  return plain;
}

}  // namespace platform::secret
