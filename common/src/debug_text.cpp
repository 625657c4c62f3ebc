// Scalar pieces of the debug text forms: quoted strings, floats and byte strings.
#include "debug_text.hpp"

#include <cmath>

namespace common::debug_detail {

void write_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Bytes 0x80 and above are not escaped here, because the unsigned char test passes them
        // through unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void write_float(std::string& out, float value) {
  // The search starts at start, so a '.' or 'e' already in out doesn't count; non-finite values
  // like inf or nan get no ".0".
  const std::size_t start = out.size();
  fmt::format_to(std::back_inserter(out), "{}", value);
  // Always show a float as one, "2.0" rather than "2".
  if (std::isfinite(value) && out.find_first_of(".e", start) == std::string::npos) out += ".0";
}

void write_blob(std::string& out, const std::uint8_t* data, std::size_t size) {
  // A 64-byte blob is listed in full, while 65 bytes gives "<65 bytes>".
  if (size > kMaxShownBytes) {
    fmt::format_to(std::back_inserter(out), "<{} bytes>", size);
    return;
  }
  out += '[';
  for (std::size_t i = 0; i < size; ++i) {
    if (i != 0) out += ", ";
    // Each uint8_t is written as a decimal number, not as a character.
    fmt::format_to(std::back_inserter(out), "{}", data[i]);
  }
  out += ']';
}

}  // namespace common::debug_detail
