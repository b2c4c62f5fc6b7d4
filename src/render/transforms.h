// The current world, view and projection transforms, the light's matrices and the transform modes.
#pragma once

#include "platform/gpu/types.h"

extern gpu::Mat4 g_world;
extern gpu::Mat4 g_view;
extern gpu::Mat4 g_projection;
extern const gpu::Mat4 UnitViewMatrix;  // identity with a z translation of +1
extern const gpu::Mat4 IdentityMatrix;
// The light's view and world matrices of the light-view commands; project shaders read them as "mL"
// and "mWLP".
extern gpu::Mat4 g_lightView;
extern gpu::Mat4 g_lightWorld;
// The light matrix the light-capture command stores (view x world) and the shadow filter reads.
extern gpu::Mat4 LightMatrix;
extern float g_projectionZoom;
// What the view and world applies set on the device: the current matrix (g_view or g_world) or the
// unit view.
enum MatrixChoice : int { kCurrentMatrix = 0, kUnitViewMatrix = 1 };
// Projections: the screen's aspect, or square.
enum ProjectionMode : int { kProjectionScreen = 0, kProjectionSquare = 1 };
void ApplyViewTransform(int mode);   // a MatrixChoice
void ApplyWorldTransform(int mode);  // a MatrixChoice
void SetProjectionMode(int mode);    // a ProjectionMode
