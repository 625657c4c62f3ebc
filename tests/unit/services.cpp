// Service registry lookups, the fatal path for a missing service, and command-line arguments.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "concurrent_container.hpp"
#include "lib.hpp"

namespace services_test {

// The registry keys lookups on these types and prints type_name when a required one is missing. id
// tells two NetworkManager handles apart.
struct NetworkManager {
  static constexpr std::string_view type_name = "client::network::NetworkManager";
  int id = 0;
};
struct App {
  static constexpr std::string_view type_name = "client::app::App";
  int id = 0;
};
struct PvpScene {
  static constexpr std::string_view type_name = "client::scene::pvp::PvpScene";
};

// Each row gives the arguments, the name sought and the expected value. nullopt means no argument
// counts as that setting, while an empty string is a present but empty value.
TEST(FindArg, Table) {
  struct Case {
    std::vector<std::string> args;
    const char* name;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {{"client.exe", "server_addr=10.1.2.3", "key=abc"}, "server_addr", "10.1.2.3"},
      {{"client.exe", "key=abc", "pid=7"}, "pid", "7"},
      // The name must open the argument: another word holding it is not that argument.
      {{"client.exe", "monkey=1", "key=abc"}, "key", "abc"},
      {{"client.exe", "server_addr=turnkey.example.org"}, "key", std::nullopt},
      {{"client.exe", "server_addr=turnkey.example.org", "key=k"}, "key", "k"},
      {{"client.exe", "keys=1", "key=2"}, "key", "2"},
      // The program path is never an argument, whatever it holds.
      {{"/home/monkey/key=x/gildrake", "key=abc"}, "key", "abc"},
      {{"pid=9", "key=abc"}, "pid", std::nullopt},
      // Three parts: nothing, and later arguments are not consulted.
      {{"client.exe", "pid=1=2", "pid=3"}, "pid", std::nullopt},
      // The bare name without '=' is not the setting; a later one is.
      {{"client.exe", "server_addr", "server_addr=h"}, "server_addr", "h"},
      {{"client.exe", "server_addr"}, "server_addr", std::nullopt},
      {{"client.exe", "key="}, "key", ""},
      {{"client.exe", "key=abc"}, "pid", std::nullopt},
      {{}, "key", std::nullopt},
  };
  for (const auto& c : cases) {
    // The trace lists the sought name and every argument, so a failing row can be picked out of
    // the table.
    std::string trace = std::string(c.name) + " in";
    for (const auto& arg : c.args) trace += " " + arg;
    SCOPED_TRACE(trace);
    EXPECT_EQ(common::find_arg(c.args, c.name), c.value);
  }
}

TEST(ServiceContainer, RegisterGetAndReplace) {
  common::ServiceContainer services;
  // get answers nullptr for an unregistered type and carries on, unlike service, which stops the
  // process.
  EXPECT_EQ(services.get<App>(), nullptr);

  auto first = std::make_shared<NetworkManager>(NetworkManager{1});
  auto second = std::make_shared<NetworkManager>(NetworkManager{2});
  auto app = std::make_shared<App>(App{3});
  EXPECT_EQ(services.register_service(first), nullptr);
  EXPECT_EQ(services.register_service(app), nullptr);
  // A second handle of an already registered type replaces the first and is returned by the call.
  // First registrations of a type return nullptr.
  EXPECT_EQ(services.register_service(second), first);  // previous handle handed back

  EXPECT_EQ(services.service<NetworkManager>(), second);
  EXPECT_EQ(services.service<NetworkManager>()->id, 2);
  EXPECT_EQ(services.get<App>(), app);
  // PvpScene was never registered in this container, so the lookup is empty even though other
  // types are present.
  EXPECT_EQ(services.get<PvpScene>(), nullptr);
}

TEST(ServiceContainerDeathTest, MissingServiceStopsWithItsTypeName) {
  // The pid in the file name keeps test processes that run at the same time from sharing one log.
  const auto log_file = std::filesystem::path(testing::TempDir()) /
                        ("gildrake_services_" + std::to_string(::getpid()) + ".log");
  unsetenv("LOG_LEVEL");
  ASSERT_TRUE(common::logging::init(log_file.string()).has_value());

  common::ServiceContainer services;
  services.register_service(std::make_shared<App>());
  // The lookup runs in a child process. It must exit with code 1, and its stderr must match the
  // message naming the missing type.
  EXPECT_EXIT(services.service<NetworkManager>(), testing::ExitedWithCode(1),
              "Service client::network::NetworkManager not found");

  // The child writes its ERROR line to the same file, so the parent reads it back after the child
  // has exited.
  std::ifstream in(log_file);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_THAT(content.str(),
              testing::HasSubstr("ERROR common::concurrent_container] Service "
                                 "client::network::NetworkManager not found\n"));
  // Logging is switched to a capture at level Off before the file is removed, so later tests do
  // not write into a deleted path.
  common::logging::capture_for_tests(common::logging::Level::Off);
  std::filesystem::remove(log_file);
}

TEST(ServiceContainer, ConcurrentLookupsWhileRegistering) {
  // The context holds the container through a shared_ptr. The reader threads capture the context
  // by reference.
  auto context = common::AppContext{{"client"}, std::make_shared<common::ServiceContainer>()};
  auto app = std::make_shared<App>();
  context.services->register_service(app);
  auto network = std::make_shared<NetworkManager>();

  std::atomic<bool> go{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 20000; ++i) {
        // App was registered before any thread started, so service must always find it.
        // NetworkManager may still be missing, but if found it must be the one handle registered
        // below.
        if (context.services->service<App>() != app) ++wrong;
        auto n = context.services->get<NetworkManager>();
        if (n != nullptr && n != network) ++wrong;
      }
    });
  }
  go = true;
  context.services->register_service(network);
  context.services->register_service(std::make_shared<PvpScene>());
  for (auto& r : readers) r.join();

  EXPECT_EQ(wrong.load(), 0);
  // After the join, the registration made during the reads is visible.
  EXPECT_EQ(context.services->get<NetworkManager>(), network);
  // Only the registry and this test hold the handle: lookups leave no copies behind.
  EXPECT_EQ(app.use_count(), 2);
}

}  // namespace services_test
