// The textures the program carries itself (cursor, GUI sheet, rarity icons), as PNG bytes drawn
// and encoded at build time. The Renderer uploads them at start-up and after every bundle load.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "raylib.h"

namespace client::builtin_textures {

struct BuiltinTexture {
  std::string_view name;
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> png;
};

// All six, in the order they are registered.
std::span<const BuiltinTexture> all();

// Decodes one to RGBA8 followed by its whole mipmap chain (each level a 2 x 2 box filter of the
// one before), ready for LoadTextureFromImage; data is null when the PNG does not decode.
// Software GL compiles a blit pipeline the first time it generates mipmaps itself, which would
// hold back the first frame by about half a second for six small images.
Image decode_with_mipmaps(const BuiltinTexture& texture);

}  // namespace client::builtin_textures
