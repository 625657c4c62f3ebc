// gildrake-server: the practice game server program. Parses the options, sets up logging,
// starts the server and runs until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

#include "lib.hpp"
#include "lobby/options.hpp"
#include "lobby/server.hpp"

namespace {

std::filesystem::path executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(".") : exe.parent_path();
}

server::ServerOptions default_options() {
  server::ServerOptions o;
  const auto dir = executable_dir();
  // A build tree keeps the bundle beside the program and reads the content from the sources; an
  // installed server finds both in its data folder (GILDRAKE_INSTALLED_DATA, relative to it).
  const auto installed = dir / GILDRAKE_INSTALLED_DATA;
  std::error_code ec;
  o.assets = dir / "assets.bin";
  if (!std::filesystem::exists(o.assets, ec) && std::filesystem::exists(installed / "assets.bin", ec))
    o.assets = installed / "assets.bin";
  if (std::filesystem::is_directory(dir / "content", ec)) o.content = dir / "content";
  else if (std::filesystem::is_directory(installed / "content", ec)) o.content = installed / "content";
  else o.content = GILDRAKE_CONTENT_DIR;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = server::parse_options(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)),
      default_options());
  if (!options) {
    std::fprintf(stderr, "gildrake-server: %s\n\n%s", options.error().c_str(),
                 server::usage_text().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(server::usage_text().c_str(), stdout);
    return 0;
  }
  if (auto r = common::logging::init(options->log.string()); !r) {
    std::fprintf(stderr, "gildrake-server: cannot open log file %s: %s\n",
                 options->log.string().c_str(), r.error().c_str());
    return 1;
  }

  // Block the stop signals before any thread starts, so only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto server = server::Server::start(*options);
  if (!server) {
    common::logging::error("server::main", "Cannot start: {}", server.error());
    std::fprintf(stderr, "gildrake-server: %s\n", server.error().c_str());
    return 1;
  }
  std::printf("gildrake-server listening on %s:%u\n", options->bind.c_str(),
              static_cast<unsigned>((*server)->port()));
  std::fflush(stdout);

  int received = 0;
  sigwait(&stop_signals, &received);
  common::logging::info("server::main", "Signal {} received, stopping", received);
  (*server)->stop();
  return 0;
}
