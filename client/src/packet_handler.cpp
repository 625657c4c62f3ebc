// Packet dispatch. Connection set-up, login and the catalogues are handled here; every other
// packet goes through forward_to_scenes, the one place where match, inventory and market
// handling joins in.
#include "packet_handler.hpp"

#include <algorithm>
#include <chrono>

#include "app.hpp"
#include "asset_cache.hpp"
#include "lib.hpp"
#include "network.hpp"
#include "word_case.hpp"

namespace client::app {

namespace {

namespace p = common::protocol;
using P = p::Packet;

std::int64_t unix_millis_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void on_init_response(App& app, const common::InitResponseMessage& message) {
  if (message.assets) {
    common::logging::debug(kTarget, "Server assets crc {}", message.assets_crc);
    auto dir = executable_dir();
    if (!dir) {
      common::logging::error(kTarget, "Unable to save local assets: {}", dir.error());
    } else {
      // A failed store is logged by store_assets; the previous cache (if any) stays whole.
      (void)store_assets(*dir, *message.assets, message.assets_crc);
    }
  }
  app.change_state([](AppState& s) {
    s.loaded.insert(LoadedPart::Init);
    s.assets_pending = true;
  });
}

void on_handshake_response(App& app, const common::Id& pid, const std::string& key) {
  app.context()->services->service<network::NetworkManager>()->send(
      P{P::RequestOnlineCount{}});
  app.change_state([&](AppState& s) { s.player_id = pid; });
  app.set_login_and_save(pid.value, key);
}

void on_server_settings(App& app, const common::ServerSettingsMessage& settings) {
  app.is_admin.store(settings.is_admin);
  std::vector<common::Card> cards = settings.cards;
  // Stable, so of two cards with one id the later in the list wins.
  std::stable_sort(cards.begin(), cards.end(),
                   [](const common::Card& a, const common::Card& b) { return a.id < b.id; });
  for (const common::Card& card : cards) {
    common::logging::debug(kTarget, "Got {}", card.id.value);
    app.put_card(card);
  }
  for (const common::Item& item : settings.items) {
    ItemRecord record;
    record.item = item;
    record.picture = "item_" + common::to_snake_case(item.ty.value);
    record.description = common::to_title_case(item.ty.value);
    record.count = 0;
    app.put_item(item.ty.value, std::move(record));
  }
  app.change_state([](AppState& s) { s.loaded.insert(LoadedPart::ServerAssets); });
}

// Packets this module does not handle: match, inventory, profile, market and upgrade packets
// join here.
void forward_to_scenes(App&, const P&) {}

}  // namespace

void handle_packet(App& app, const P& packet) {
  std::visit(
      [&](const auto& variant) {
        using V = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<V, P::Pong>) {
          app.context()->services->service<network::NetworkManager>()->set_ping(
              unix_millis_now() - variant.value);
        } else if constexpr (std::is_same_v<V, P::InitResponse>) {
          on_init_response(app, variant.value);
        } else if constexpr (std::is_same_v<V, P::HandshakeAuthRequired>) {
          app.set_state(State::of(StateTag::AuthRequired));
        } else if constexpr (std::is_same_v<V, P::HandshakeRequestError>) {
          app.change_state([&](AppState& s) { s.auth_error = variant.value; });
        } else if constexpr (std::is_same_v<V, P::HandshakeResponse>) {
          on_handshake_response(app, variant.id, variant.key);
        } else if constexpr (std::is_same_v<V, P::ServerSettings>) {
          on_server_settings(app, variant.value);
        } else {
          forward_to_scenes(app, packet);
        }
      },
      packet.v);
}

}  // namespace client::app
