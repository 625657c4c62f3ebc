// IP and socket addresses of the game server, and the resolution of the server host: a dotted
// IPv4 text is used as is, anything else goes through the system resolver.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "expected.hpp"

namespace client {

struct IpAddress {
  int family = AF_INET;                 // AF_INET or AF_INET6
  std::array<std::uint8_t, 16> bytes{};  // network order; the first 4 for IPv4

  static IpAddress v4_loopback();
  std::string to_string() const;  // "127.0.0.1", "::1"
  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

struct SocketAddress {
  IpAddress ip;
  std::uint16_t port = 0;

  std::string to_string() const;  // "127.0.0.1:63444", "[::1]:63444"
  // Fills `storage` and returns the length to pass to connect().
  socklen_t to_sockaddr(sockaddr_storage& storage) const;
  static SocketAddress from_sockaddr(const sockaddr* address);
};

enum class ResolveError { LookupFailed, NoAddress };

// A dotted IPv4 address shorter than 16 characters, or nothing.
bool parse_dotted_ipv4(std::string_view host, IpAddress& out);

// The address to connect to for `host`: see the file comment. Lookups pass port 80 to the
// resolver (ignored afterwards) and take the first IPv4 or IPv6 address of the answer.
common::expected<IpAddress, ResolveError> resolve_server_host(const std::string& host);

}  // namespace client
