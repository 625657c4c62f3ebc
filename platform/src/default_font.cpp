// The TrueType face behind GetFontDefault, embedded into the library at build time.
#include "gfx_internal.hpp"
#include "gildrake_platform_stats.h"

#ifdef GILDRAKE_DEFAULT_FONT_PATH
// .incbin places the file's bytes in read-only data between two hidden symbols. The zero byte
// after the end symbol is not counted in the size.
__asm__(
    ".pushsection .rodata\n"
    ".balign 16\n"
    ".global gildrake_default_font_begin\n"
    ".hidden gildrake_default_font_begin\n"
    "gildrake_default_font_begin:\n"
    ".incbin \"" GILDRAKE_DEFAULT_FONT_PATH "\"\n"
    ".global gildrake_default_font_end\n"
    ".hidden gildrake_default_font_end\n"
    "gildrake_default_font_end:\n"
    ".byte 0\n"
    ".popsection\n");

extern "C" const unsigned char gildrake_default_font_begin[];
extern "C" const unsigned char gildrake_default_font_end[];
#endif

namespace gildrake::gfx {

// The size is the distance between the two symbols. Without GILDRAKE_DEFAULT_FONT_PATH it reports
// 0 and returns nullptr.
const unsigned char *default_font_bytes(int *size) {
#ifdef GILDRAKE_DEFAULT_FONT_PATH
  *size = static_cast<int>(gildrake_default_font_end - gildrake_default_font_begin);
  return gildrake_default_font_begin;
#else
  *size = 0;
  return nullptr;
#endif
}

}  // namespace gildrake::gfx

extern "C" const unsigned char *GildrakeDefaultFontData(int *size) {
  // A null size pointer is accepted; the size is then written into this local and discarded.
  int unused = 0;
  return gildrake::gfx::default_font_bytes(size != nullptr ? size : &unused);
}
