// The GLSL texts of the built-in shaders. Every pixel shader text is put after the shared pixel part of
// builtin_shaders.cpp, which declares the register file c[], the input u, Sat, Frac, Mix, C(n) (the x
// component of register n) and Finish (writes the colour). Every vertex shader text is put after the
// shared vertex part, which declares the vertex register file c[].
#include "render/builtin_shaders.h"

namespace {

// ------------------------------------------------------------------------------------------------------
// Vertex shaders

// Position and texture pair 0 handed through: the pass quad gives its corners in clip space.
const char kPassThroughVS[] = R"(
layout(location = 0) in vec4 inPosition;
layout(location = 4) in vec2 inTexCoord0;
layout(location = 0) out vec2 outTexCoord0;
void main() {
    outTexCoord0 = inTexCoord0;
    gl_Position = gpu_PixelCentre(inPosition);
}
)";

// A lit surface displaced along its normal by a height texture. Registers (by name):
// matWorldViewProjection c0..c3, matWorld c4..c7, matView c8..c11 (rows), vecLight c12, vecViewPos c13,
// ambient c14, diffuse c15, height c16.
const char kDisplacedLitVS[] = R"(
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inNormal;
layout(location = 4) in vec2 inTexCoord0;
layout(location = 0) out vec2 outTexCoord0;
layout(location = 8) out vec4 outColor0;
layout(binding = 16) uniform sampler2D heightMap;
layout(binding = 17) uniform sampler2D normalOffset;

// Row vector times a matrix stored one row per register.
vec4 MulRow(vec4 v, int r) { return v.x * c[r] + v.y * c[r + 1] + v.z * c[r + 2] + v.w * c[r + 3]; }
// The matrix times a column vector.
vec4 MulColumn(int r, vec4 v) {
    return vec4(dot(c[r], v), dot(c[r + 1], v), dot(c[r + 2], v), dot(c[r + 3], v));
}

void main() {
    vec4 n = vec4(inNormal.xyz, 0.0);
    vec4 L = normalize(c[12]);
    vec4 Lv = MulRow(vec4(L.xyz, 0.0), 8);
    vec4 nm = normalize(n + vec4(textureLod(normalOffset, inTexCoord0, 0.0).rgb - 0.5, 1.0));
    n = MulRow(nm, 8);
    vec4 position = inPosition + textureLod(heightMap, inTexCoord0, 0.0).r * c[16].x * n;
    float s = max(0.0, dot(Lv, n));
    nm = normalize(MulColumn(4, nm));
    vec4 r = reflect(-normalize(c[13]), nm);
    float sp = clamp(dot(r, L), 0.0, 1.0);
    outColor0 = 1.2 * pow(sp, 16.0) + c[15] * s + c[14];
    outTexCoord0 = inTexCoord0;
    gl_Position = gpu_PixelCentre(MulRow(position, 0));
}
)";

// ------------------------------------------------------------------------------------------------------
// Pixel shaders with simple formulas

const char kVertexColorTexturePS[] = R"(
layout(location = 8) in vec4 inColor0;
layout(binding = 0) uniform sampler2D s0;
void main() { Finish(gpu_PixelInput(inColor0) * texture(s0, u)); }
)";

// c0 levels, c1 gamma.
const char kPosterizePS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() {
    vec4 s = texture(s0, u);
    float levels = C(0), gamma = C(1);
    vec3 rgb = pow(floor(pow(s.rgb, vec3(gamma)) * levels) / levels, vec3(1.0 / gamma));
    Finish(vec4(rgb, s.a));
}
)";

// c0 a.
const char kAddScaledPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
void main() { Finish(texture(s0, u) + C(0) * texture(s1, u)); }
)";

// c0 x, c1 y; reads s1 only.
const char kEmbossPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
void main() { Finish(0.5 - texture(s1, u) / 2.0 + texture(s1, u + vec2(C(0), C(1))) / 2.0); }
)";

// c0 a.
const char kSharpenPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
void main() {
    vec4 a = texture(s0, u);
    Finish(a + C(0) * (a - texture(s1, u)));
}
)";

// c0 r, c1 g, c2 b, c3 a; the red factor scales the alpha.
const char kSineColorPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() {
    vec4 s = texture(s0, u);
    Finish(vec4(sin(s.r * C(0)), sin(s.g * C(1)), sin(s.b * C(2)), C(0) * sin(s.a * C(3))));
}
)";

const char kGradientMapPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
void main() {
    vec4 s = texture(s0, u);
    Finish(vec4(texture(s1, vec2(s.r, 0.0)).r, texture(s1, vec2(s.g, 0.0)).g, texture(s1, vec2(s.b, 0.0)).b,
                s.a));
}
)";

// c0 q.
const char kDesaturatePS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() {
    vec4 s = texture(s0, u);
    float m = (s.r + s.g + s.b) / 3.0;
    Finish(vec4(Mix(s.rgb, vec3(m), C(0)), s.a));
}
)";

const char kAlphaFromLumaPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() {
    vec4 s = texture(s0, u);
    Finish(vec4(s.rgb, (s.r + s.g + s.b) / 3.0));
}
)";

const char kCopyAlphaPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
void main() { Finish(vec4(texture(s0, u).rgb, texture(s1, u).a)); }
)";

const char kAlphaMaskPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
void main() {
    vec4 s = texture(s0, u);
    Finish(vec4(s.rgb, s.a * texture(s1, u).a));
}
)";

const char kAlphaMaskInversePS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
void main() {
    vec4 s = texture(s0, u);
    Finish(vec4(s.rgb, s.a * (1.0 - texture(s1, u).a)));
}
)";

// c0 level, c1 br.
const char kLevelsPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() { Finish(Sat(texture(s0, u) * C(0) + C(1))); }
)";

// c0 amp1, c1 amp2.
const char kDisplaceUncenteredPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
void main() {
    vec4 m = texture(s1, u);
    Finish(texture(s0, vec2(u.x + m.r * C(0), u.y + m.g * C(1))));
}
)";

// c0 amp1, c1 amp2, c2 ox, c3 oy.
const char kDisplacePS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
void main() {
    vec4 m = texture(s1, vec2(u.x + C(2), u.y + C(3))) - 0.5;
    Finish(texture(s0, vec2(u.x + m.r * C(0), u.y + m.g * C(1))));
}
)";

// c0 amp1 (c1 amp2 and c2 amp3 are not read).
const char kSwirlDisplacePS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
void main() {
    float amp1 = C(0);
    vec4 m = texture(s1, u);
    float j1 = 0.5 + 0.5 * sin(amp1 * m.r);
    float j2 = 0.5 + 0.5 * cos(amp1 * m.r);
    Finish(texture(s0, vec2(j1 + (u.x - j1) / (m.r * amp1 + 1.0), j2 + (u.y - j2) / (m.g * amp1 + 1.0))));
}
)";

// c0 r1, c1 g1, c2 b1, c3 r2, c4 g2, c5 b2; alpha from the map.
const char kDisplaceRgbPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
void main() {
    vec4 m = texture(s1, u);
    float r = texture(s0, vec2(u.x + m.r * C(0), u.y + m.g * C(3))).r;
    float g = texture(s0, vec2(u.x + m.r * C(1), u.y + m.g * C(4))).g;
    float b = texture(s0, vec2(u.x + m.r * C(2), u.y + m.g * C(5))).b;
    Finish(vec4(r, g, b, m.a));
}
)";

// c0 amp, c1 amp2, c2 amp3; alpha from the map.
const char kZoomDisplaceRgbPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
vec4 m;
vec2 Zoomed(float k) {
    return vec2(0.5 + (u.x - 0.5) / (m.r * k + 1.0), 0.5 + (u.y - 0.5) / (m.g * k + 1.0));
}
void main() {
    m = texture(s1, u);
    Finish(vec4(texture(s0, Zoomed(C(0))).r, texture(s0, Zoomed(C(1))).g, texture(s0, Zoomed(C(2))).b,
                m.a));
}
)";

const char kMaskBlackPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() { Finish(vec4(0.0, 0.0, 0.0, texture(s0, u).a)); }
)";

const char kMaskWhitePS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() { Finish(vec4(1.0, 1.0, 1.0, texture(s0, u).a)); }
)";

const char kCopyPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() { Finish(texture(s0, u)); }
)";

const char kInvertPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() { Finish(1.0 - texture(s0, u)); }
)";

const char kInvertAlphaPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() {
    vec4 s = texture(s0, u);
    Finish(vec4(s.rgb, 1.0 - s.a));
}
)";

// c0 r, c1 g, c2 b.
const char kFillColorKeepAlphaPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() { Finish(vec4(C(0), C(1), C(2), texture(s0, u).a)); }
)";

const char kShowAlphaPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() { Finish(vec4(texture(s0, u).a)); }
)";

// c0 a.
const char kSetAlphaPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() { Finish(vec4(texture(s0, u).rgb, C(0))); }
)";

// c0 r, c1 g, c2 b, c3 a.
const char kColorMultiplyPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() { Finish(texture(s0, u) * vec4(C(0), C(1), C(2), C(3))); }
)";

// s0 the depth texture; c0 rx, c1 ry.
const char kDepthViewPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() {
    float d = (1.0 - texture(s0, vec2(u.x * C(0), u.y * C(1))).r) * 32.0;
    Finish(vec4(d, d, d, 1.0));
}
)";

// ------------------------------------------------------------------------------------------------------
// Pixel shaders with longer formulas

// c0 Hue, c1 Saturation, c2 Contrast, c3 Brightness, c4 HueCycles.
const char kAdjustHslPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() {
    vec4 s = texture(s0, u);
    vec3 rgb = s.rgb;
    // Hue, saturation and lightness.
    float U = -min(min(rgb.r, rgb.g), rgb.b);
    float V = max(max(rgb.r, rgb.g), rgb.b);
    float L = (V - U) * 0.5;
    float chroma = V + U;
    float H = 0.0, S = 0.0;
    if (chroma != 0.0) {
        vec3 D = (V - rgb) / chroma;
        D = vec3(D.r - D.b, D.g - D.r, D.b - D.g) + vec3(2.0, 4.0, 6.0);
        D.b = step(V, rgb.r) * D.b;
        D.r = step(V, rgb.g) * D.r;
        D.g = step(V, rgb.b) * D.g;
        H = Frac(max(max(D.r, D.g), D.b) / 6.0);
        S = chroma / (1.0 - abs(2.0 * L - 1.0));
    }
    H = Frac(H + C(0)) * C(4);
    S = S * C(1);
    // Back to red, green and blue.
    float h = Frac(H);
    vec3 hue = Sat(vec3(abs(6.0 * h - 3.0) - 1.0, 2.0 - abs(6.0 * h - 2.0), 2.0 - abs(6.0 * h - 4.0)));
    float chroma2 = (1.0 - abs(2.0 * L - 1.0)) * S;
    rgb = (hue - 0.5) * chroma2 + L;
    // Contrast and brightness act on the length of the colour; black stays black.
    float len = length(rgb);
    if (len > 0.0) {
        rgb = rgb / len * sqrt(3.0) * pow(len / sqrt(3.0), exp2(C(2))) * exp2(C(3));
    } else {
        rgb = vec3(0.0);
    }
    Finish(vec4(rgb, s.a));
}
)";

// c0 a, c1 b, c2 c (density), c3 z (zoom), c4 st, c5 f, c6 f2. At most 255 iterations.
const char kFractalPS[] = R"(
void main() {
    float a = C(0), b = C(1), density = C(2), z = C(3), st = C(4), f = C(5), f2 = C(6);
    float x = (u.x - 0.5) * z, y = (u.y - 0.5) * z, r = 1.0, k = density;
    for (int i = 0; i < 255 && k > 0.0 && r < 4.0; ++i) {
        float x2 = x * x, y2 = y * y, xy = x * y;
        x = x2 - y2 + a;
        y = st * xy + b;
        vec2 h = vec2(y - y2, y - y2);
        float t = (r + k) * length(h) * 0.01;
        x2 = x2 + f2 * (x * sin(t) + y * cos(r + k + abs(t)));
        y2 = y2 + f2 * (x * cos(t) - y * sin(r + k + abs(t)));
        r = x2 + y2;
        k = k - 1.0;
    }
    float j = 1.0 - Mix(k, 4.0 * k / r, f) / density;
    Finish(vec4(j));
}
)";

// The four directional blurs: c0 the tap count q (at most 255), c1 px the pixel scale. Weight i + 1 for
// the tap at offset (q - i - 1) * 2 / px along d; no taps give black.
const char kDirectionalBlur[] = R"(
layout(binding = 0) uniform sampler2D s0;
vec4 DirectionalBlur(vec2 d) {
    float taps = C(0);
    int q = taps >= 1.0 ? int(min(taps, 255.0)) : 0;
    if (q <= 0) {
        return vec4(0.0);
    }
    vec4 sum = vec4(0.0);
    for (int i = 0; i < q; ++i) {
        sum += texture(s0, u + d * (float(q - i - 1) * 2.0 / C(1))) * float(i + 1);
    }
    return sum / (float(q) * float(q + 1) / 2.0);
}
)";

const char kVerticalBlurPlusPS[] = "void main() { Finish(DirectionalBlur(vec2(0.0, 1.0))); }\n";
const char kVerticalBlurMinusPS[] = "void main() { Finish(DirectionalBlur(vec2(0.0, -1.0))); }\n";
const char kHorizontalBlurPlusPS[] = "void main() { Finish(DirectionalBlur(vec2(1.0, 0.0))); }\n";
const char kHorizontalBlurMinusPS[] = "void main() { Finish(DirectionalBlur(vec2(-1.0, 0.0))); }\n";

// c0 w, c1 h.
const char kMirrorEdgesPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() {
    float w = C(0), h = C(1);
    vec4 d = texture(s0, u);
    vec4 d1 = texture(s0, vec2(1.0 - u.x, u.y));
    float q = min(max(0.5 - abs(u.x - 0.5), 0.0), w) / w / 2.0;
    vec4 d2 = d * (q + 0.5) + d1 * (0.5 - q);
    vec4 d3 = texture(s0, vec2(u.x, 1.0 - u.y));
    float q2 = min(max(0.5 - abs(u.y - 0.5), 0.0), h) / h / 2.0;
    Finish(d2 * (q2 + 0.5) + d3 * (0.5 - q2));
}
)";

// The nine taps shared by the two level-of-detail blurs (c0 R, c2 bp, c3 sc) and their jitter (c5 pt).
// The taps spread by the level asked for; they read at most level 8, the last one a grab fills.
const char kLodBlur[] = R"(
layout(binding = 0) uniform sampler2D s0;
vec4 LodBlur(float lod) {
    float off = (1.0 / C(0)) * exp2(lod) * Sat(lod - 1.0);
    float level = min(lod, 8.0);
    vec4 sum = vec4(C(2));
    sum += textureLod(s0, u, level);
    sum += textureLod(s0, u + vec2(1.0, 1.0) * off, level);
    sum += textureLod(s0, u + vec2(1.0, -1.0) * off, level);
    sum += textureLod(s0, u + vec2(-1.0, -1.0) * off, level);
    sum += textureLod(s0, u + vec2(-1.0, 1.0) * off, level);
    off *= 1.6;
    sum += textureLod(s0, u + vec2(0.0, 1.0) * off, level);
    sum += textureLod(s0, u + vec2(0.0, -1.0) * off, level);
    sum += textureLod(s0, u + vec2(-1.0, 0.0) * off, level);
    sum += textureLod(s0, u + vec2(1.0, 0.0) * off, level);
    return Sat(sum * C(3) / 9.0);
}
float Jitter() { return Frac(sin(C(5) + 2.0 * (12.9898 * u.x + 78.233 * u.y)) * 43758.5453); }
)";

// c0 R, c1 Width, c2 bp, c3 sc, c4 noise, c5 pt.
const char kLodBlurPS[] = R"(
void main() { Finish(LodBlur(1.0 + C(1) * Mix(1.0, Jitter(), C(4)))); }
)";

// As LodBlurPS, with s1 the mask and c6 amp, c7 phase, c8 q.
const char kMaskedLodBlurPS[] = R"(
layout(binding = 1) uniform sampler2D s1;
void main() {
    vec4 mask = texture(s1, u);
    float m = max(max(mask.r, mask.g), mask.b);
    m = Mix(m, cos(clamp(m * C(8) + C(7), 0.0, 1.0) * 2.0 * 3.14) / 2.0 + 0.5, C(6));
    Finish(LodBlur(1.0 + m * C(1) * Mix(1.0, Jitter(), C(4))));
}
)";

// c0 R (the level read), c1 bp, c2 sc, c3 i (the taps, at most 255), c4 xc, c5 yc, c6 Width (the step).
const char kZoomBlurPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() {
    float taps = C(3);
    if (!(taps > 0.0)) {
        Finish(vec4(0.0));
        return;
    }
    vec4 sum = vec4(C(1));
    for (int p = 0; p < 255 && float(p) < taps; ++p) {
        float t = float(p) * C(6);
        sum += textureLod(s0, (u - 0.5) * (1.0 - t) + 0.5 + vec2(C(4), C(5)) * t, C(0));
    }
    Finish(Sat(sum * C(2) / taps));
}
)";

// c0 x, c1 y, c2 zm, c3..c10 the octave offsets o1..o8.
const char kFbmNoisePS[] = R"(
float Hash(float n) {
    return Frac(sin(2.0 * (12.9898 + 78.233) * n) * 43758.5453) - Frac(sin(n) * 43758.5453);
}
float Noise(vec3 P) {
    vec3 p = floor(P);
    vec3 f = P - p;
    f = f * f * (3.0 - 2.0 * f);
    float n = p.x + 57.0 * p.y + 113.0 * p.z;
    float near = Mix(Mix(Hash(n), Hash(n + 1.0), f.x), Mix(Hash(n + 57.0), Hash(n + 58.0), f.x), f.y);
    float far =
        Mix(Mix(Hash(n + 113.0), Hash(n + 114.0), f.x), Mix(Hash(n + 170.0), Hash(n + 171.0), f.x), f.y);
    return Mix(near, far, f.z);
}
void main() {
    vec3 P = vec3((u.x - 0.5) * C(2) - C(0), (u.y - 0.5) * C(2) + C(1), 1.0);
    float fbm = 0.5 * Noise(P + vec3(0.0, C(3), 0.0));
    P = P * 2.02;
    fbm += 0.25 * Noise(P + vec3(0.0, C(4), 0.0));
    P = P * 2.03;
    fbm += 0.125 * Noise(P + vec3(0.0, C(5), 0.0));
    P = P * 2.01;
    fbm += 0.0625 * Noise(P + vec3(0.0, C(6), 0.0));
    P = P * 2.00;
    fbm += (0.0625 / 2.0) * Noise(P + vec3(0.0, C(7), 0.0));
    P = P * 1.99;
    fbm += (0.0625 / 4.0) * Noise(P + vec3(0.0, C(8), 0.0));
    P = P * 1.98;
    fbm += (0.0625 / 8.0) * Noise(P + vec3(0.0, C(9), 0.0));
    P = P * 1.97;
    fbm += (0.0625 / 16.0) * Noise(P + vec3(0.0, C(10), 0.0));
    Finish(vec4(fbm, fbm, fbm, 1.0));
}
)";

// s0 BaseMap; c0 TextureSize.
const char kNormalMapPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
vec4 Tap(float dx, float dy) {
    float off = 1.0 / C(0);
    return texture(s0, u + vec2(dx * off, dy * off));
}
void main() {
    vec4 gx = Tap(-1.0, -1.0) + 2.0 * Tap(-1.0, 0.0) + Tap(-1.0, 1.0) - Tap(1.0, -1.0) - 2.0 * Tap(1.0, 0.0) -
              Tap(1.0, 1.0);
    vec4 gy = Tap(-1.0, -1.0) + 2.0 * Tap(0.0, -1.0) + Tap(1.0, -1.0) - Tap(-1.0, 1.0) - 2.0 * Tap(0.0, 1.0) -
              Tap(1.0, 1.0);
    vec3 n = normalize(vec3(dot(gx, vec4(1.0)), dot(gy, vec4(1.0)), 1.0));
    Finish(vec4(n * 0.5 + 0.5, 1.0));
}
)";

// c0 dpi, c1 tresh, c2 angle in degrees, c3 color.
const char kHalftonePS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() {
    vec4 s = texture(s0, u);
    float threshold = clamp(C(1) + 0.6, 0.0, 1.0);
    float a = C(2) * 3.14 / 180.0;
    float sa = sin(a), ca = cos(a);
    vec2 d = u - vec2(0.5, 0.5);
    float pattern = 0.5 + 0.25 * cos((d.x * sa + d.y * ca + 0.5) * C(0)) +
                    0.25 * cos((d.x * ca - d.y * sa + 0.5) * C(0));
    float avg = 0.2125 * s.r + 0.7154 * s.g + 0.0721 * s.b;
    // A threshold of 1 gives the hard raster the division tends to: 1 where pattern and brightness
    // together pass 1, else 0.
    float grey = threshold < 1.0 ? (pattern * threshold + avg - threshold) / (1.0 - threshold)
                                 : (pattern + avg > 1.0 ? 1.0 : 0.0);
    vec4 src = Mix(vec4(1.0), s, C(3));
    Finish(vec4(grey * src.r, grey * src.g, grey * src.b, 1.0));
}
)";

// s0 the depth texture. Registers (by name): tVI c0..c3 (rows), v1 c4.
const char kPositionFromDepthPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
void main() {
    float d = 1.0 - texture(s0, u).r;
    vec4 p = vec4(u.x, 1.0 - u.y, d - 1.0 / 32.0, 0.0) - 0.5;
    vec4 c2 = p.x * c[0] + p.y * c[1] + p.z * c[2] + p.w * c[3];
    vec4 c3 = 0.25 * c2 / (1.0 - d + 1.0 / 32.0) + 0.5 - c[4] / 4.0;
    Finish(vec4(c3.x, 1.0 - c3.y, c3.z, 1.0));
}
)";

// s0 xyz (positions), s1 lightdepth, s2 src. Registers (by name): light c0..c3 (rows).
const char kShadowPS[] = R"(
layout(binding = 0) uniform sampler2D s0;
layout(binding = 1) uniform sampler2D s1;
layout(binding = 2) uniform sampler2D s2;
void main() {
    vec4 pos = texture(s0, u) - 0.5;
    vec4 pv = pos.x * c[0] + pos.y * c[1] + pos.z * c[2] + pos.w * c[3];
    pv = pv / (pv.z + 1.0 / 32.0);
    float shadow = texture(s1, vec2(pv.x + 0.5, pv.y + 0.5)).r - (pos.z + 0.5);
    shadow = shadow < 0.1 ? 0.0 : 1.0 - shadow;
    shadow = min(shadow, 1.0);
    Finish(Sat(texture(s2, u) - shadow));
}
)";

}  // namespace

#define BUILTIN_SHADER(name, stage, library) gpu::ShaderId name;
#include "render/builtin_shader_list.inc"
#undef BUILTIN_SHADER

const BuiltinShader g_builtinShaders[kBuiltinShaderCount] = {
#define BUILTIN_SHADER(name, stage, library) {#name, gpu::ShaderStage::stage, library, k##name, &name},
#include "render/builtin_shader_list.inc"
#undef BUILTIN_SHADER
};
