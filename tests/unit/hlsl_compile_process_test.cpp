// The HLSL compiling process: a text that crashes the front end or runs past the process's limits (a
// macro that doubles forty times) fails like any bad text, is not tried again in a fresh process, and the
// next text compiles in a new one.
#include <gtest/gtest.h>

#include <string>

#include "platform/gpu/hlsl.h"

namespace {

constexpr const char* kGood = "float4 main() : COLOR { return 1; }\n";

std::string MacroDoubling(int times) {
    std::string text = "#define M0 1\n";
    for (int i = 1; i <= times; ++i) {
        text += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + "+M" + std::to_string(i - 1) + "\n";
    }
    return text + "float4 main() : COLOR { return M" + std::to_string(times) + "; }\n";
}

TEST(HlslCompileProcess, TextThatEndsTheProcessFailsOnceAndTheNextTextCompiles) {
    gpu::HlslShader shader;
    std::string log;
    ASSERT_TRUE(gpu::CompileHlsl(kGood, "main", gpu::ShaderStage::Pixel, &shader, &log)) << log;
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a front-end crash (a constant declared again with another type)",
         "int a;\nfloat4 main() : COLOR { return a; }\nfloat a;\n"},
        {"a macro expanding to 2^40 terms", MacroDoubling(40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t started = gpu::CompileProcessesStarted();
        EXPECT_FALSE(gpu::CompileHlsl(c.text, "main", gpu::ShaderStage::Pixel, &shader, &log));
        EXPECT_NE(log.find("the HLSL compiler failed on this text"), std::string::npos) << log;
        EXPECT_EQ(gpu::CompileProcessesStarted(), started) << "the text was tried again in a fresh process";
        EXPECT_TRUE(gpu::CompileHlsl(kGood, "main", gpu::ShaderStage::Pixel, &shader, &log)) << log;
        EXPECT_EQ(gpu::CompileProcessesStarted(), started + 1) << "the process had not ended";
    }
}

}  // namespace
