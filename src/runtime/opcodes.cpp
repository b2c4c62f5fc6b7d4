/*
 * Fills the opcode table once from the opcode list and answers lookups by number. Before
 * InitOpcodeTable runs, the zero-initialised entries have stride 0, kind Control and no procedure.
 * LookupOpcode and OpcodeName range-check the number before reading either table.
 */
#include "runtime/opcodes.h"

#include <initializer_list>

#include "runtime/command.h"

OpcodeEntry g_opcodeTable[kOpcodeCount];
std::int32_t g_trackHeaderOpcode = 0;
std::int32_t g_trackRowOpcode = 0;

void InitOpcodeTable() {
    // The stride comes first, so opcodes missing from the list still step over exactly one record.
    for (int op = 0; op < kOpcodeCount; ++op) g_opcodeTable[op].stride = g_recordSize;
    g_opcodeTable[kOpShaderText].stride = g_recordSize + 65536;

    // The list entries that follow overwrite these kinds wherever an opcode is listed as well.
    for (int op : {0, 1, 2, 82, 83}) g_opcodeTable[op].kind = OpcodeKind::Control;

#define OPCODE(op, name, opKind, folder, chain)                   \
    g_opcodeTable[op].kind = static_cast<OpcodeKind>(opKind);     \
    g_opcodeTable[op].procedure = &name;
#define OPCODE_SHARED(op, name, kind, folder, chain) OPCODE(op, name, kind, folder, chain)
#include "runtime/opcode_list.inc"
#undef OPCODE
#undef OPCODE_SHARED

    g_trackHeaderOpcode = 188;
    g_trackRowOpcode = 189;
}

const OpcodeEntry& LookupOpcode(std::int32_t opcode) {
    // An opcode outside the table runs nothing, is stepped over and ends a modifier chain.
    static const OpcodeEntry kUnknown{OpcodeKind::Control, kRecordSize, nullptr};
    if (opcode < 0 || opcode >= kOpcodeCount) return kUnknown;
    return g_opcodeTable[opcode];
}

namespace {

struct NameTable {
    const char* names[kOpcodeCount] = {};
    // Built on the first OpcodeName call; opcodes absent from the list keep a null name.
    NameTable() {
#define OPCODE(op, name, kind, folder, chain) names[op] = #name;
#define OPCODE_SHARED(op, name, kind, folder, chain) OPCODE(op, name, kind, folder, chain)
#include "runtime/opcode_list.inc"
#undef OPCODE
#undef OPCODE_SHARED
    }
};

}  // namespace

const char* OpcodeName(std::int32_t opcode) {
    static const NameTable table;
    if (opcode < 0 || opcode >= kOpcodeCount) return nullptr;
    return table.names[opcode];
}

// No parameters.
void OpNop() {}
