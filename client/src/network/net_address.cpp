// Address formatting and server host resolution.
#include "network/net_address.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

namespace client {

// bytes starts zeroed, so setting the first and last of the four IPv4 bytes gives 127.0.0.1.
IpAddress IpAddress::v4_loopback() {
  IpAddress ip;
  ip.family = AF_INET;
  ip.bytes[0] = 127;
  ip.bytes[3] = 1;
  return ip;
}

std::string IpAddress::to_string() const {
  char text[INET6_ADDRSTRLEN] = {};
  // inet_ntop fails on a family other than AF_INET or AF_INET6, and that case yields "?".
  if (inet_ntop(family, bytes.data(), text, sizeof text) == nullptr) return "?";
  return text;
}

std::string SocketAddress::to_string() const {
  // The brackets keep the port's colon apart from the colons inside an IPv6 address.
  if (ip.family == AF_INET6) return "[" + ip.to_string() + "]:" + std::to_string(port);
  return ip.to_string() + ":" + std::to_string(port);
}

socklen_t SocketAddress::to_sockaddr(sockaddr_storage& storage) const {
  // Zeroing first leaves every field not set below at zero (sin_zero, and sin6_flowinfo and
  // sin6_scope_id).
  std::memset(&storage, 0, sizeof storage);
  if (ip.family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    std::memcpy(&v6->sin6_addr, ip.bytes.data(), 16);
    return sizeof(sockaddr_in6);
  }
  // Any family other than AF_INET6 is written as IPv4 from the first four bytes.
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(port);
  std::memcpy(&v4->sin_addr, ip.bytes.data(), 4);
  return sizeof(sockaddr_in);
}

SocketAddress SocketAddress::from_sockaddr(const sockaddr* address) {
  SocketAddress out;
  // A family other than AF_INET6 is read as sockaddr_in, so callers pass only IPv4 or IPv6
  // addresses.
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    out.ip.family = AF_INET6;
    std::memcpy(out.ip.bytes.data(), &v6->sin6_addr, 16);
    out.port = ntohs(v6->sin6_port);
  } else {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    out.ip.family = AF_INET;
    std::memcpy(out.ip.bytes.data(), &v4->sin_addr, 4);
    out.port = ntohs(v4->sin_port);
  }
  return out;
}

bool parse_dotted_ipv4(std::string_view host, IpAddress& out) {
  if (host.size() >= 16) return false;
  // The copy supplies the terminating NUL that inet_pton needs and a string_view doesn't
  // guarantee.
  const std::string text(host);
  IpAddress ip;
  ip.family = AF_INET;
  if (inet_pton(AF_INET, text.c_str(), ip.bytes.data()) != 1) return false;
  // out is written only on success and stays untouched when parsing fails.
  out = ip;
  return true;
}

common::expected<IpAddress, ResolveError> resolve_server_host(const std::string& host) {
  IpAddress direct;
  // A numeric IPv4 host never reaches the resolver.
  if (parse_dotted_ipv4(host, direct)) return direct;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answer = nullptr;
  if (getaddrinfo(host.c_str(), "80", &hints, &answer) != 0) {
    return common::unexpected(ResolveError::LookupFailed);
  }
  // This stays NoAddress when the answer holds no IPv4 or IPv6 entry.
  common::expected<IpAddress, ResolveError> result = common::unexpected(ResolveError::NoAddress);
  for (addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6) {
      result = SocketAddress::from_sockaddr(entry->ai_addr).ip;
      break;
    }
  }
  // The answer list is freed after the IP bytes were copied into result, so nothing refers to it
  // afterwards.
  freeaddrinfo(answer);
  return result;
}

}  // namespace client
