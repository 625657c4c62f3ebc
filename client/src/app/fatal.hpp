// Ending the program on a programming or resource error: the message is logged at error level,
// printed, and the process exits at once (other threads may still run, so no static clean-up).
#pragma once

#include <string_view>

namespace client {

[[noreturn]] void fatal_exit(std::string_view target, std::string_view message, int status = 1);

// Ends the program without clean-up after flushing output; used when the frame loop ends, since
// the detached connection thread may still be running.
[[noreturn]] void quick_exit_now(int status);

}  // namespace client
