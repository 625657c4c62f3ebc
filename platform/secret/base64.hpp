// Standard base64 (RFC 4648 alphabet, '=' padding) for the text form of protected secrets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::secret {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// Strict: a character outside the alphabet, a bad length or misplaced padding gives nullopt.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace platform::secret
