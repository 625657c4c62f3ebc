// rlgl.h — the low-level batch and matrix calls of raylib's rlgl that Gildrake uses: flushing the
// 2D batch, the scissor test and the model-view matrix stack. Names and values follow raylib 5.x.
#ifndef RLGL_H
#define RLGL_H

#define RLGL_VERSION "4.5"

// Values of rlGetVersion().
#define RL_OPENGL_11 1
#define RL_OPENGL_21 2
#define RL_OPENGL_33 3
#define RL_OPENGL_43 4
#define RL_OPENGL_ES_20 5
#define RL_OPENGL_ES_30 6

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

#ifdef __cplusplus
}
#endif

#endif  // RLGL_H
