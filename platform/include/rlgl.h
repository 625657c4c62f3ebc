// rlgl.h — the low-level batch and matrix calls of raylib's rlgl that Gildrake uses: flushing the
// 2D batch, the scissor test, the model-view matrix stack and bare textures and framebuffers.
// Names and values follow raylib 5.x.
#ifndef RLGL_H
#define RLGL_H

#include <stdbool.h>

#define RLGL_VERSION "4.5"

// Values of rlGetVersion().
#define RL_OPENGL_11 1
#define RL_OPENGL_21 2
#define RL_OPENGL_33 3
#define RL_OPENGL_43 4
#define RL_OPENGL_ES_20 5
#define RL_OPENGL_ES_30 6

// Framebuffer attachment points and kinds (rlFramebufferAttach).
#define RL_ATTACHMENT_COLOR_CHANNEL0 0
#define RL_ATTACHMENT_DEPTH 100
#define RL_ATTACHMENT_TEXTURE2D 100
#define RL_ATTACHMENT_RENDERBUFFER 200

#ifdef __cplusplus
extern "C" {
#endif

void rlDrawRenderBatchActive(void);  // Draws everything batched so far
void rlEnableScissorTest(void);
void rlDisableScissorTest(void);
void rlScissor(int x, int y, int width, int height);  // GL coordinates: y from the bottom

void rlPushMatrix(void);
void rlPopMatrix(void);
void rlLoadIdentity(void);
void rlTranslatef(float x, float y, float z);
void rlRotatef(float angle, float x, float y, float z);  // Degrees
void rlScalef(float x, float y, float z);

void rlSetBlendMode(int mode);
int rlGetVersion(void);
unsigned int rlGetTextureIdDefault(void);
unsigned int rlGetShaderIdDefault(void);

// A texture with storage for `mipmapCount` levels; `data` holds them in order, or is NULL to leave
// them undefined. 0 on failure.
unsigned int rlLoadTexture(const void *data, int width, int height, int format, int mipmapCount);
// An empty framebuffer object, to be given attachments and checked with rlFramebufferComplete.
unsigned int rlLoadFramebuffer(void);
void rlFramebufferAttach(unsigned int fboId, unsigned int texId, int attachType, int texType, int mipLevel);
bool rlFramebufferComplete(unsigned int id);

#ifdef __cplusplus
}
#endif

#endif  // RLGL_H
