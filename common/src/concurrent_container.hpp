// Process-wide registry of long-lived services, looked up by type from any thread, and the
// start-up context (command-line arguments plus the registry) handed to every service.
//
// A service type names itself for error messages:
//   struct NetworkManager { static constexpr std::string_view type_name = "client::network::NetworkManager"; };
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace common {

template <class T>
concept NamedService = requires {
  { T::type_name } -> std::convertible_to<std::string_view>;
};

class ServiceContainer {
 public:
  // Stores `service` under T, returning whatever was registered for T before (or null).
  template <NamedService T>
  std::shared_ptr<T> register_service(std::shared_ptr<T> service) {
    return std::static_pointer_cast<T>(put(key_of<T>(), std::move(service)));
  }

  // The service registered for T, or null.
  template <NamedService T>
  std::shared_ptr<T> get() const {
    return std::static_pointer_cast<T>(find(key_of<T>()));
  }

  // The service registered for T; a missing one is a programming error that ends the process
  // with status 1 and "Service {T::type_name} not found".
  template <NamedService T>
  std::shared_ptr<T> service() const {
    auto found = get<T>();
    if (!found) missing(T::type_name);
    return found;
  }

 private:
  using TypeKey = const void*;

  // One object per type, so its address identifies the type across translation units.
  template <class T>
  static inline constexpr char type_tag = 0;

  template <class T>
  static TypeKey key_of() noexcept {
    return &type_tag<T>;
  }

  struct Shard {
    mutable std::shared_mutex lock;
    std::unordered_map<TypeKey, std::shared_ptr<void>> entries;  // guarded by lock
  };

  static constexpr std::size_t kShards = 8;

  const Shard& shard_for(TypeKey key) const noexcept;
  Shard& shard_for(TypeKey key) noexcept;
  std::shared_ptr<void> put(TypeKey key, std::shared_ptr<void> service);
  std::shared_ptr<void> find(TypeKey key) const;
  [[noreturn]] static void missing(std::string_view type_name);

  std::array<Shard, kShards> shards_;
};

struct AppContext {
  std::vector<std::string> args;  // command line in order, program path first
  std::shared_ptr<ServiceContainer> services;
};

// The value of the first argument that contains `name` anywhere: when that argument splits at
// '=' into exactly two parts, the second part; otherwise nothing, without looking further.
std::optional<std::string> find_arg(const std::vector<std::string>& args, std::string_view name);

}  // namespace common
