// Programs of random commands with random parameters: every operator, fed garbage, must neither crash
// nor read or write outside its tables (the sanitizer build runs this too).
#include <cstring>
#include <iterator>

#include "player/player.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"

namespace {

class RandomProgramTest : public EngineTest, public ::testing::WithParamInterface<int> {
protected:
    // Both sides of the operators' limits: slot, table and mesh counts, rows, passes, the grid clamp,
    // the text buffer and the 16-bit ends.
    static constexpr std::int32_t kEdges[] = {-32768, -32767, -2, -1, 0, 1, 2, 15, 16, 17, 63, 64, 65, 68, 69,
                                              99, 100, 127, 128, 199, 200, 255, 256, 257, 288, 289, 511, 512,
                                              1023, 1024, 9999, 10000, 32767};
    std::uint32_t state_ = 12345;
    std::uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // Fills `records` commands of random opcodes (never the shader text, whose record is long) and
    // random words, then the end. Five words in eight are small, -100..299: the operators' slot, table
    // and row limits all lie within it (up to 289), and none lies between 300 and 499, where larger
    // small values only made bigger grids and longer loops. One in eight is a value at a limit's edge
    // (kEdges), and two in eight are any 16-bit value, which reaches the larger limits (the 1,023-quad
    // grid clamp, the full scratch mesh, the text buffer) with every size between.
    // With `write` false only the random stream moves on, as far as writing the program would move it.
    void Fill(int records, bool write = true) {
        if (write) std::memset(g_project, 0, kProjectBytes);
        for (int r = 0; r < records; ++r) {
            std::int32_t opcode;
            do opcode = static_cast<std::int32_t>(Next() % 258) - 1;  // -1..256
            while (opcode == kOpShaderText);
            const std::int32_t offset = r * kRecordSize;
            if (write) WriteParam(offset, 0, opcode);
            for (int w = 1; w < 128; ++w) {
                // The low three bits choose the kind, the others the value: the value's draw does not
                // depend on the kind, so every small value comes up.
                const std::uint32_t pick = Next(), kind = pick % 8, rest = pick >> 3;
                std::int32_t value = static_cast<std::int32_t>(rest % 400) - 100;
                if (kind < 2) value = static_cast<std::int32_t>(Next() & 0xFFFF);
                else if (kind == 2) value = kEdges[rest % std::size(kEdges)];
                if (write) WriteParam(offset, w, value);
            }
        }
    }
};

// A thousand programs of one random stream, in four batches that run as tests of their own (side by side
// where there are cores for it); each batch first moves the stream past the programs before it. Each
// program runs two frames: the second starts from what the first left behind (tables, slots, the grid
// shape), at another demo time.
constexpr int kPrograms = 1000, kBatches = 4;

TEST_P(RandomProgramTest, GarbageProgramsRunWithoutFault) {
    const int first = GetParam() * kPrograms / kBatches, last = (GetParam() + 1) * kPrograms / kBatches;
    for (int program = 0; program < first; ++program) Fill(60, false);
    for (int program = first; program < last; ++program) {
        Fill(60);
        for (int frame = 0; frame < 2; ++frame) {
            g_frameTime = frame * 37.5;
            RenderFrame();
        }
    }
    SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(Batches, RandomProgramTest, ::testing::Range(0, kBatches));

}  // namespace
