// The graphics device without a context: Direct3D's start values, index bounds, the viewport and
// render-target rules, and buffer bookkeeping, all of which CPU tests of the operators lean on.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "support/viewport_rect.h"

namespace {

using gpu::Device;
using gpu::TexArg;
using gpu::TexOp;
using gpu::Viewport;

// A fresh null device must match Direct3D's defaults: only stage 0 is enabled, each stage reads
// the texture coordinates of its own number, every transform is the identity and the depth test
// passes on less or equal.
TEST(DeviceNull, StartsWithDirect3DValues) {
    auto device = Device::CreateNull();
    EXPECT_FALSE(device->HasContext());
    EXPECT_EQ(device->Stage(0).colorOp, TexOp::Modulate);
    EXPECT_EQ(device->Stage(0).alphaOp, TexOp::SelectArg1);
    EXPECT_EQ(device->Stage(0).colorArg1, TexArg::Texture);
    EXPECT_EQ(device->Stage(0).colorArg2, TexArg::Current);
    for (int s = 1; s < gpu::kStages; ++s) {
        EXPECT_EQ(device->Stage(s).colorOp, TexOp::Disable) << s;
        EXPECT_EQ(device->Stage(s).alphaOp, TexOp::Disable) << s;
    }
    for (int s = 0; s < gpu::kStages; ++s) {
        EXPECT_EQ(device->Stage(s).texCoordIndex, static_cast<std::uint32_t>(s)) << s;
    }
    EXPECT_EQ(device->Rs().zFunc, gpu::Cmp::LessEqual);
    for (auto which : {gpu::Transform::World, gpu::Transform::View, gpu::Transform::Projection}) {
        const gpu::Mat4& m = device->GetTransform(which);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(m.m[r][c], r == c ? 1.f : 0.f);
    }
    // An enabled light that was never set is Direct3D's white directional light along +z.
    const gpu::Light& light = device->GetLight(3);
    EXPECT_EQ(light.type, gpu::LightType::Directional);
    EXPECT_EQ(light.diffuse.r, 1.f);
    EXPECT_EQ(light.direction[2], 1.f);
    EXPECT_FALSE(device->LightEnabled(3));

    // With no size given the back buffer is 1280 x 768 and the depth texture 2048 wide; the
    // viewport starts over the whole back buffer with maxZ 1.
    EXPECT_EQ(device->RenderTarget(), device->BackBuffer());
    EXPECT_EQ(device->TextureWidth(device->BackBuffer()), 1280);
    EXPECT_EQ(device->TextureHeight(device->BackBuffer()), 768);
    EXPECT_EQ(device->TextureWidth(device->DepthTexture()), 2048);
    EXPECT_EQ(device->GetViewport().width, 1280u);
    EXPECT_EQ(device->GetViewport().height, 768u);
    EXPECT_EQ(device->GetViewport().maxZ, 1.f);
    std::vector<std::uint8_t> bgra;
    // Without a context there are no pixels to read back, so ReadRenderTarget returns false.
    EXPECT_FALSE(device->ReadRenderTarget(device->BackBuffer(), &bgra));
    device->Clear(true, true, 0xFFFFFFFF, 1.f);  // bookkeeping only
    device->Present();
    device->Present();
    // Present still counts each call without a context: two calls give 2.
    EXPECT_EQ(device->PresentCount(), 2u);
}

// Indices 0 to 7 name pixel samplers and 257 to 260 vertex samplers (8 and 256 are refused below);
// each keeps its own value, so sampler 257 holds 357 and sampler 7 holds 107.
TEST(DeviceNull, PixelAndVertexSamplersAreSeparateAndOtherIndicesTouchNothing) {
    auto device = Device::CreateNull();
    const int valid[] = {0, 1, 7, 257, 258, 260};
    for (int i : valid)
        device->Sampler(i).maxAnisotropy = static_cast<std::uint32_t>(100 + i);
    for (int i : valid)
        EXPECT_EQ(device->Sampler(i).maxAnisotropy, static_cast<std::uint32_t>(100 + i)) << i;

    const int invalid[] = {-1, 8, 256, 261, 1000, INT_MAX, INT_MIN};
    // An index out of range gets a scratch state with defaults on every call, so writes to it are
    // lost; binding a texture there binds nothing, and its stage reads as disabled.
    for (int i : invalid) {
        gpu::SamplerState& scratch = device->Sampler(i);
        EXPECT_EQ(scratch.mag, gpu::Filter::Point) << i;  // fresh defaults every time
        scratch.mag = gpu::Filter::Anisotropic;
        scratch.maxAnisotropy = 9;
        device->SetTexture(i, device->BackBuffer());
        EXPECT_EQ(device->Texture(i), gpu::kNoTexture) << i;
        gpu::StageState& stage = device->Stage(i);
        EXPECT_EQ(stage.colorOp, TexOp::Disable) << i;
        stage.colorOp = TexOp::Add;
    }
    // Light 8 is valid but 9 and the other indices here are not: enabling them reports them still
    // off, and SetLight through them changes nothing.
    for (int i : {-1, 9, INT_MAX, INT_MIN}) {
        device->EnableLight(i, true);
        EXPECT_FALSE(device->LightEnabled(i)) << i;
        gpu::Light light{};
        device->SetLight(i, light);
    }
    // The scratch writes above reached no real sampler or stage: each valid sampler keeps 100 + i,
    // stage 0 still modulates and stage 7 is still disabled.
    for (int i : valid)
        EXPECT_EQ(device->Sampler(i).maxAnisotropy, static_cast<std::uint32_t>(100 + i)) << i;
    EXPECT_EQ(device->Stage(0).colorOp, TexOp::Modulate);
    EXPECT_EQ(device->Stage(7).colorOp, TexOp::Disable);

    // 260, the last vertex sampler, accepts the back buffer, and binding it leaves pixel sampler 7
    // empty.
    device->SetTexture(260, device->BackBuffer());
    EXPECT_EQ(device->Texture(260), device->BackBuffer());
    EXPECT_EQ(device->Texture(7), gpu::kNoTexture);
    device->EnableLight(8, true);
    EXPECT_TRUE(device->LightEnabled(8));
}

// A viewport is accepted only when it lies inside the 1280 x 768 target: 1279,767 with size 1 x 1
// ends on the last pixel, while x = 1 with width 1280 ends one past it.
TEST(DeviceNull, ViewportMustFitTheRenderTarget) {
    auto device = Device::CreateNull();
    struct Case {
        Viewport v;
        bool accepted;
    };
    // The two cases with 0xFFFFFFFF would wrap to a small end if x + width or y + height were
    // summed in 32 bits, and must still be refused.
    const Case cases[] = {
        {Rect(0, 0, 1280, 768), true},       {Rect(384, 128, 512, 512), true},
        {Rect(1279, 767, 1, 1), true},       {Rect(0, 0, 1280, 800), false},
        {Rect(0, 0, 1024, 1024), false},     {Rect(1, 0, 1280, 768), false},
        {Rect(0xFFFFFFFFu, 0, 2, 2), false}, {Rect(0, 1, 0xFFFFFFFFu, 1), false},
    };
    // kept follows the last accepted viewport; a refused one must leave the device's viewport as
    // it was.
    Viewport kept = device->GetViewport();
    for (const Case& c : cases) {
        EXPECT_EQ(device->SetViewport(c.v), c.accepted)
            << c.v.x << "," << c.v.y << " " << c.v.width << "x" << c.v.height;
        if (c.accepted)
            kept = c.v;
        EXPECT_EQ(device->GetViewport().x, kept.x);
        EXPECT_EQ(device->GetViewport().y, kept.y);
        EXPECT_EQ(device->GetViewport().width, kept.width);
        EXPECT_EQ(device->GetViewport().height, kept.height);
    }
}

TEST(DeviceNull, RenderTargetChangesResetTheViewport) {
    auto device = Device::CreateNull();
    // Levels 0 asks for the full chain: 512, 256, down to 1 make 10 levels.
    const gpu::TextureId slot = device->CreateTexture(512, 512, 0, gpu::Format::BGRA8, true);
    const gpu::TextureId plain = device->CreateTexture(32, 32, 0, gpu::Format::BGRA8, false);
    ASSERT_NE(slot, gpu::kNoTexture);
    ASSERT_NE(plain, gpu::kNoTexture);
    EXPECT_EQ(device->TextureLevels(slot), 10);
    // A zero width, and a depth format asked for as a render target, are refused with kNoTexture.
    EXPECT_EQ(device->CreateTexture(0, 512, 1, gpu::Format::BGRA8, true), gpu::kNoTexture);
    EXPECT_EQ(device->CreateTexture(64, 64, 1, gpu::Format::Depth24S8, true), gpu::kNoTexture);

    // A new render target resets the viewport to its full size, so 100 x 50 becomes 512 x 512 and
    // the old 1280 x 768 no longer fits.
    ASSERT_TRUE(device->SetViewport(Rect(0, 0, 100, 50)));
    device->SetRenderTarget(slot);
    EXPECT_EQ(device->RenderTarget(), slot);
    EXPECT_EQ(device->GetViewport().width, 512u);
    EXPECT_EQ(device->GetViewport().height, 512u);
    EXPECT_FALSE(device->SetViewport(Rect(0, 0, 1280, 768)));

    // Textures that are no targets, and unknown ids, leave target and viewport alone.
    for (gpu::TextureId refused : {plain, device->DepthTexture(), gpu::TextureId{999}, gpu::kNoTexture}) {
        device->SetRenderTarget(refused);
        EXPECT_EQ(device->RenderTarget(), slot);
        EXPECT_EQ(device->GetViewport().width, 512u);
    }

    // Releasing the current target, also bound on sampler 2: the device keeps the texture for both, under
    // an id of its own, and frees it once the target and the sampler have changed.
    device->SetTexture(2, slot);
    // The released id reads as unknown (width 0), but target and sampler 2 now report one other id
    // that still has the 512-wide texture.
    device->ReleaseTexture(slot);
    EXPECT_EQ(device->TextureWidth(slot), 0);
    const gpu::TextureId held = device->RenderTarget();
    EXPECT_NE(held, slot);
    EXPECT_NE(held, device->BackBuffer());
    EXPECT_EQ(device->Texture(2), held);
    EXPECT_EQ(device->TextureWidth(held), 512);
    EXPECT_EQ(device->GetViewport().width, 512u);
    device->SetRenderTarget(slot);  // the released id names nothing
    EXPECT_EQ(device->RenderTarget(), held);
    const gpu::TextureId next = device->CreateTexture(64, 64, 0, gpu::Format::BGRA8, true);
    EXPECT_NE(next, held);
    // Moving the target off the held texture leaves sampler 2 holding it; only unbinding the
    // sampler frees it, and the viewport follows the new 64-wide target.
    device->SetRenderTarget(next);
    EXPECT_EQ(device->TextureWidth(held), 512) << "sampler 2 still holds it";
    device->SetTexture(2, gpu::kNoTexture);
    EXPECT_EQ(device->TextureWidth(held), 0);
    EXPECT_EQ(device->GetViewport().width, 64u);
    // Releasing the current target keeps it until the target moves to the back buffer; the
    // viewport then returns to 1280.
    device->ReleaseTexture(next);
    device->SetRenderTarget(device->BackBuffer());
    EXPECT_EQ(device->TextureWidth(next), 0);
    EXPECT_EQ(device->GetViewport().width, 1280u);
    device->ReleaseTexture(device->BackBuffer());  // the back buffer stays
    EXPECT_EQ(device->TextureWidth(device->BackBuffer()), 1280);
}

// Work between PushBindings and PopBindings leaves the target and every sampler holding what they held,
// released textures included; a texture released meanwhile is kept for the pushed binding, and one that
// only the work bound goes with the pop.
TEST(DeviceNull, PoppedBindingsHoldWhatWasPushedReleasedTexturesIncluded) {
    // The device is made with a size of 64 x 64, and every texture here is a 32 x 32 render
    // target.
    auto device = Device::CreateNull(64, 64);
    const auto make = [&] { return device->CreateTexture(32, 32, 1, gpu::Format::BGRA8, true); };
    const gpu::TextureId target = make(), sampled = make(), later = make(), work = make();
    device->SetRenderTarget(target);
    device->SetTexture(0, sampled);
    device->SetTexture(1, later);
    // Both are released while bound, so the target and sampler 0 hold them under new ids; those
    // held ids are what PushBindings saves.
    device->ReleaseTexture(target);
    device->ReleaseTexture(sampled);
    const gpu::TextureId heldTarget = device->RenderTarget(), heldSampled = device->Texture(0);

    // Inside the push, work is bound to the target and samplers 0 to 2 and then released, and
    // later is released while sampler 1 still holds it.
    device->PushBindings();
    device->SetRenderTarget(work);
    for (int s = 0; s < 3; ++s) device->SetTexture(s, work);
    device->ReleaseTexture(later);
    device->ReleaseTexture(work);
    const gpu::TextureId heldWork = device->RenderTarget();
    // While the pushed bindings wait, their held textures stay alive even though nothing current
    // binds them.
    EXPECT_EQ(device->TextureWidth(heldTarget), 32);
    EXPECT_EQ(device->TextureWidth(heldSampled), 32);
    // Popping restores the target (with the viewport at its 32-pixel width), sampler 0, sampler 1
    // as a held copy of later under a new id, and an empty sampler 2; work, bound only inside the
    // push, is freed, and no call was refused.
    device->PopBindings();

    EXPECT_EQ(device->RenderTarget(), heldTarget);
    EXPECT_EQ(device->GetViewport().width, 32u);
    EXPECT_EQ(device->Texture(0), heldSampled);
    const gpu::TextureId heldLater = device->Texture(1);
    EXPECT_NE(heldLater, later);
    EXPECT_EQ(device->TextureWidth(heldLater), 32);
    EXPECT_EQ(device->Texture(2), gpu::kNoTexture);
    EXPECT_EQ(device->TextureWidth(heldWork), 0);
    EXPECT_EQ(device->Counters().refusedCalls, 0u);

    // Changed again, they let go as ever.
    device->SetRenderTarget(device->BackBuffer());
    device->SetTexture(0, gpu::kNoTexture);
    device->SetTexture(1, gpu::kNoTexture);
    for (const gpu::TextureId held : {heldTarget, heldSampled, heldLater}) EXPECT_EQ(device->TextureWidth(held), 0);
}

TEST(DeviceNull, BuffersKeepTheirSizeAndContentsAndRefuseWritesPastTheEnd) {
    auto device = Device::CreateNull();
    // A buffer of 0 bytes is refused with kNoBuffer.
    EXPECT_EQ(device->CreateBuffer(0), gpu::kNoBuffer);
    const gpu::BufferId a = device->CreateBuffer(68);
    const gpu::BufferId b = device->CreateBuffer(24);
    ASSERT_NE(a, gpu::kNoBuffer);
    ASSERT_NE(b, gpu::kNoBuffer);
    EXPECT_NE(a, b);
    EXPECT_EQ(device->BufferSize(a), 68u);
    EXPECT_EQ(device->BufferSize(b), 24u);

    const std::uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    EXPECT_TRUE(device->WriteBuffer(b, 0, indices, sizeof indices));
    // Offset 4 plus 24 bytes ends at 28, past the 24-byte buffer; an offset of SIZE_MAX would wrap
    // to a small end if summed, and both are refused.
    EXPECT_FALSE(device->WriteBuffer(b, 4, indices, sizeof indices));
    EXPECT_FALSE(device->WriteBuffer(b, SIZE_MAX, indices, 4));
    std::uint32_t back[6] = {};
    ASSERT_TRUE(device->ReadBuffer(b, 0, back, sizeof back));
    EXPECT_EQ(std::memcmp(back, indices, sizeof back), 0);
    // Reads follow the same bound: offset 1 plus 24 bytes ends at 25.
    EXPECT_FALSE(device->ReadBuffer(b, 1, back, sizeof back));

    std::uint8_t fresh[68];
    // Filling with 0xAA first shows that the zeros come from the new buffer's contents and not
    // from the array.
    std::memset(fresh, 0xAA, sizeof fresh);
    ASSERT_TRUE(device->ReadBuffer(a, 0, fresh, sizeof fresh));
    for (std::uint8_t byte : fresh)
        EXPECT_EQ(byte, 0);

    // A released buffer has size 0 and refuses reads and writes; releasing it again changes
    // nothing, and the other buffer keeps its 68 bytes.
    device->ReleaseBuffer(b);
    EXPECT_EQ(device->BufferSize(b), 0u);
    EXPECT_FALSE(device->WriteBuffer(b, 0, indices, 4));
    EXPECT_FALSE(device->ReadBuffer(b, 0, back, 4));
    device->ReleaseBuffer(b);  // twice is harmless
    EXPECT_EQ(device->BufferSize(a), 68u);
}

// The observer gets a record for each draw carrying the bound stream and indices, the world
// transform, material, render states and render target at that moment.
TEST(DeviceNull, DrawObserverSeesEveryDrawWithItsState) {
    auto device = Device::CreateNull();
    std::vector<gpu::DrawRecord> draws;
    device->SetDrawObserver([&](const gpu::DrawRecord& r) { draws.push_back(r); });

    const gpu::BufferId vb = device->CreateBuffer(68 * 3);
    const gpu::BufferId ib = device->CreateBuffer(12);
    device->SetStream(vb);
    device->SetIndices(ib);
    gpu::Mat4 world{};
    // Row 3 holds the translation, so 5 in m[3][0] moves the world 5 along x; the record must show
    // it.
    world.m[3][0] = 5.f;
    device->SetTransform(gpu::Transform::World, world);
    gpu::Material material{};
    material.diffuse = {1.f, 0.f, 0.f, 1.f};
    device->SetMaterial(material);
    device->Rs().cull = gpu::Cull::None;
    device->Rs().alphaBlend = true;

    // The indexed draw records start 3 and one triangle, with a stride of 68 although SetStream
    // was given no stride, and no vertex bytes since it draws from buffers.
    device->DrawIndexed(gpu::Prim::TriangleList, 3, 1);
    device->Draw(gpu::Prim::LineList, 0, 0);         // count 0: no draw, no record
    device->Draw(gpu::Prim::PointList, 2, 100000);   // beyond the buffer: still recorded, not drawn
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_TRUE(draws[0].indexed);
    EXPECT_EQ(draws[0].prim, gpu::Prim::TriangleList);
    EXPECT_EQ(draws[0].start, 3u);
    EXPECT_EQ(draws[0].primCount, 1u);
    EXPECT_EQ(draws[0].stream, vb);
    EXPECT_EQ(draws[0].indices, ib);
    EXPECT_EQ(draws[0].stride, 68u);
    EXPECT_EQ(draws[0].world.m[3][0], 5.f);
    EXPECT_EQ(draws[0].material.diffuse.r, 1.f);
    EXPECT_EQ(draws[0].states.cull, gpu::Cull::None);
    EXPECT_TRUE(draws[0].states.alphaBlend);
    EXPECT_EQ(draws[0].renderTarget, device->BackBuffer());
    EXPECT_TRUE(draws[0].vertices.empty());
    EXPECT_FALSE(draws[1].indexed);
    EXPECT_EQ(draws[1].prim, gpu::Prim::PointList);
    EXPECT_EQ(draws[1].primCount, 100000u);

    // Setting the observer to null stops the records: the next draw adds none.
    device->SetDrawObserver(nullptr);
    device->Draw(gpu::Prim::PointList, 0, 1);
    EXPECT_EQ(draws.size(), 2u);
}

}  // namespace

// The counters of a frame: draws that draw, calls refused for their arguments and bytes sent, also on
// a device without a context; BeginScene starts them again.
TEST(DeviceNull, CountersCountDrawsRefusalsAndUploads) {
    auto device = Device::CreateNull(64, 64);
    // Six vertices of 68 bytes and six 4-byte indices: two triangles fit exactly.
    const gpu::BufferId vertices = device->CreateBuffer(6 * 68);
    const gpu::BufferId indices = device->CreateBuffer(6 * 4);
    const std::uint32_t order[6] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(device->WriteBuffer(indices, 0, order, sizeof order));
    device->SetStream(vertices);
    device->SetIndices(indices);
    // These two draws each take 2 x 3 = 6 entries from 0 and fit, so draws ends at 2.
    device->DrawIndexed(gpu::Prim::TriangleList, 0, 2);
    device->Draw(gpu::Prim::TriangleList, 0, 2);
    device->Draw(gpu::Prim::TriangleList, 0, 0);          // nothing to draw: neither drawn nor refused
    device->DrawIndexed(gpu::Prim::TriangleList, 3, 2);   // indices 3..8 of 6
    device->Draw(gpu::Prim::TriangleList, 1, 2);          // vertices 1..6 of 6
    EXPECT_FALSE(device->SetViewport(Viewport{0, 0, 65, 64, 0.f, 1.f}));
    device->SetTexture(0, gpu::TextureId{12345});          // no such texture
    device->SetTexture(9, gpu::kNoTexture);                // no such sampler
    const gpu::DeviceCounters& c = device->Counters();
    EXPECT_EQ(c.draws, 2u);
    // The five refusals are the two draws past the ends, the 65-wide viewport, the unknown texture
    // and sampler 9.
    EXPECT_EQ(c.refusedCalls, 5u);
    // Only the index write uploaded bytes: 6 x 4 = 24.
    EXPECT_EQ(c.bytesUploaded, sizeof order);
    // BeginScene sets the scene's counters back to zero.
    device->BeginScene();
    EXPECT_EQ(device->Counters().draws, 0u);
    EXPECT_EQ(device->Counters().refusedCalls, 0u);
}

// An id kept after its texture or buffer was released names nothing, even when the freed place holds a
// new resource: it reads as unknown, and writing through it reaches nothing.
TEST(DeviceNull, StaleIdsNameNothing) {
    auto device = Device::CreateNull(64, 64);
    const gpu::TextureId texture = device->CreateTexture(8, 8, 1, gpu::Format::BGRA8, false);
    device->ReleaseTexture(texture);
    const gpu::TextureId next = device->CreateTexture(16, 16, 1, gpu::Format::BGRA8, false);
    ASSERT_NE(next, gpu::kNoTexture);
    // The freed place may be reused, but the new texture gets an id different from the released
    // one.
    EXPECT_NE(next, texture);
    EXPECT_EQ(device->TextureWidth(texture), 0);
    EXPECT_EQ(device->TextureWidth(next), 16);
    // Binding the stale id binds nothing, and releasing it again leaves the new 16-wide texture
    // alone.
    device->SetTexture(0, texture);
    EXPECT_EQ(device->Texture(0), gpu::kNoTexture);
    device->ReleaseTexture(texture);  // does not release `next`
    EXPECT_EQ(device->TextureWidth(next), 16);

    const gpu::BufferId buffer = device->CreateBuffer(16);
    device->ReleaseBuffer(buffer);
    const gpu::BufferId other = device->CreateBuffer(32);
    EXPECT_NE(other, buffer);
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    // Writing through the stale buffer id is refused and the 32-byte buffer made after it keeps
    // its size.
    EXPECT_FALSE(device->WriteBuffer(buffer, 0, bytes, 4));
    EXPECT_EQ(device->BufferSize(buffer), 0u);
    EXPECT_EQ(device->BufferSize(other), 32u);
}

// Every call refused for its arguments counts once and names itself; a call with nothing to do and a
// query that answers "unknown" are no refusals.
TEST(DeviceNull, EveryRefusedCallCountsOnceAndNamesItself) {
    auto device = Device::CreateNull(64, 64);
    // Two levels, 0 and 1, so writing level 2 is refused; the texture is also a render target for
    // the StretchRect case.
    const gpu::TextureId texture = device->CreateTexture(8, 8, 2, gpu::Format::BGRA8, true);
    const gpu::BufferId released = device->CreateBuffer(16);
    device->ReleaseBuffer(released);
    const gpu::Vec4 value{};
    const std::uint32_t texel = 0;
    std::vector<std::uint8_t> bytes;
    using gpu::Filter;
    struct Case {
        const char* call;  // what the refusal's text starts with; null: no refusal
        std::function<void()> run;
    };
    const Case cases[] = {
        {"CreateTexture", [&] { device->CreateTexture(0, 8, 1, gpu::Format::BGRA8, false); }},
        {"CreateTexture", [&] { device->CreateTexture(8, 8, 1, gpu::Format::Depth24S8, true); }},
        {"ReleaseTexture", [&] { device->ReleaseTexture(device->BackBuffer()); }},
        {"WriteTexture", [&] { device->WriteTexture(texture, 2, &texel, 4); }},  // levels 0 and 1
        {"WriteTexture", [&] { device->WriteTexture(texture, 0, &texel, 4); }},  // pitch under a row
        {"ReadTexture", [&] { device->ReadTexture(device->DepthTexture(), 0, &bytes); }},
        {"FillTexture", [&] { device->FillTexture(gpu::TextureId{999}, 0); }},
        {"StretchRect", [&] { device->StretchRect(texture, 1, nullptr, texture, 1, nullptr, Filter::Point); }},
        {"BuildMipChainLater", [&] { device->BuildMipChainLater(texture, 2); }},
        {"CreateBuffer", [&] { device->CreateBuffer(0); }},
        {"ReleaseBuffer", [&] { device->ReleaseBuffer(released); }},
        {"SetTransform", [&] { device->SetTransform(static_cast<gpu::Transform>(3), gpu::Mat4{}); }},
        {"SetLight", [&] { device->SetLight(gpu::kLights, gpu::Light{}); }},
        {"EnableLight", [&] { device->EnableLight(-1, true); }},
        {"SetVertexConstantF", [&] { device->SetVertexConstantF(256, &value); }},
        {"SetPixelConstantF", [&] { device->SetPixelConstantF(0, nullptr); }},
        {"ReleaseShader", [&] { device->ReleaseShader(gpu::ShaderId{999}); }},
        {"DrawUser", [&] { device->DrawUser(gpu::Prim::TriangleList, nullptr, 1, 68); }},
        {"Stage", [&] { device->Stage(gpu::kStages); }},
        {"PopBindings", [&] { device->PopBindings(); }},  // nothing pushed
        {nullptr, [&] { device->ReleaseTexture(gpu::kNoTexture); }},
        {nullptr, [&] { device->ReleaseBuffer(gpu::kNoBuffer); }},
        {nullptr, [&] { device->ReleaseShader(gpu::kNoShader); }},
        {nullptr, [&] { device->SetPixelConstantF(0, nullptr, 0); }},
        {nullptr, [&] { device->DrawUser(gpu::Prim::TriangleList, nullptr, 0, 68); }},
        {nullptr, [&] { EXPECT_EQ(device->TextureWidth(gpu::TextureId{999}), 0); }},
        {nullptr, [&] { EXPECT_EQ(device->BufferSize(released), 0u); }},
    };
    // Counters are reset before each case so that refusedCalls counts that case alone.
    for (const Case& c : cases) {
        device->ResetCounters();
        c.run();
        const gpu::DeviceCounters& counted = device->Counters();
        if (c.call == nullptr) {
            EXPECT_EQ(counted.refusedCalls, 0u) << counted.lastRefusal;
            continue;
        }
        EXPECT_EQ(counted.refusedCalls, 1u) << c.call;
        ASSERT_NE(counted.lastRefusal, nullptr) << c.call;
        // rfind at position 0 only matches at the start, so the refusal text must begin with the
        // call's name and a colon.
        EXPECT_EQ(std::string(counted.lastRefusal).rfind(std::string(c.call) + ":", 0), 0u)
            << counted.lastRefusal;
    }
}

// A frame's counters run from one present to the next, whatever scenes begin in between.
TEST(DeviceNull, FrameCountersRunFromPresentToPresent) {
    // Present closes the frame: the first frame has one draw, and the second collects the draws
    // and refusal of both scenes.
    auto device = Device::CreateNull(64, 64);
    device->SetStream(device->CreateBuffer(3 * 68));
    device->Draw(gpu::Prim::TriangleList, 0, 1);
    device->Present();
    EXPECT_EQ(device->FrameCounters().draws, 1u);
    device->BeginScene();
    device->Draw(gpu::Prim::TriangleList, 0, 1);
    device->SetTexture(9, gpu::kNoTexture);
    device->BeginScene();
    device->Draw(gpu::Prim::TriangleList, 0, 1);
    device->Present();
    // This draw comes after the Present and counts in the next frame, but in the scene counters
    // too, since Present does not restart them: 802 and 804 make their 2.
    device->Draw(gpu::Prim::TriangleList, 0, 1);  // counts in the next frame
    const gpu::DeviceCounters& frame = device->FrameCounters();
    EXPECT_EQ(frame.draws, 2u);
    EXPECT_EQ(frame.refusedCalls, 1u);
    EXPECT_STREQ(frame.lastRefusal, "SetTexture: no such sampler");
    EXPECT_EQ(device->Counters().draws, 2u);  // the scene's: since the second BeginScene
}
