// Draws from memory: the vertices are copied into a streaming buffer of the device's own and drawn from
// there, after which stream 0 is left unbound.
#include <algorithm>

#include "platform/gpu/gl_device.h"

namespace gpu {

namespace {

// Vertices that `primCount` primitives read; 0 for a count that is no draw.
std::uint64_t UserVertexCount(Prim prim, std::uint32_t primCount) {
    const std::uint64_t n = primCount;
    if (n == 0 || n > 0x7FFFFFFFu) {
        return 0;
    }
    switch (prim) {
        case Prim::PointList: return n;
        case Prim::LineList: return 2 * n;
        case Prim::LineStrip: return n + 1;
        case Prim::TriangleList: return 3 * n;
        case Prim::TriangleStrip:
        case Prim::TriangleFan: return n + 2;
    }
    return 0;
}

constexpr std::uint64_t kUserStreamMinBytes = 64 * 1024;
constexpr std::uint64_t kUserStreamMaxBytes = std::uint64_t{1} << 30;

}  // namespace

void Device::DrawUser(Prim prim, const void* vertices, std::uint32_t primCount, std::uint32_t stride) {
    Impl& impl = *impl_;
    const std::uint64_t vertexCount = UserVertexCount(prim, primCount);
    const std::uint64_t bytes = vertexCount * stride;
    if (vertices == nullptr || bytes == 0 || bytes > kUserStreamMaxBytes) {
        if (vertexCount != 0) {  // a count that draws nothing is no refusal
            impl.Refuse("DrawUser: no vertices, a stride of 0, or too many vertices");
        }
        impl.stream = kNoBuffer;
        return;
    }
    const VertexLayout saved = impl.layout;
    impl.layout.stride = stride;
    impl.stream = kNoBuffer;
    NotifyDraw(prim, false, 0, primCount, vertices, static_cast<std::size_t>(bytes));
    if (impl.hasContext) {
        if (BufferSize(userStream_) < bytes) {
            ReleaseBuffer(userStream_);
            userStream_ = CreateBuffer(static_cast<std::size_t>(std::max(bytes, kUserStreamMinBytes)));
        }
        if (userStream_ != kNoBuffer && WriteBuffer(userStream_, 0, vertices, static_cast<std::size_t>(bytes))) {
            impl.stream = userStream_;
            // The observer has seen this draw already, with its vertex bytes.
            DrawObserver observer = std::move(drawObserver_);
            drawObserver_ = nullptr;
            Draw(prim, 0, primCount);
            drawObserver_ = std::move(observer);
        }
    }
    impl.layout = saved;
    impl.stream = kNoBuffer;
}

}  // namespace gpu
