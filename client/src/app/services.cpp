/*
 * Builds the network manager from the given timings and each scene from the shared context, and
 * registers every one in the context's service registry. The network goes in first, and the same
 * pointer is returned so the caller can use it without a lookup.
 */
#include "app/services.hpp"

#include "scene/auth_scene.hpp"
#include "scene/inventory.hpp"
#include "scene/main_menu.hpp"
#include "scene/market.hpp"
#include "scene/options.hpp"
#include "scene/pvp/pvp_scene.hpp"
#include "scene/wiki.hpp"

namespace client {
namespace {

// Each scene's constructor takes only the shared context.
template <class Scene>
void register_scene(const std::shared_ptr<common::AppContext>& context) {
  context->services->register_service(std::make_shared<Scene>(context));
}

}  // namespace

std::shared_ptr<network::NetworkManager> register_services(
    const std::shared_ptr<common::AppContext>& context, network::NetworkTimings timings) {
  auto network = std::make_shared<network::NetworkManager>(context, timings);
  context->services->register_service(network);
  register_scene<scene::main_menu::MainMenuScene>(context);
  register_scene<scene::market::MarketScene>(context);
  register_scene<scene::options::OptionsScene>(context);
  register_scene<scene::inventory::InventoryScene>(context);
  register_scene<scene::auth_scene::AuthScene>(context);
  register_scene<scene::pvp::PvpScene>(context);
  register_scene<scene::wiki::WikiScene>(context);
  return network;
}

}  // namespace client
