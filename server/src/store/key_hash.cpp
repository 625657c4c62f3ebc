// Argon2id key hashing through libsodium (see key_hash.hpp).
#include "store/key_hash.hpp"

#include <sodium.h>

#include <cstring>

namespace server {

// Minimum selects libsodium's lowest limits; every other cost value selects the interactive ones.
// A failed initialisation is kept in ready_, which makes hash return an error and verify return
// false.
KeyHasher::KeyHasher(KeyHashCost cost) {
  ready_ = sodium_init() >= 0;  // idempotent; returns 1 when already initialised
  if (cost == KeyHashCost::Minimum) {
    opslimit_ = crypto_pwhash_OPSLIMIT_MIN;
    memlimit_ = crypto_pwhash_MEMLIMIT_MIN;
  } else {
    opslimit_ = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    memlimit_ = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  }
}

// crypto_pwhash_str writes a NUL-terminated string carrying its own random salt and parameters.
// Hashing the same key twice therefore gives different strings, and verify needs nothing but the
// stored string.
common::expected<std::string, std::string> KeyHasher::hash(std::string_view key) const {
  if (!ready_) return common::unexpected(std::string("libsodium failed to initialise"));
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, key.data(), key.size(), opslimit_, memlimit_) != 0)
    return common::unexpected(std::string("key hashing failed (out of memory)"));
  return std::string(out);
}

bool KeyHasher::verify(const std::string& stored_hash, std::string_view key) const {
  if (!ready_) return false;
  // libsodium wants a NUL-terminated buffer of exactly crypto_pwhash_STRBYTES.
  if (stored_hash.size() >= crypto_pwhash_STRBYTES) return false;
  // Zero-filling the buffer NUL-terminates the copy; the size check above guarantees at least one
  // zero byte is left at the end.
  char buffer[crypto_pwhash_STRBYTES] = {};
  std::memcpy(buffer, stored_hash.data(), stored_hash.size());
  return crypto_pwhash_str_verify(buffer, key.data(), key.size()) == 0;
}

}  // namespace server
