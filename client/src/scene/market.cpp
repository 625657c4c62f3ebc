// The market screen: search, buy and sell.
#include "scene/market.hpp"

#include "app/app.hpp"

namespace client::scene::market {

MarketScene::MarketScene(std::shared_ptr<common::AppContext> context) : context_(std::move(context)) {}

void MarketScene::update(float) {}

void MarketScene::draw() {}

bool MarketScene::is_active(const app::State& state) const { return state.tag == app::StateTag::Market; }

}  // namespace client::scene::market
