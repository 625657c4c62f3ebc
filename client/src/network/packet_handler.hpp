// The single entry point of every packet received from the server. Runs on the connection
// thread, once per decoded packet in arrival order; it changes the App's state through its
// locked operations and queues work that needs the main thread.
#pragma once

#include "protocol/mod.hpp"

namespace client::app {

class App;

void handle_packet(App& app, const common::protocol::Packet& packet);

}  // namespace client::app
