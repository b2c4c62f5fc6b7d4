// Matrix helpers in Direct3D's extension-library conventions: row vectors, p' = p * M.
#pragma once

#include "platform/gpu/types.h"

namespace gpu {

Mat4 MatIdentity();
Mat4 MatTranslation(float x, float y, float z);
Mat4 MatMultiply(const Mat4& a, const Mat4& b);  // a * b: a's transform first

}  // namespace gpu
