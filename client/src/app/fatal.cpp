// Process exits that do not run static destructors under threads that still use them.
#include "app/fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include "lib.hpp"

namespace client {

void fatal_exit(std::string_view target, std::string_view message, int status) {
  common::logging::error(target, "{}", message);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  quick_exit_now(status);
}

void quick_exit_now(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace client
