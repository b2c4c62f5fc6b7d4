// The work state of the re-shaping modifiers, the tree, the mosaic and unwelding.
#pragma once

#include <cstdint>

#include "render/scratch_mesh.h"

// The copy of the grid taken before a pass; holds nothing between commands that anyone relies on.
extern EngineVertex g_vertexWorkBuffer[kScratchVertices];
// The tree's counters of the vertices and indices written so far, and its level fraction.
extern std::int32_t g_treeVertexCount, g_treeIndexCount;
extern double g_treeLevel;
