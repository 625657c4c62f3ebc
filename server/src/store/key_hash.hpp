// Login keys are stored only as libsodium password hashes (Argon2id, self-describing strings),
// so a leaked database does not reveal them. The cost is configurable because tests create many
// accounts; the production default is libsodium's "interactive" level.
#pragma once

#include <string>
#include <string_view>

#include "expected.hpp"

namespace server {

enum class KeyHashCost { Interactive, Minimum };

class KeyHasher {
 public:
  explicit KeyHasher(KeyHashCost cost);

  // The hash string to store, or an error text (out of memory).
  common::expected<std::string, std::string> hash(std::string_view key) const;
  // True when `key` matches the stored hash. A malformed hash never matches.
  bool verify(const std::string& stored_hash, std::string_view key) const;

 private:
  unsigned long long opslimit_;
  std::size_t memlimit_;
  bool ready_ = false;
};

}  // namespace server
