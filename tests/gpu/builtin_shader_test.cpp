// The built-in pixel shaders drawn as full-screen passes on a headless device, read back at chosen pixels.
#include <chrono>

#include "builtin_shader_pass.h"
#include "platform/message_box.h"
#include "render/builtin_shaders.h"
#include "render/render_state.h"
#include "runtime/engine_state.h"

namespace {

using passtest::Bgra;
using passtest::PassTest;
using passtest::Picture;

TEST_F(PassTest, EveryBuiltinShaderIsCreated) {
    for (const BuiltinShader& shader : g_builtinShaders) {
        EXPECT_NE(*shader.handle, gpu::kNoShader) << shader.name;
    }
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(PassTest, IdentityCopyPassReproducesThePicture) {
    const Picture picture = passtest::Pattern(64, 48);
    Put(picture);
    for (gpu::Filter filter : {gpu::Filter::Point, gpu::Filter::Linear}) {
        SetFilter(0, filter);
        device_->SetTexture(0, g_screenCopy[0]);
        DrawPass(CopyPS);
        const Picture out = GetBackBuffer();
        int wrong = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (out.At(x, y) != picture.At(x, y)) {
                    if (wrong < 5) ADD_FAILURE() << x << "," << y << " " << out.Channels(x, y) << " vs " << picture.Channels(x, y);
                    ++wrong;
                }
        EXPECT_EQ(wrong, 0) << "filter " << int(filter);
        Put(picture);
    }
}

}  // namespace
namespace {
class PassTest512 : public passtest::PassTest {
protected:
    void SetUp() override { MakeEngine(512, 512); }
};
TEST_F(PassTest512, IdentityLinear) {
    const Picture picture = passtest::Pattern(512, 512);
    for (gpu::Filter filter : {gpu::Filter::Point, gpu::Filter::Linear}) {
        Put(picture);
        SetFilter(0, filter);
        device_->SetTexture(0, g_screenCopy[0]);
        DrawPass(CopyPS);
        const Picture out = GetBackBuffer();
        int wrong = 0, maxd = 0;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x)
                if (out.At(x, y) != picture.At(x, y)) {
                    Bgra a = out.Channels(x, y), b = picture.Channels(x, y);
                    maxd = std::max({maxd, std::abs(a.b - b.b), std::abs(a.g - b.g), std::abs(a.r - b.r), std::abs(a.a - b.a)});
                    ++wrong;
                }
        EXPECT_EQ(wrong, 0) << "filter " << int(filter) << " max diff " << maxd;
    }
}
}
