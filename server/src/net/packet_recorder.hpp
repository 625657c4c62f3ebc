// Appends one line per received packet to a file, for end-to-end tests that check what a client
// sent: "<UTC time> <connection id> <packet debug form>". The debug form masks secret keys.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "expected.hpp"

namespace server {

class PacketRecorder {
 public:
  static common::expected<PacketRecorder, std::string> open(const std::filesystem::path& path);

  // Writes and flushes one line; line breaks inside `text` are escaped to keep one line each.
  void write(std::uint64_t connection_id, std::string_view text);

 private:
  explicit PacketRecorder(std::FILE* file) : file_(file, &std::fclose) {}
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
};

}  // namespace server
