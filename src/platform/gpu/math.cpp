#include "platform/gpu/math.h"

namespace gpu {

Mat4 MatIdentity() {
    Mat4 m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.f;
    return m;
}

Mat4 MatTranslation(float x, float y, float z) {
    Mat4 m = MatIdentity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

Mat4 MatMultiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.f;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

}  // namespace gpu
