// The fixed-function pipeline of Direct3D 9, emulated with generated GLSL: one separable vertex program
// and one separable pixel program per distinct state, cached. The vertex program writes the varyings by
// the device's semantic convention (TEXCOORDn = the coordinates of stage n at location n, COLOR0 the
// lit diffuse at 8, COLOR1 the specular at 9), so either half pairs with a shader of the caller's.
//
// Per draw the device asks for the programs that match its state and lets this module fill the state
// block (std140, binding 3) with the matrices, material, lights, fog and stage constants.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gpu/device.h"

namespace gpu {

constexpr GLuint kFixedFunctionBlockBinding = 3;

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
    // texture (an empty stage reads opaque white).
    GLuint PixelProgram(Device& device, const bool textureBound[kStages]);
    // Fills the state block from the device state and writes into the buffer the registers that differ
    // from what it last wrote there. The transforms, material and lights are read again only when
    // `changed` (DirtyBits of gl_device.h) says they were set. Returns the bytes written.
    std::size_t UploadBlock(Device& device, GLuint buffer, std::uint32_t changed);
    // Forgets what the buffer holds: the next upload writes the whole block.
    void InvalidateBlock();
    static std::size_t BlockSize();

    // The generated texts, for tests and for looking into a failure.
    static std::string VertexText(Device& device, const VertexLayout& layout);
    static std::string PixelText(Device& device, const bool textureBound[kStages]);

    struct Cache;  // fixed_function.cpp: programs by key, the last keys, the last block

private:
    std::unique_ptr<Cache> cache_;
};

}  // namespace gpu
