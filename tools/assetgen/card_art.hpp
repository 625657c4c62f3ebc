// Card pictures: the square painting shown in the middle of a card face.
//
// A picture is seeded by the card's id, so every card gets its own sky, backdrop, hills, sigil
// and motif placement, while its kinds choose the motifs and colours and its tier the pips and
// the metal of the inner frame. Hero cards get a laurel wreath behind their motif.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "canvas.hpp"

namespace assetgen {

struct CardLook {
  std::string id;
  std::vector<std::size_t> kinds;  // kind variant indices, most important first
  int tier = 1;
  bool hero = false;
};

// The face shows the picture in a 240 x 240 square.
inline constexpr int kCardPictureSize = 240;

Canvas paint_card_picture(const CardLook& look);

// The face-down side of every card, 256 x 392.
Canvas paint_card_back();

}  // namespace assetgen
