// Parts of secret protection shared by every platform.
#include "secret_protection.hpp"

namespace platform::secret {

bool is_protected(std::string_view text) noexcept {
  return text.starts_with(kSodiumTag) || text.starts_with(kDpapiTag);
}

}  // namespace platform::secret
