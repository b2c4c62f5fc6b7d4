// The fixed-function pipeline of Direct3D 9, emulated with generated GLSL: one separable vertex program
// and one separable pixel program per distinct state, cached. The vertex program writes the varyings by
// the device's semantic convention (TEXCOORDn = the coordinates of stage n at location n, COLOR0 the
// lit diffuse at 8, COLOR1 the specular at 9), so either half pairs with a shader of the caller's.
//
// Per draw the device asks for the programs that match its state and lets this module fill the state
// block (std140, binding 3) with the matrices, material, lights, fog and stage constants.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <unordered_map>

#include "platform/gpu/device.h"

namespace gpu {

constexpr GLuint kFixedFunctionBlockBinding = 3;

class FixedFunction {
public:
    FixedFunction() = default;
    FixedFunction(const FixedFunction&) = delete;
    FixedFunction& operator=(const FixedFunction&) = delete;
    ~FixedFunction();

    // The program for the device's current state and the stream's layout; 0 when it cannot be built.
    GLuint VertexProgram(Device& device, const VertexLayout& layout);
    // The program for the device's current stage state; textureBound[s] tells whether stage s has a
    // texture (an empty stage reads opaque white).
    GLuint PixelProgram(Device& device, const bool textureBound[kStages]);
    // Fills the state block from the device state and writes it into the buffer.
    void UploadBlock(Device& device, GLuint buffer);
    static std::size_t BlockSize();

    // The generated texts, for tests and for looking into a failure.
    static std::string VertexText(Device& device, const VertexLayout& layout);
    static std::string PixelText(Device& device, const bool textureBound[kStages]);

private:
    std::unordered_map<std::string, GLuint> vertexPrograms_;
    std::unordered_map<std::string, GLuint> pixelPrograms_;
};

}  // namespace gpu
