// The shader-text parser: entry names, the "//vars" scan with its quirks, empty texts, what is passed to
// the compiler, and slots that keep their shaders when a compile fails. The device has no context, so
// the HLSL front end runs for real and the shader objects are bookkeeping only.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assembler/assembler.h"

#include "platform/gpu/hlsl.h"
#include "platform/message_box.h"
#include "render/project_shaders.h"
#include "runtime/command.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"

namespace {

class ShaderTextTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (ShaderSlot& s : g_shaderSlots) s = ShaderSlot{};
    }
    void TearDown() override {
        for (ShaderSlot& s : g_shaderSlots) s = ShaderSlot{};
        EngineTest::TearDown();
    }
};

// A text that compiles, around a given "//vars" block; its functions read the block's variables a and t.
std::string CompilingText(const std::string& markers = "//vs:vs_main\r\n//ps:ps_main\r\n") {
    return markers +
           "//vars\r\nint a;\r\nsampler t : register(s3);\r\n//endvars\r\n"
           "float4 vs_main(float4 p : POSITION) : POSITION { return p * a; }\r\n"
           "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return tex2D(t, uv); }\r\n";
}

struct NameCase {
    std::string line;      // what follows "//vs:" up to and including the line feed
    std::string expected;  // the entry name
};

TEST_F(ShaderTextTest, EntryNameLengthRules) {
    const std::string n29(29, 'a'), n30(30, 'b'), n31(31, 'c'), n40(40, 'd');
    const std::vector<NameCase> cases = {
        {"vs_main\r\n", "vs_main"},
        {n29 + "\r\n", n29},                    // 30 characters before the LF: the CR is dropped
        {n30 + "\r\n", n30 + "\r"},             // 31: the first 31 are kept, the CR with them
        {n31 + "\r\n", n31},                    // 32: the first 31
        {n40 + "\r\n", n40.substr(0, 31)},      // longer names are cut to 31
        {"\r\n", ""},                           // an empty name
        {"\n", ""},                             // no characters at all
        {"short\n", "shor"},                    // without a CR the last letter goes
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = "//vs:" + c.line + "//ps:" + c.line + "x;";
        ParseShaderText(text.c_str(), 5);
        EXPECT_EQ(std::string(g_shaderSlots[5].vertexEntry), c.expected);
        EXPECT_EQ(std::string(g_shaderSlots[5].pixelEntry), c.expected);
    }
}

TEST_F(ShaderTextTest, MissingMarkerOrLineFeedKeepsTheOldName) {
    ParseShaderText("//vs:first\r\n//ps:second\r\n;", 7);
    ParseShaderText("//ps:third\r\n//vs:no line feed", 7);
    EXPECT_STREQ(g_shaderSlots[7].vertexEntry, "first");
    EXPECT_STREQ(g_shaderSlots[7].pixelEntry, "third");
}

struct VarsCase {
    const char* name;
    std::string block;
    std::vector<std::pair<std::string, int>> entries;  // entries 2, 3, ... in order
};

TEST_F(ShaderTextTest, VarsBlockScan) {
    const std::vector<VarsCase> cases = {
        {"int, sampler, int",
         "int a;\r\nsampler t : register(s3);\r\nint b;\r\n",
         {{"a", -1}, {"t", 3}, {"b", -1}}},
        {"tint makes an unnamed integer",
         "int a;\r\nfloat tint;\r\nint b;\r\n",
         {{"a", -1}, {"", -1}, {"b", -1}}},
        {"two-digit register reads one digit",
         "sampler s : register(s12);\r\n",
         {{"s", 1}}},
        {"sampler2D gives the name 2D",
         "sampler2D tex : register(s5);\r\n",
         {{"2D", 5}}},
        {"a sampler without register runs to the block end",
         "sampler t;\r\nfloat x;\r\n",
         {{"t;\r\nfloat", -1}}},
        {"spaces before the name are skipped",
         "int    count;\r\nsampler   pic : register( s7 );\r\n",
         {{"count", -1}, {"pic", 7}}},
        {"an empty block holds nothing", "", {}},
    };
    for (const VarsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "//vs:v\r\n//ps:p\r\n//vars\r\n" + c.block + "//endvars\r\n;";
        ParseShaderText(text.c_str(), 9);
        const ShaderSlot& s = g_shaderSlots[9];
        EXPECT_STREQ(s.variables[0].name, "");
        EXPECT_STREQ(s.variables[1].name, "");
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            EXPECT_EQ(std::string(s.variables[2 + i].name), c.entries[i].first) << "entry " << 2 + i;
            EXPECT_EQ(s.variables[2 + i].kind, c.entries[i].second) << "entry " << 2 + i;
        }
        const std::size_t next = 2 + c.entries.size();
        EXPECT_STREQ(s.variables[next].name, "");
        EXPECT_EQ(s.variables[next].kind, -1);
    }
}

TEST_F(ShaderTextTest, LongNamesAndManyDeclarationsStayInTheRecord) {
    std::string block = "int " + std::string(40, 'n') + ";\r\n";
    for (int i = 0; i < 70; ++i) block += "int v" + std::to_string(i) + ";\r\n";
    const std::string text = "//vars\r\n" + block + "//endvars\r\n;";
    ParseShaderText(text.c_str(), 63);
    const ShaderSlot& s = g_shaderSlots[63];
    EXPECT_EQ(std::string(s.variables[2].name), std::string(31, 'n'));
    EXPECT_STREQ(s.variables[3].name, "v0");
    EXPECT_STREQ(s.variables[63].name, "v60");
}

TEST_F(ShaderTextTest, CompilesIntoTheSlotWithConstantTables) {
    const std::string text = CompilingText();
    EXPECT_EQ(ParseShaderText(text.c_str(), 3), 0) << LastShaderCompileLog();
    const ShaderSlot& s = g_shaderSlots[3];
    EXPECT_NE(s.vertexShader, gpu::kNoShader);
    EXPECT_NE(s.pixelShader, gpu::kNoShader);
    ASSERT_NE(s.vertexConstants, nullptr);
    ASSERT_NE(s.pixelConstants, nullptr);
    EXPECT_NE(s.vertexConstants->Find("a"), nullptr);
    EXPECT_EQ(s.vertexConstants->Find("missing"), nullptr);
}

TEST_F(ShaderTextTest, TheLastCharacterIsNeverCompiled) {
    // The project's texts end in "};"; a stray character after the last brace would not compile.
    const std::string body = CompilingText() + "float4 unused() : COLOR { return 0; }";
    EXPECT_EQ(ParseShaderText((body + ";").c_str(), 4), 0) << LastShaderCompileLog();
    EXPECT_EQ(ParseShaderText((body + "@").c_str(), 4), 0) << LastShaderCompileLog();
    EXPECT_NE(ParseShaderText((body + "@ ").c_str(), 4), 0);
    // A text whose closing brace is its last character loses it; the failure says why.
    const std::string brace = CompilingText() + "float4 unused() : COLOR { return 0; }";
    EXPECT_NE(ParseShaderText(brace.c_str(), 6), 0);
    EXPECT_NE(LastShaderCompileLog().find("of slot 6"), std::string::npos) << LastShaderCompileLog();
    EXPECT_NE(LastShaderCompileLog().find("the last character of the text of slot 6 ('}') is never compiled"),
              std::string::npos)
        << LastShaderCompileLog();
}

// A text declares the samplers of both entry points; the vertex entry point compiles whatever registers
// the pixel entry point's samplers take (s4..s15 lie beyond the vertex samplers), and each stage lists
// only the samplers it reads.
TEST_F(ShaderTextTest, EachEntryPointCompilesWithItsOwnSamplers) {
    for (int reg : {4, 5, 7, 12, 15}) {
        SCOPED_TRACE(reg);
        const std::string text =
            "//vs:vs_main\r\n//ps:ps_main\r\n"
            "sampler heights : register(s1);\r\n"
            "sampler picture : register(s" + std::to_string(reg) + ");\r\n"
            "struct VO { float4 pos : POSITION; float4 c : COLOR0; float2 uv : TEXCOORD0; };\r\n"
            "VO vs_main(float4 p : POSITION, float2 uv : TEXCOORD0) {\r\n"
            "    VO o; o.pos = p; o.uv = uv; o.c = tex2Dlod(heights, float4(uv, 0, 0)); return o; }\r\n"
            "float4 ps_main(float4 c : COLOR0, float2 uv : TEXCOORD0) : COLOR { return c * tex2D(picture, uv); }\r\n;";
        EXPECT_EQ(ParseShaderText(text.c_str(), 3), 0) << LastShaderCompileLog();
        EXPECT_NE(g_shaderSlots[3].vertexShader, gpu::kNoShader);
        EXPECT_NE(g_shaderSlots[3].pixelShader, gpu::kNoShader);

        std::string log;
        gpu::HlslShader vertex, pixel;
        ASSERT_TRUE(gpu::CompileHlsl(text, "vs_main", gpu::ShaderStage::Vertex, &vertex, &log)) << log;
        ASSERT_TRUE(gpu::CompileHlsl(text, "ps_main", gpu::ShaderStage::Pixel, &pixel, &log)) << log;
        EXPECT_EQ(vertex.samplers, (std::vector<std::pair<int, int>>{{1, 17}}));
        EXPECT_EQ(pixel.samplers, (std::vector<std::pair<int, int>>{{reg, reg}}));
    }
}

TEST_F(ShaderTextTest, EmptyTextResetsVariablesAndKeepsShaders) {
    ASSERT_EQ(ParseShaderText(CompilingText().c_str(), 6), 0);
    const gpu::ShaderId vs = g_shaderSlots[6].vertexShader;
    const gpu::ShaderId ps = g_shaderSlots[6].pixelShader;
    ASSERT_STREQ(g_shaderSlots[6].variables[2].name, "a");
    EXPECT_EQ(ParseShaderText("", 6), 0);
    EXPECT_EQ(g_shaderSlots[6].vertexShader, vs);
    EXPECT_EQ(g_shaderSlots[6].pixelShader, ps);
    EXPECT_STREQ(g_shaderSlots[6].vertexEntry, "vs_main");
    EXPECT_STREQ(g_shaderSlots[6].variables[2].name, "");
    EXPECT_EQ(g_shaderSlots[6].variables[3].kind, -1);
}

TEST_F(ShaderTextTest, FailedCompilesKeepThePreviousShaders) {
    ASSERT_EQ(ParseShaderText(CompilingText().c_str(), 8), 0);
    ShaderSlot before = g_shaderSlots[8];

    struct Case {
        std::string markers;
        int result;
    };
    const std::vector<Case> cases = {
        {"//vs:vs_missing\r\n//ps:ps_main\r\n", 1},
        {"//vs:vs_main\r\n//ps:ps_missing\r\n", 2},
        {"//vs:\r\n//ps:\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markers);
        EXPECT_EQ(ParseShaderText(CompilingText(c.markers).c_str(), 8), c.result);
        EXPECT_FALSE(LastShaderCompileLog().empty());
        // The failed side keeps its shader and table; the other is replaced by the new compile.
        const ShaderSlot& now = g_shaderSlots[8];
        EXPECT_EQ(now.vertexShader == before.vertexShader, (c.result & 1) != 0);
        EXPECT_EQ(now.vertexConstants == before.vertexConstants, (c.result & 1) != 0);
        EXPECT_EQ(now.pixelShader == before.pixelShader, (c.result & 2) != 0);
        EXPECT_EQ(now.pixelConstants == before.pixelConstants, (c.result & 2) != 0);
        ASSERT_NE(now.vertexShader, gpu::kNoShader);
        ASSERT_NE(now.pixelShader, gpu::kNoShader);
        ParseShaderText(CompilingText().c_str(), 8);
        before = g_shaderSlots[8];
    }
    // An HLSL error fails both stages; so do texts that the HLSL front end crashes on (a constant
    // declared again with another type, a parameter qualifier at the end of the text), and the slot
    // still works afterwards.
    for (const char* tail : {"float4 oops( { }\r\n;", "float a;\r\n;", "in;"}) {
        SCOPED_TRACE(tail);
        const std::string broken = CompilingText() + tail;
        EXPECT_EQ(ParseShaderText(broken.c_str(), 8), 3);
        EXPECT_EQ(g_shaderSlots[8].vertexShader, before.vertexShader);
        EXPECT_EQ(g_shaderSlots[8].pixelShader, before.pixelShader);
    }
    EXPECT_EQ(ParseShaderText(CompilingText().c_str(), 8), 0);
}

TEST_F(ShaderTextTest, ShaderTextCommandFillsItsSlotAndIgnoresBadSlots) {
    Load("ShaderText 12 <<EOF\n" + CompilingText() + ";\nEOF\nShaderText 64 <<EOF\n" + CompilingText() +
         ";\nEOF\nShaderText -1 <<EOF\n;\nEOF\nEnd\n");
    for (int i = 0; i < 3; ++i) {
        g_pc = Offset(i);
        OpShaderText();
    }
    EXPECT_NE(g_shaderSlots[12].vertexShader, gpu::kNoShader);
    EXPECT_NE(g_shaderSlots[12].pixelShader, gpu::kNoShader);
    EXPECT_STREQ(g_shaderSlots[12].variables[3].name, "t");
    EXPECT_EQ(g_shaderSlots[12].variables[3].kind, 3);
}

TEST_F(ShaderTextTest, EditedShaderCommandNamesTheSlotAndReportsTheEmptyBuffer) {
    if (g_shaderNameTable == nullptr) {
        g_shaderNameTable = static_cast<char*>(AllocateEngineBuffer(4096, "test"));
    }
    Load("CompileEditedShader 5 \"water\"\nCompileEditedShader 70 \"far\"\nEnd\n");
    g_pc = Offset(0);
    OpCompileEditedShader();
    g_pc = Offset(1);
    OpCompileEditedShader();
    EXPECT_STREQ(g_shaderNameTable + 5 * 64, "water");
    const auto& boxes = platform::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "error");
    EXPECT_EQ(boxes[0].caption, "water");
    EXPECT_EQ(g_shaderSlots[5].vertexShader, gpu::kNoShader);
}

TEST_F(ShaderTextTest, EmbeddedProjectShadersCompile) {
    const std::filesystem::path project =
        std::filesystem::path(__FILE__).parent_path() / "../../resources/demo/project.txt";
    const assembler::Result result = assembler::AssembleFile(project);
    ASSERT_TRUE(result.ok) << result.error;
    int texts = 0;
    for (std::size_t at = 0; at + 4 <= result.bytes.size();) {
        const int opcode = static_cast<std::int16_t>(result.bytes[at] | result.bytes[at + 1] << 8);
        if (opcode == assembler::kShaderTextOpcode) {
            const int slot = static_cast<std::int16_t>(result.bytes[at + 2] | result.bytes[at + 3] << 8);
            std::vector<char> text(result.bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                                   result.bytes.begin() + static_cast<std::ptrdiff_t>(at) +
                                       assembler::kShaderTextRecordBytes);
            EXPECT_EQ(ParseShaderText(text.data(), slot), 0) << "slot " << slot << ": "
                                                              << LastShaderCompileLog();
            ++texts;
        }
        at += static_cast<std::size_t>(assembler::RecordBytes(opcode));
    }
    EXPECT_GT(texts, 0);
}

}  // namespace
