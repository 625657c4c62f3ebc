// GPU textures and render textures: upload from images, filters, wrapping, mipmaps, read-back,
// and the DrawTexture family with raylib's source/destination/origin/rotation rules.
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "gfx_internal.hpp"
#include "rlgl.h"

namespace {

using gildrake::gfx::put;

// Pairs a pixel format with the GL description needed to upload it and to read it back: internal
// is the sized storage format, format and type describe the client-side layout, and
// bytes_per_pixel is used to step through packed mip levels and to size read-back buffers.
struct GlFormat {
  GLint internal;
  GLenum format;
  GLenum type;
  int bytes_per_pixel;
  bool gray;        // red replicated to rgb
  bool gray_alpha;  // red to rgb, green to alpha
};

bool gl_format_of(int pixel_format, GlFormat &out) {
  switch (pixel_format) {
    // Only the seven uncompressed formats are mapped; any other value returns false and leaves out
    // unchanged, so every caller must check the result before using out.
    case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, true, false}; return true;
    case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA: out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, true}; return true;
    case PIXELFORMAT_UNCOMPRESSED_R5G6B5: out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false, false}; return true;
    case PIXELFORMAT_UNCOMPRESSED_R8G8B8: out = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, false, false}; return true;
    case PIXELFORMAT_UNCOMPRESSED_R5G5B5A1: out = {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2, false, false}; return true;
    case PIXELFORMAT_UNCOMPRESSED_R4G4B4A4: out = {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, false, false}; return true;
    case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8: out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, false}; return true;
    default: return false;
  }
}

// Used only to put a readable format name into the load log; unmapped values print UNKNOWN.
const char *format_name(int pixel_format) {
  switch (pixel_format) {
    case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: return "GRAYSCALE";
    case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA: return "GRAY_ALPHA";
    case PIXELFORMAT_UNCOMPRESSED_R5G6B5: return "R5G6B5";
    case PIXELFORMAT_UNCOMPRESSED_R8G8B8: return "R8G8B8";
    case PIXELFORMAT_UNCOMPRESSED_R5G5B5A1: return "R5G5B5A1";
    case PIXELFORMAT_UNCOMPRESSED_R4G4B4A4: return "R4G4B4A4";
    case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8: return "R8G8B8A8";
    default: return "UNKNOWN";
  }
}

// Acts on whichever texture is currently bound to GL_TEXTURE_2D, so callers bind first. Grayscale
// shows red in all three colour channels with opaque alpha. Gray-alpha also takes alpha from the
// green channel. Other formats keep the default swizzle.
void apply_swizzle(const GlFormat &f) {
  if (f.gray) {
    const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  } else if (f.gray_alpha) {
    const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  }
}

// Textures stored as one coverage channel but presented as white with alpha (font atlases).
std::unordered_set<unsigned> g_alpha_only;

// Queried on each call rather than cached; callers compare both width and height against it.
int max_texture_size() {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size;
}

// Binds the texture and sets pack alignment 1 so rows come back tightly packed whatever the width.
// Alpha-only textures are rebuilt as gray-alpha with white gray and the stored coverage as alpha.
// For example, coverage 128 becomes the pair 255, 128.
Image read_texture(unsigned id, int width, int height, int format) {
  Image image{nullptr, 0, 0, 0, 0};
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (g_alpha_only.contains(id)) {
    auto *coverage = static_cast<unsigned char *>(std::malloc(pixels));
    auto *out = static_cast<unsigned char *>(std::malloc(pixels * 2));
    if (coverage == nullptr || out == nullptr) {
      std::free(coverage);
      std::free(out);
      return image;
    }
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
    for (std::size_t i = 0; i < pixels; ++i) {
      out[i * 2] = 255;
      out[i * 2 + 1] = coverage[i];
    }
    std::free(coverage);
    return Image{out, width, height, 1, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA};
  }
  GlFormat f{};
  // Only byte-typed mapped formats are read back as stored. Packed 16-bit formats and unknown
  // formats fall back to RGBA8. For example, a 10x10 R5G6B5 texture yields a 400-byte buffer, and
  // the returned Image reports R8G8B8A8.
  const bool byte_format = gl_format_of(format, f) && f.type == GL_UNSIGNED_BYTE;
  if (!byte_format) {
    // Packed 16-bit formats come back as RGBA8.
    f = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, false};
    format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
  }
  void *data = std::malloc(pixels * static_cast<std::size_t>(f.bytes_per_pixel));
  // Returns the empty Image (null data, zero size) on allocation failure, the same shape as the
  // other early exits.
  if (data == nullptr) return image;
  glGetTexImage(GL_TEXTURE_2D, 0, f.format, f.type, data);
  return Image{data, width, height, 1, format};
}

}  // namespace

namespace gildrake::gfx {

// Textures in this set are read back by read_texture as white plus alpha; UnloadTexture removes
// the id so a later texture that reuses the same GL name is not treated as alpha-only.
void register_alpha_only(unsigned texture) { g_alpha_only.insert(texture); }

}  // namespace gildrake::gfx

using namespace gildrake::gfx;

extern "C" {

// Checks run in order: image data and size, an open window, a mapped format, then the GL size
// limit. Each failure logs a warning and returns the all-zero texture, which IsTextureReady
// rejects.
Texture2D LoadTextureFromImage(Image image) {
  Texture2D texture{0, 0, 0, 0, 0};
  if (image.data == nullptr || image.width <= 0 || image.height <= 0) {
    TraceLog(LOG_WARNING, "IMAGE: Data is not valid to load texture");
    return texture;
  }
  if (!batch_ready()) {
    TraceLog(LOG_WARNING, "TEXTURE: Failed to load texture, no window is open");
    return texture;
  }
  GlFormat f{};
  if (!gl_format_of(image.format, f)) {
    TraceLog(LOG_WARNING, "TEXTURE: Current format not supported (%i)", image.format);
    return texture;
  }
  const int limit = max_texture_size();
  if (image.width > limit || image.height > limit) {
    TraceLog(LOG_WARNING, "TEXTURE: Image size %ix%i exceeds the maximum texture size %i", image.width,
             image.height, limit);
    return texture;
  }
  // A mipmap count of zero or less is treated as a single level.
  const int mipmaps = image.mipmaps > 0 ? image.mipmaps : 1;
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const auto *data = static_cast<const unsigned char *>(image.data);
  int w = image.width;
  int h = image.height;
  // Mip levels are expected packed back to back in image.data, each half the size of the last and
  // never below 1. A 64x32 RGBA8 image steps 8192 bytes to a 32x16 level, then 2048 bytes to 16x8.
  // A 1x4 image goes 1x4, 1x2, 1x1.
  for (int level = 0; level < mipmaps; ++level) {
    glTexImage2D(GL_TEXTURE_2D, level, f.internal, w, h, 0, f.format, f.type, data);
    data += static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(f.bytes_per_pixel);
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  apply_swizzle(f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Capping the max level at the supplied count keeps a partial mip chain complete, so sampling
  // does not fail for want of levels that were never uploaded.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipmaps - 1);
  // Mipmapped uploads default to trilinear filtering; single-level ones default to nearest.
  // SetTextureFilter can change this later.
  if (mipmaps > 1) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
  texture = Texture2D{id, image.width, image.height, mipmaps, image.format};
  TraceLog(LOG_INFO, "TEXTURE: [ID %i] Texture loaded successfully (%ix%i | %s | %i mipmaps)", id, image.width,
           image.height, format_name(image.format), mipmaps);
  return texture;
}

bool IsTextureReady(Texture2D texture) {
  // Only checks the stored fields; it does not ask GL whether the id still names a live texture.
  return texture.id > 0 && texture.width > 0 && texture.height > 0 && texture.format > 0 && texture.mipmaps > 0;
}

void UnloadTexture(Texture2D texture) {
  if (texture.id == 0 || !batch_ready()) return;
  flush();  // pending quads may still sample it
  GLuint id = texture.id;
  glDeleteTextures(1, &id);
  // Drops the id from the batch's own records and from the alpha-only set after the GL delete, so
  // neither refers to a name GL may hand out again.
  forget_texture(texture.id);
  g_alpha_only.erase(texture.id);
  TraceLog(LOG_INFO, "TEXTURE: [ID %i] Unloaded texture data from VRAM (GPU)", texture.id);
}

// Replaces the whole of level 0 with pixels, which must be tightly packed in texture.format at
// texture.width by texture.height. It returns silently on a zero id, null pixels, no window or an
// unmapped format. The flush makes sure quads already queued are drawn with the old contents.
void UpdateTexture(Texture2D texture, const void *pixels) {
  GlFormat f{};
  if (texture.id == 0 || pixels == nullptr || !batch_ready() || !gl_format_of(texture.format, f)) return;
  flush();
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.width, texture.height, f.format, f.type, pixels);
}

// Builds a framebuffer with an RGBA8 colour texture and a 24-bit depth renderbuffer. It saves and
// restores the caller's framebuffer binding around the work. On an incomplete status all three GL
// objects are deleted and the zeroed target is returned.
RenderTexture2D LoadRenderTexture(int width, int height) {
  RenderTexture2D target{};
  if (!batch_ready() || width <= 0 || height <= 0) {
    TraceLog(LOG_WARNING, "FBO: Failed to create framebuffer object (%ix%i)", width, height);
    return target;
  }
  const int limit = max_texture_size();
  if (width > limit || height > limit) {
    TraceLog(LOG_WARNING, "FBO: Size %ix%i exceeds the maximum texture size %i", width, height, limit);
    return target;
  }
  flush();
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);

  GLuint fbo = 0;
  GLuint color = 0;
  GLuint depth = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGenTextures(1, &color);
  glBindTexture(GL_TEXTURE_2D, color);
  // Null data allocates the colour storage without uploading anything; its contents stay undefined
  // until drawn into.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    TraceLog(LOG_WARNING, "FBO: [ID %i] Framebuffer object is not complete (0x%x)", fbo, status);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    glDeleteRenderbuffers(1, &depth);
    return target;
  }
  TraceLog(LOG_INFO, "FBO: [ID %i] Framebuffer object created successfully", fbo);
  target.id = fbo;
  target.texture = Texture2D{color, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  // The depth field carries a renderbuffer name, not a texture name, so UnloadRenderTexture
  // deletes it with glDeleteRenderbuffers.
  target.depth = Texture2D{depth, width, height, 1, 19};
  return target;
}

// Returns 0 for any rejected input, with no log. Unlike LoadTextureFromImage it accepts null data.
// In that case each level's storage is allocated without upload, and the pointer is not advanced.
unsigned int rlLoadTexture(const void *data, int width, int height, int format, int mipmapCount) {
  GlFormat f{};
  if (!batch_ready() || width <= 0 || height <= 0 || mipmapCount < 1 || !gl_format_of(format, f)) return 0;
  const int limit = max_texture_size();
  if (width > limit || height > limit) return 0;
  flush();
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Set before the first level arrives, so the driver sizes the storage for every level at once
  // instead of reallocating and copying when the later levels or mipmaps come.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipmapCount - 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mipmapCount > 1 ? GL_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const auto *level_data = static_cast<const unsigned char *>(data);
  int w = width;
  int h = height;
  for (int level = 0; level < mipmapCount; ++level) {
    glTexImage2D(GL_TEXTURE_2D, level, f.internal, w, h, 0, f.format, f.type, level_data);
    if (level_data != nullptr) {
      level_data += static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(f.bytes_per_pixel);
    }
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  apply_swizzle(f);
  return id;
}

// Only creates an empty framebuffer name; attachments come from rlFramebufferAttach and
// completeness from rlFramebufferComplete.
unsigned int rlLoadFramebuffer(void) {
  if (!batch_ready()) return 0;
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  return fbo;
}

void rlFramebufferAttach(unsigned int fboId, unsigned int texId, int attachType, int texType, int mipLevel) {
  if (!batch_ready() || fboId == 0) return;
  flush();
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, fboId);
  // A depth attach type selects the depth point; any other value selects colour attachment N, with
  // negative values clamped to attachment 0.
  const GLenum point = attachType == RL_ATTACHMENT_DEPTH
                           ? GL_DEPTH_ATTACHMENT
                           : static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + (attachType > 0 ? attachType : 0));
  // A renderbuffer type attaches texId as a renderbuffer; every other type is treated as a 2D
  // texture at mipLevel.
  if (texType == RL_ATTACHMENT_RENDERBUFFER) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, texId);
  } else {
    glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, texId, mipLevel);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

// Binds the framebuffer only long enough to query its status, then restores the previous binding.
bool rlFramebufferComplete(unsigned int id) {
  if (!batch_ready() || id == 0) return false;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, id);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return status == GL_FRAMEBUFFER_COMPLETE;
}

bool IsRenderTextureReady(RenderTexture2D target) {
  // Also requires a nonzero depth renderbuffer, so a target without depth counts as not ready.
  return target.id > 0 && IsTextureReady(target.texture) && target.depth.id > 0;
}

// UnloadTexture handles the colour texture, including its batch and alpha-only records; the depth
// renderbuffer and framebuffer are deleted here.
void UnloadRenderTexture(RenderTexture2D target) {
  if (target.id == 0 || !batch_ready()) return;
  flush();
  UnloadTexture(target.texture);
  GLuint depth = target.depth.id;
  if (depth != 0) glDeleteRenderbuffers(1, &depth);
  GLuint fbo = target.id;
  glDeleteFramebuffers(1, &fbo);
  TraceLog(LOG_INFO, "FBO: [ID %i] Unloaded framebuffer object successfully", target.id);
}

void BeginTextureMode(RenderTexture2D target) {
  if (!batch_ready() || target.id == 0) return;
  // Hands the framebuffer id and the colour texture's size to set_target; EndTextureMode returns
  // to framebuffer 0 at the current render size.
  set_target(target.id, target.texture.width, target.texture.height);
}

void EndTextureMode(void) {
  if (!batch_ready()) return;
  set_target(0, render_width(), render_height());
}

// Returns the empty Image for a zero id or no window; otherwise read_texture's format rules apply.
Image LoadImageFromTexture(Texture2D texture) {
  if (texture.id == 0 || !batch_ready()) return Image{nullptr, 0, 0, 0, 0};
  flush();  // a render texture may still have quads pending
  return read_texture(texture.id, texture.width, texture.height, texture.format);
}

// Reads the default framebuffer as RGBA8, temporarily binding it for reading and then restoring
// the caller's read binding.
Image LoadImageFromScreen(void) {
  Image image{nullptr, 0, 0, 0, 0};
  if (!batch_ready()) return image;
  flush();
  const int width = render_width();
  const int height = render_height();
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  auto *pixels = static_cast<unsigned char *>(std::malloc(row * static_cast<std::size_t>(height)));
  auto *flipped = static_cast<unsigned char *>(std::malloc(row * static_cast<std::size_t>(height)));
  if (pixels == nullptr || flipped == nullptr) {
    std::free(pixels);
    std::free(flipped);
    return image;
  }
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  // GL rows start at the bottom; images start at the top. The screen has no transparency.
  for (int y = 0; y < height; ++y) {
    unsigned char *dst = flipped + row * static_cast<std::size_t>(y);
    std::memcpy(dst, pixels + row * static_cast<std::size_t>(height - 1 - y), row);
    for (std::size_t x = 3; x < row; x += 4) dst[x] = 255;
  }
  std::free(pixels);
  return Image{flipped, width, height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
}

// Asks GL to build the full chain from level 0 and records the level count in the caller's
// texture, which is why it takes a pointer.
void GenTextureMipmaps(Texture2D *texture) {
  if (texture == nullptr || texture->id == 0 || !batch_ready()) return;
  flush();
  glBindTexture(GL_TEXTURE_2D, texture->id);
  const int largest = texture->width > texture->height ? texture->width : texture->height;
  // Levels are 1 plus floor(log2) of the larger side. For 256x100 that is 1 + 8 = 9. For 300x10 it
  // is 1 + floor(8.23) = 9.
  const int levels = 1 + static_cast<int>(std::floor(std::log2(static_cast<double>(largest > 0 ? largest : 1))));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  glGenerateMipmap(GL_TEXTURE_2D);
  texture->mipmaps = levels;
  TraceLog(LOG_INFO, "TEXTURE: [ID %i] Mipmaps generated automatically, total: %i", texture->id, levels);
}

// The minifying filter uses mip levels only when texture.mipmaps is above 1. Any filter value
// other than point or bilinear goes through the trilinear branch.
void SetTextureFilter(Texture2D texture, int filter) {
  if (texture.id == 0 || !batch_ready()) return;
  flush();
  glBindTexture(GL_TEXTURE_2D, texture.id);
  GLint min_filter = GL_NEAREST;
  GLint mag_filter = GL_NEAREST;
  switch (filter) {
    case TEXTURE_FILTER_POINT:
      min_filter = texture.mipmaps > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
      break;
    case TEXTURE_FILTER_BILINEAR:
      min_filter = texture.mipmaps > 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
      mag_filter = GL_LINEAR;
      break;
    default:  // trilinear and anisotropic
      if (texture.mipmaps > 1) {
        min_filter = GL_LINEAR_MIPMAP_LINEAR;
      } else {
        TraceLog(LOG_WARNING, "TEXTURE: [ID %i] No mipmaps available for TRILINEAR texture filtering", texture.id);
        min_filter = GL_LINEAR;
      }
      mag_filter = GL_LINEAR;
      break;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
  // Anisotropy is requested only when the extension is present. 4X asks for 4, 8X for 8, and any
  // higher value for 16, all clamped to the driver's maximum. For example, 16 against a maximum of
  // 8 sets 8.
  if (filter >= TEXTURE_FILTER_ANISOTROPIC_4X && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) {
    const float wanted = filter == TEXTURE_FILTER_ANISOTROPIC_4X ? 4.0f : filter == TEXTURE_FILTER_ANISOTROPIC_8X ? 8.0f : 16.0f;
    GLfloat maximum = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, wanted < maximum ? wanted : maximum);
  }
}

// The same mode is applied to both axes. Repeat and any unknown value use GL_REPEAT. Mirror-clamp
// falls back to mirrored repeat when the extension is absent.
void SetTextureWrap(Texture2D texture, int wrap) {
  if (texture.id == 0 || !batch_ready()) return;
  flush();
  GLint mode = GL_REPEAT;
  switch (wrap) {
    case TEXTURE_WRAP_CLAMP: mode = GL_CLAMP_TO_EDGE; break;
    case TEXTURE_WRAP_MIRROR_REPEAT: mode = GL_MIRRORED_REPEAT; break;
    case TEXTURE_WRAP_MIRROR_CLAMP:
      mode = epoxy_has_gl_extension("GL_EXT_texture_mirror_clamp") ? GL_MIRROR_CLAMP_EXT : GL_MIRRORED_REPEAT;
      break;
    default: break;
  }
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
}

void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint) {
  if (texture.id == 0) return;
  const float width = static_cast<float>(texture.width);
  const float height = static_cast<float>(texture.height);
  bool flip_x = false;
  // A negative source width mirrors horizontally: the width is made positive and the u coordinates
  // are swapped below.
  if (source.width < 0.0f) {
    flip_x = true;
    source.width *= -1.0f;
  }
  // A negative height mirrors vertically without changing its sign. For a source of y 0 and height
  // -16, y becomes 16. Then v_top is 16/height and v_bottom is 0, so the quad's top samples the
  // lower row.
  if (source.height < 0.0f) source.y -= source.height;

  Vector2 tl, tr, bl, br;
  // Without rotation, origin simply shifts the rectangle up and left so that dest.x, dest.y marks
  // where the origin point lands.
  if (rotation == 0.0f) {
    const float x = dest.x - origin.x;
    const float y = dest.y - origin.y;
    tl = {x, y};
    tr = {x + dest.width, y};
    bl = {x, y + dest.height};
    br = {x + dest.width, y + dest.height};
  } else {
    const float s = std::sin(rotation * DEG2RAD);
    const float c = std::cos(rotation * DEG2RAD);
    const float dx = -origin.x;
    const float dy = -origin.y;
    tl = {dest.x + dx * c - dy * s, dest.y + dx * s + dy * c};
    tr = {dest.x + (dx + dest.width) * c - dy * s, dest.y + (dx + dest.width) * s + dy * c};
    bl = {dest.x + dx * c - (dy + dest.height) * s, dest.y + dx * s + (dy + dest.height) * c};
    br = {dest.x + (dx + dest.width) * c - (dy + dest.height) * s,
          dest.y + (dx + dest.width) * s + (dy + dest.height) * c};
  }
  // Texel coordinates are divided by the texture size to give normalised UVs; sources that reach
  // outside the texture depend on the wrap mode.
  const float u_left = (flip_x ? source.x + source.width : source.x) / width;
  const float u_right = (flip_x ? source.x : source.x + source.width) / width;
  const float v_top = source.y / height;
  const float v_bottom = (source.y + source.height) / height;

  // Two triangles, tl-bl-br and tl-br-tr, fill the quad; the six vertices reserved here are
  // written in exactly that order.
  Vertex *out = batch_reserve(6, texture.id);
  put(out, tl.x, tl.y, u_left, v_top, tint);
  put(out, bl.x, bl.y, u_left, v_bottom, tint);
  put(out, br.x, br.y, u_right, v_bottom, tint);
  put(out, tl.x, tl.y, u_left, v_top, tint);
  put(out, br.x, br.y, u_right, v_bottom, tint);
  put(out, tr.x, tr.y, u_right, v_top, tint);
}

// Draws the whole texture scaled uniformly, rotating about its top-left corner because the origin
// is zero.
void DrawTextureEx(Texture2D texture, Vector2 position, float rotation, float scale, Color tint) {
  const float w = static_cast<float>(texture.width);
  const float h = static_cast<float>(texture.height);
  DrawTexturePro(texture, Rectangle{0.0f, 0.0f, w, h}, Rectangle{position.x, position.y, w * scale, h * scale},
                 Vector2{0.0f, 0.0f}, rotation, tint);
}

void DrawTexture(Texture2D texture, int posX, int posY, Color tint) {
  DrawTextureEx(texture, Vector2{static_cast<float>(posX), static_cast<float>(posY)}, 0.0f, 1.0f, tint);
}

void DrawTextureV(Texture2D texture, Vector2 position, Color tint) { DrawTextureEx(texture, position, 0.0f, 1.0f, tint); }

// The destination size uses the absolute source size, so a negative source width or height only
// mirrors the image. For example, a source width of -32 draws 32 pixels wide, flipped.
void DrawTextureRec(Texture2D texture, Rectangle source, Vector2 position, Color tint) {
  DrawTexturePro(texture, source, Rectangle{position.x, position.y, std::fabs(source.width), std::fabs(source.height)},
                 Vector2{0.0f, 0.0f}, 0.0f, tint);
}

}  // extern "C"
