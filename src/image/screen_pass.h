// The full-screen pass machinery shared by the image operators: the pass quad over the current viewport,
// the mask passes and the small steps every pass operator takes.
//
// A pass operator binds its source textures (stage 0 set directly to screen copy #0 when it works on the
// current target), sets its constants one per pixel register, then RunPass (or RunPassBlend) with its
// pixel shader. The quad's draw grabs the target into screen copy #0 first, so consecutive passes, and
// the several draws of one operator, each read the picture the draw before left.
#pragma once

#include "platform/gpu/types.h"

// Grabs the current target into screen copy #0 and draws the pass quad opaquely (blend preset 0) with the
// shaders and textures the caller bound; texture pair 0 is moved by 0.5/W, 0.5/H of g_viewport.
void DrawScreenQuad();
// The same with 0.75/W, 0.75/H, drawn under the caller's blend preset.
void DrawScreenQuadBlend();
// One pass writing black (respectively white) with the alpha of whatever texture stage 0 holds.
void DrawMaskBlack();
void DrawMaskWhite();

// Sets pixel register `reg` to (value, 0, 0, 0): the shaders read the first component.
void SetPassConstant(int reg, float value);
// Makes stage 0 read screen copy #0 directly (the bind lock does not apply).
void BindScreenCopySource();
// PassThroughVS and the pixel shader, DrawScreenQuad (respectively DrawScreenQuadBlend), then both
// shaders unset.
void RunPass(gpu::ShaderId pixelShader);
void RunPassBlend(gpu::ShaderId pixelShader);
// Alpha passes write alpha whatever the colour-write mode: RGBA for the draw when alpha writes are off,
// then RGB again.
void RunAlphaPass(gpu::ShaderId pixelShader);
