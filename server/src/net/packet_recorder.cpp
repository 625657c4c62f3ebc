// Received-packet record file (see packet_recorder.hpp).
#include "net/packet_recorder.hpp"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace server {

// Opens in append mode, so records from earlier runs are kept. A failure is returned with the path
// and the system's error text.
common::expected<PacketRecorder, std::string> PacketRecorder::open(
    const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return common::unexpected(fmt::format("cannot open {}: {}", path.string(),
                                                std::strerror(errno)));
  return PacketRecorder(f);
}

void PacketRecorder::write(std::uint64_t connection_id, std::string_view text) {
  const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  // The time is truncated to whole seconds and formatted in UTC.
  std::string line = fmt::format("{:%Y-%m-%dT%H:%M:%SZ} {} ", now, connection_id);
  line.reserve(line.size() + text.size() + 1);
  for (char c : text) {
    if (c == '\n') line += "\\n";
    else if (c == '\r') line += "\\r";
    else line += c;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), file_.get());
  // Flushing after every line makes each record visible to a reader straight away.
  std::fflush(file_.get());
}

}  // namespace server
