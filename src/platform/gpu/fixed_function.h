// The fixed-function pipeline of Direct3D 9, emulated with generated GLSL: one separable vertex program
// and one separable pixel program per distinct state, cached. The vertex program writes the varyings by
// the device's semantic convention (TEXCOORDn = the coordinates of stage n at location n, COLOR0 the
// lit diffuse at 8, COLOR1 the specular at 9), so either half pairs with a shader of the caller's.
//
// Per draw the device asks for the programs that match its state and lets this module fill the state
// blocks (std140): binding 3 with the matrices, material and lights for the vertex half, binding 4 with
// the fog and stage constants for the pixel half.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gpu/device.h"

namespace gpu {

constexpr GLuint kFixedVertexBlockBinding = 3;
constexpr GLuint kFixedPixelBlockBinding = 4;

class FixedFunction {
public:
    FixedFunction();
    FixedFunction(const FixedFunction&) = delete;
    FixedFunction& operator=(const FixedFunction&) = delete;
    ~FixedFunction();

    // The program for the device's current state and the stream's layout; 0 when it cannot be built.
    // A draw whose key equals the last draw's takes the last program without a look-up.
    GLuint VertexProgram(Device& device, const VertexLayout& layout);
    // The program for the device's current stage state; textureBound[s] tells whether stage s has a
    // texture (an empty stage reads opaque white); fixedVertex: the vertex half is the generated one.
    GLuint PixelProgram(Device& device, const bool textureBound[kStages], bool fixedVertex);
    // Fill the state blocks from the device state and write into their buffers the registers that
    // differ from what was last written there; each returns the bytes written. The vertex block reads
    // the transforms, material and lights again only when `changed` (DirtyBits of gl_device.h) says
    // they were set.
    std::size_t UploadVertexBlock(Device& device, GLuint buffer, std::uint32_t changed);
    std::size_t UploadPixelBlock(Device& device, GLuint buffer);
    static std::size_t VertexBlockSize();
    static std::size_t PixelBlockSize();

    // The generated pixel text, for tests and for looking into a failure.
    static std::string PixelText(Device& device, const bool textureBound[kStages], bool fixedVertex = true);

    struct Cache;  // fixed_function.cpp: programs by key, the last keys, the blocks as last written

private:
    std::unique_ptr<Cache> cache_;
};

}  // namespace gpu
