// Start-up values taken from the command line (server host, login values) and the resolution
// of the server host.
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "network/net_address.hpp"
#include "network/network.hpp"

namespace app_startup_test {

using namespace client;

TEST(ServerHost, ArgumentOrBuildDefault) {
  // With no server_addr argument the build-time default host is used.
  EXPECT_EQ(app::server_host({"gildrake"}), GILDRAKE_DEFAULT_SERVER);
  EXPECT_EQ(app::server_host({"gildrake", "server_addr=10.1.2.3"}), "10.1.2.3");
  // An argument that names the setting without a value is not the setting.
  EXPECT_EQ(app::server_host({"gildrake", "server_addr"}), GILDRAKE_DEFAULT_SERVER);
  // Here a malformed value, with two '=' signs, makes the whole lookup fall back to the default,
  // even though a well-formed server_addr argument follows it.
  EXPECT_EQ(app::server_host({"gildrake", "server_addr=a=b", "server_addr=10.0.0.1"}),
            GILDRAKE_DEFAULT_SERVER);
}

// Arguments override each stored value one by one. A field with neither an argument nor a stored
// value stays empty.
TEST(LoginCredentials, ArgumentsOverrideTheStoredValues) {
  LocalConfig stored;
  stored.pid = "stored-pid";
  stored.key = "stored-key";
  struct Case {
    const char* name;
    LocalConfig config;
    std::vector<std::string> args;
    std::optional<std::string> pid;
    std::optional<std::string> key;
  };
  const std::vector<Case> cases = {
      {"stored only", stored, {"gildrake"}, "stored-pid", "stored-key"},
      {"nothing anywhere", LocalConfig{}, {"gildrake"}, std::nullopt, std::nullopt},
      {"both given", stored, {"gildrake", "pid=p1", "key=k1"}, "p1", "k1"},
      {"key only", stored, {"gildrake", "key=k2"}, "stored-pid", "k2"},
      {"args without a stored login", LocalConfig{}, {"gildrake", "pid=p3"}, "p3", std::nullopt},
      // Only an argument that starts with "key=" is the key.
      {"name inside another argument", stored, {"gildrake", "monkey=1", "key=abc"}, "stored-pid", "abc"},
      {"name inside a value", stored, {"gildrake", "server_addr=turnkey.example.org"}, "stored-pid", "stored-key"},
      {"program path holding the names", stored, {"/opt/pid-key/gildrake", "pid=p4", "key=k4"}, "p4", "k4"},
      {"malformed value", stored, {"gildrake", "pid=1=2"}, "stored-pid", "stored-key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In every case login_credentials leaves the name field empty.
    const network::Credentials credentials = network::login_credentials(c.config, c.args);
    // The pid is a wrapped type, so its value is unwrapped into an optional string before
    // comparing it with the expected one.
    EXPECT_EQ(credentials.pid ? std::optional<std::string>(credentials.pid->value) : std::nullopt,
              c.pid);
    EXPECT_EQ(credentials.key, c.key);
    EXPECT_FALSE(credentials.name.has_value());
  }
}

TEST(ServerAddress, DottedIpv4IsUsedDirectly) {
  struct Case {
    const char* host;
    bool direct;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", true},        {"10.20.30.40", true},          {"255.255.255.255", true},
      {"localhost", false},       {"::1", false},                 {"1.2.3", false},
      {"1.2.3.4.5", false},       {"256.1.1.1", false},           {"", false},
      {"game.example", false},
  };
  // Only four decimal parts, each from 0 to 255, are parsed directly. Three or five parts, 256, an
  // empty string, names and IPv6 text are all refused. A successful parse prints back as exactly
  // the input text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    IpAddress ip;
    EXPECT_EQ(parse_dotted_ipv4(c.host, ip), c.direct);
    if (c.direct) {
      EXPECT_EQ(ip.to_string(), c.host);
    }
  }
}

TEST(ServerAddress, ResolutionOfLiteralsNamesAndFailures) {
  auto v4 = resolve_server_host("127.0.0.1");
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->family, AF_INET);

  // An IPv6 literal goes through the resolver and comes back as itself.
  auto v6 = resolve_server_host("::1");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->family, AF_INET6);
  EXPECT_EQ(v6->to_string(), "::1");

  auto name = resolve_server_host("localhost");
  ASSERT_TRUE(name);
  // localhost may resolve to either the IPv4 or the IPv6 loopback, depending on the system
  // resolver, so both answers are accepted.
  EXPECT_TRUE(name->to_string() == "127.0.0.1" || name->to_string() == "::1") << name->to_string();

  // The reserved .invalid domain never resolves.
  auto missing = resolve_server_host("no-such-host.invalid");
  ASSERT_FALSE(missing);
  // A failed lookup comes back as an error value of LookupFailed rather than as an empty address.
  EXPECT_EQ(missing.error(), ResolveError::LookupFailed);
}

TEST(ServerAddress, SocketAddressTextForms) {
  IpAddress v6;
  // The first call asserts that resolution succeeds before the second call's result is
  // dereferenced.
  ASSERT_TRUE(resolve_server_host("::1"));
  v6 = *resolve_server_host("::1");
  EXPECT_EQ((SocketAddress{IpAddress::v4_loopback(), 63444}).to_string(), "127.0.0.1:63444");
  // IPv6 addresses are written in brackets before the port so that the colon before the port is
  // not read as part of the address.
  EXPECT_EQ((SocketAddress{v6, 63444}).to_string(), "[::1]:63444");

  sockaddr_storage storage{};
  const SocketAddress original{v6, 4242};
  // Converting to a sockaddr_storage and back through from_sockaddr keeps both the IPv6 address
  // and the port.
  original.to_sockaddr(storage);
  const SocketAddress back = SocketAddress::from_sockaddr(reinterpret_cast<sockaddr*>(&storage));
  EXPECT_EQ(back.ip, v6);
  EXPECT_EQ(back.port, 4242);
}

}  // namespace app_startup_test
