// Interface textures the screens ask for by name: coins, medal, menu icons, arrows, cursors,
// the separator bar, the wood background, kind tiles and so on.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "canvas.hpp"

namespace assetgen {

struct NamedCanvas {
  std::string name;
  Canvas canvas;
};

// Every interface texture except the per-kind tiles, item pictures and card pictures.
std::vector<NamedCanvas> paint_interface_textures();

// The tile icon of card kind `kind` (variant index), 64 x 64 on a clear background.
Canvas paint_kind_icon(std::size_t kind);

// A dark wood texture, 128 x 128, that tiles seamlessly in both directions.
Canvas paint_wood_tile();

// The game's own icon for the desktop menu, 256 x 256: a gold coin on a blue shield.
Canvas paint_game_icon();

}  // namespace assetgen
