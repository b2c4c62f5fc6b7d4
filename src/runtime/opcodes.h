// The opcode table: for each of the 257 opcodes its kind, its stride and its operator procedure.
#pragma once

#include <cstdint>

using OperatorProc = void (*)();

enum class OpcodeKind : std::int32_t { Control = 0, Command = 1, Modifier = 2 };

struct OpcodeEntry {
    OpcodeKind kind;
    std::int32_t stride;
    OperatorProc procedure;
};

constexpr int kOpcodeCount = 257;
extern OpcodeEntry g_opcodeTable[kOpcodeCount];
extern std::int32_t g_trackHeaderOpcode;  // 188
extern std::int32_t g_trackRowOpcode;     // 189

void InitOpcodeTable();

// The entry of an opcode; an opcode outside 0..256 gets an empty control entry of stride 256.
const OpcodeEntry& LookupOpcode(std::int32_t opcode);

// Opcode numbers by operator name: kOpSceneStart, kOpTorus, ...
enum Opcode : std::int32_t {
#define OPCODE(op, name, kind, folder, chain) k##name = op,
#include "runtime/opcode_list.inc"
#undef OPCODE
    kOpEnd = 0,
    kOpHeader = 1,
    kOpNopAlt = 192,
};

// The operator name of an opcode ("OpTorus"), or null when it has none. Opcode 192 reads "OpNop".
const char* OpcodeName(std::int32_t opcode);

// Every operator procedure.
#define OPCODE(op, name, kind, folder, chain) void name();
#include "runtime/opcode_list.inc"
#undef OPCODE
