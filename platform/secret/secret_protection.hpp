// Protection of small secrets (the stored login key) at rest with a per-user key.
//
// Linux: libsodium secretbox (XSalsa20-Poly1305) under a random 32-byte key kept in
// <XDG data dir>/gildrake/secret.key, readable by the user only and created on first use.
// Windows: DPAPI for the current user. The protected form is printable text that starts with a
// tag, so a stored value can be told apart from a plain key written by an older client.
// Nothing here logs the key or the plain text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "expected.hpp"

namespace platform::secret {

// Tag of the libsodium form ("prot1:") and of the DPAPI form ("dpapi1:").
inline constexpr std::string_view kSodiumTag = "prot1:";
inline constexpr std::string_view kDpapiTag = "dpapi1:";

common::expected<std::string, std::string> protect(std::string_view plain);
common::expected<std::string, std::string> unprotect(std::string_view stored);

// True when `text` carries one of the protected forms' tags (whether or not this user can open it).
bool is_protected(std::string_view text) noexcept;

// Directory of the per-user key file; an empty path restores the default
// ($XDG_DATA_HOME/gildrake, else ~/.local/share/gildrake). Has no effect on Windows.
void set_key_directory(std::filesystem::path dir);
std::filesystem::path key_directory();

}  // namespace platform::secret
