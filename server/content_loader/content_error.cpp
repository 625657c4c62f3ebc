// Text form of content errors.
#include "content_error.hpp"

namespace content {

std::string ContentError::text() const {
  std::string out = file;
  if (!entry.empty()) out += ": " + entry;
  out += ": " + message;
  return out;
}

}  // namespace content
