// Ogg Vorbis encoding of a mono track, through libvorbisenc, into memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "expected.hpp"
#include "synth.hpp"

namespace assetgen {

// The stream serial number is fixed, so equal tracks give equal bytes.
common::expected<std::vector<std::uint8_t>, std::string> encode_ogg(const Track& track);

}  // namespace assetgen
