// Item pictures (128 x 128): a drawing per known item id over a soft glow in the colour of the
// item's tier, a seeded gem for ids the drawings do not know, and the "unknown item" pouch.
#pragma once

#include <string_view>

#include "canvas.hpp"

namespace assetgen {

inline constexpr int kItemPictureSize = 128;

Canvas paint_item_picture(std::string_view id, int tier);
Canvas paint_unknown_item();

}  // namespace assetgen
