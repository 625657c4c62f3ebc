// Compiles the stb_truetype and stb_rect_pack implementations once for the font loader.
// Third-party code: built without our warning flags (see platform/CMakeLists.txt).
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
