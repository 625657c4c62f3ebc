// The interface sounds, each a short recipe for the synthesiser.
#pragma once

#include <string>
#include <vector>

#include "synth.hpp"

namespace assetgen {

struct NamedTrack {
  std::string name;
  Track track;
};

// Every sound the screens play, by name.
std::vector<NamedTrack> make_sounds();

}  // namespace assetgen
