// Creates the client's long-lived services and registers them in start-up order:
// the NetworkManager, then the seven scenes. The App is built afterwards and registers itself.
#pragma once

#include <memory>

#include "concurrent_container.hpp"
#include "network/network.hpp"

namespace client {

std::shared_ptr<network::NetworkManager> register_services(
    const std::shared_ptr<common::AppContext>& context, network::NetworkTimings timings = {});

}  // namespace client
