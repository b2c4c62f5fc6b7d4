// Command records, parameter access and the opcode table.
#include <set>

#include "runtime/command.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"

namespace {

class CommandTest : public EngineTest {};

// Parameter word w sits at bytes 2w and 2w+1 of the record, so parameter 3 is bytes 6 and 7; a
// write keeps the low 16 bits, so 40000 reads back as 40000 - 65536 = -25536.
TEST_F(CommandTest, ParameterWordsReadSignedAndWriteLow16Bits) {
    Load("Invert 0xFFFF 300\nEnd\n");
    EXPECT_EQ(ReadParam(0, 1), -1);
    EXPECT_EQ(PackColor(ReadParam(0, 2), ReadParam(0, 1), 0), 0x2CFF00u);  // 300 -> 44, -1 -> 255
    WriteParam(0, 3, 40000);
    EXPECT_EQ(ReadParam(0, 3), -25536);
    WriteParam(0, 3, -1);
    EXPECT_EQ(g_project[6], 0xFF);
    EXPECT_EQ(g_project[7], 0xFF);
    // Reading the first four bytes as one int puts the opcode word in the low half and parameter 1
    // in the high half.
    EXPECT_EQ(ReadRecordInt(0, 0), kOpInvert + (-1 << 16));
}

TEST_F(CommandTest, StringSharesBytesWithTheLastWords) {
    Load("Header \"abcdefghijklmnopqrstuvwxyz012345\"\nEnd\n");
    char text[40];
    EXPECT_EQ(CopyCommandString(0, text, 32), 32u);
    EXPECT_STREQ(text, "abcdefghijklmnopqrstuvwxyz012345");
    EXPECT_EQ(g_project[255], 0);
    WriteParam(0, 112, 0x4141);  // bytes 224..225
    CopyCommandString(0, text, 32);
    EXPECT_EQ(std::string(text).substr(0, 3), "aAA");
}

TEST_F(CommandTest, UnterminatedStringIsCutAtTheRecordEnd) {
    Load("Header\nEnd\n");
    for (int b = kStringOffset; b < kRecordSize; ++b) g_project[b] = 'x';
    // The copy stops at the record's end and at the 32-character limit, so the 'y' in the next
    // record never shows.
    g_project[kRecordSize] = 'y';  // the next record must not be read
    char text[64];
    EXPECT_EQ(CopyCommandString(0, text, 32), 32u);
    EXPECT_EQ(std::string(text), std::string(32, 'x'));
}

// 40000 and 65543 wrap into 16 bits, ±1.9 truncate toward zero, and 1e12, NaN and both infinities
// give 0.
TEST_F(CommandTest, ConversionsOfValuesWithoutANumber) {
    struct Case {
        double in;
        int out;
    } cases[] = {{40000.0, -25536}, {-1.9, -1}, {1.9, 1}, {1e12, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0},
                 {-std::numeric_limits<double>::infinity(), 0}, {65536.0 + 7, 7}};
    for (const Case& c : cases) EXPECT_EQ(ToInt16Wrap(c.in), c.out) << c.in;
}

TEST_F(CommandTest, OpcodeTableKindsStridesAndProcedures) {
    int kinds[3] = {};
    std::set<OperatorProc> procedures;
    int withProcedure = 0;
    for (int op = 0; op < kOpcodeCount; ++op) {
        const OpcodeEntry& e = g_opcodeTable[op];
        EXPECT_EQ(e.stride, op == 225 ? 65792 : 256) << op;
        if (e.procedure != nullptr) {
            ++kinds[static_cast<int>(e.kind)];
            ++withProcedure;
            procedures.insert(e.procedure);
        }
    }
    // The kind 1 and kind 2 counts give 243 of the 246 entries with a procedure, so three carry
    // kind 0.
    EXPECT_EQ(kinds[1], 169);
    EXPECT_EQ(kinds[2], 74);
    EXPECT_EQ(withProcedure, 246);
    EXPECT_EQ(procedures.size(), 245u);  // 139 and 192 share the no-op
    EXPECT_EQ(g_opcodeTable[139].procedure, g_opcodeTable[192].procedure);
    EXPECT_NE(g_opcodeTable[kOpMainStart].procedure, g_opcodeTable[kOpSceneStart].procedure);
    for (int op : {0, 1, 9, 24, 25, 27, 29, 30, 59, 66, 75}) {
        EXPECT_EQ(g_opcodeTable[op].procedure, nullptr) << op;
        EXPECT_EQ(g_opcodeTable[op].kind, OpcodeKind::Control) << op;
    }
    for (int op : {2, 82, 83}) EXPECT_EQ(g_opcodeTable[op].kind, OpcodeKind::Control) << op;
    EXPECT_EQ(g_trackHeaderOpcode, 188);
    EXPECT_EQ(g_trackRowOpcode, 189);
    // An opcode outside the table still yields an entry, with no procedure and stride 256.
    EXPECT_EQ(LookupOpcode(-1).procedure, nullptr);
    EXPECT_EQ(LookupOpcode(300).stride, 256);
    EXPECT_STREQ(OpcodeName(167), "OpTorus");
}

}  // namespace
