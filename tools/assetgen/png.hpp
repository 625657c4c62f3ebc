// PNG encoding of a canvas (8-bit RGBA), through libspng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.hpp"
#include "expected.hpp"

namespace assetgen {

common::expected<std::vector<std::uint8_t>, std::string> encode_png(const Canvas& canvas);

}  // namespace assetgen
