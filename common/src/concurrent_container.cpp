// Sharded service map and command-line argument lookup.
#include "concurrent_container.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "lib.hpp"

namespace common {

const ServiceContainer::Shard& ServiceContainer::shard_for(TypeKey key) const noexcept {
  // Tags are byte-sized objects packed together: mix the address so neighbours spread out.
  auto h = static_cast<std::uint64_t>(std::hash<TypeKey>{}(key));
  h *= 0x9E3779B97F4A7C15ULL;
  return shards_[static_cast<std::size_t>(h >> 32) % kShards];
}

ServiceContainer::Shard& ServiceContainer::shard_for(TypeKey key) noexcept {
  return const_cast<Shard&>(std::as_const(*this).shard_for(key));
}

std::shared_ptr<void> ServiceContainer::put(TypeKey key, std::shared_ptr<void> service) {
  Shard& shard = shard_for(key);
  std::unique_lock guard(shard.lock);
  auto& slot = shard.entries[key];
  std::swap(slot, service);
  return service;
}

std::shared_ptr<void> ServiceContainer::find(TypeKey key) const {
  const Shard& shard = shard_for(key);
  std::shared_lock guard(shard.lock);
  const auto it = shard.entries.find(key);
  return it == shard.entries.end() ? nullptr : it->second;
}

void ServiceContainer::missing(std::string_view type_name) {
  logging::error("common::concurrent_container", "Service {} not found", type_name);
  std::fprintf(stderr, "Service %.*s not found\n", static_cast<int>(type_name.size()),
               type_name.data());
  // _Exit rather than exit: other threads may still be using statics that exit() would destroy.
  // Log records are already flushed.
  std::fflush(nullptr);
  std::_Exit(1);
}

std::optional<std::string> find_arg(const std::vector<std::string>& args, std::string_view name) {
  // The program path is not an argument: a path holding "key" must not shadow key=.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() <= name.size() || arg.compare(0, name.size(), name) != 0 || arg[name.size()] != '=') continue;
    const std::size_t value_at = name.size() + 1;
    if (arg.find('=', value_at) != std::string::npos) return std::nullopt;
    return arg.substr(value_at);
  }
  return std::nullopt;
}

}  // namespace common
