// The card-face warm-up does not depend on whether the bundle or the catalogue reaches the client
// first: a catalogue that comes after the bundle was loaded is warmed on the next frame, and only
// faces not yet painted are painted; a catalogue is not warmed while a new bundle waits to load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.hpp"
#include "game/client_card.hpp"
#include "frame_harness.hpp"
#include "network/packet_handler.hpp"

namespace catalogue_warmup_test {

using client::app::LoadedPart;
using client::app::State;
using client::app::StateTag;
using P = common::protocol::Packet;

constexpr std::uint64_t kFaceBytes = 401408;

class CatalogueWarmUp : public frame_test::FrameTest {
 protected:
  void send_catalogue(const std::vector<std::string>& ids) {
    add_textures({"border"});
    common::ServerSettingsMessage settings;
    for (const std::string& id : ids) {
      common::Card card;
      card.id = common::Id(id);
      settings.cards.push_back(card);
      add_textures({client::ClientCard(card).texture_key});
    }
    client::app::handle_packet(*app, P{P::ServerSettings{settings}});
  }
};

TEST_F(CatalogueWarmUp, CatalogueAfterTheBundleIsWarmedOnTheNextFrame) {
  app->frame_presented();
  app->change_state([](client::app::AppState& s) {
    s.state = State::of(StateTag::MainLoading);
    s.loaded.insert(LoadedPart::VideoAssets);  // the bundle is loaded, no catalogue yet
  });
  app->update(1.0f / 60.0f);
  EXPECT_EQ(r->card_face_bytes, 0u);

  send_catalogue({"LateAlpha", "LateBeta"});
  app->update(1.0f / 60.0f);
  EXPECT_EQ(r->card_face_bytes, 8 * kFaceBytes);
  for (const char* key : {"_card_late_alpha_Normal", "_card_late_alpha_Legendary", "_card_late_beta_Rare",
                          "_card_late_beta_Epic"}) {
    EXPECT_TRUE(r->card_faces.contains(key)) << key;
  }
  app->update(1.0f / 60.0f);
  EXPECT_EQ(r->card_face_bytes, 8 * kFaceBytes) << "nothing new, nothing painted";

  // A later catalogue with one more card paints only that card's faces.
  send_catalogue({"LateAlpha", "LateBeta", "LateGamma"});
  app->update(1.0f / 60.0f);
  EXPECT_EQ(r->card_face_bytes, 12 * kFaceBytes);
  EXPECT_TRUE(r->card_faces.contains("_card_late_gamma_Epic"));
}

TEST_F(CatalogueWarmUp, NoWarmUpBeforeTheBundle) {
  send_catalogue({"EarlyAlpha"});
  app->update(1.0f / 60.0f);
  EXPECT_EQ(r->card_face_bytes, 0u);
  EXPECT_TRUE(r->card_faces.empty());

  // An older bundle is loaded but a new one waits (no frame presented yet, so it stays waiting):
  // the catalogue waits for it.
  app->change_state([](client::app::AppState& s) {
    s.loaded.insert(LoadedPart::VideoAssets);
    s.assets_pending = true;
  });
  app->update(1.0f / 60.0f);
  EXPECT_TRUE(r->card_faces.empty());
}

}  // namespace catalogue_warmup_test
