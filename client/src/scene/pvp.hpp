// The match screen lives in scene/pvp/; this name stays for the code that includes it by the
// screen's name.
#pragma once

#include "scene/pvp/pvp_scene.hpp"
