// The interpreter's state and its walks of the working copy: the bounded step from command to command,
// the start marker, the scene call stack and the modifier chains.
#include "runtime/interpreter.h"

#include "runtime/animation.h"
#include "runtime/command.h"
#include "runtime/opcodes.h"
#include "runtime/scene_stack.h"

std::int32_t g_curOpcode = 0;
OperatorProc g_currentProcedure = nullptr;
std::int32_t g_startMarkerSet = 0;
std::int32_t g_startPc = 0;

std::int32_t g_callStack[kCallStackSize];
std::int32_t g_callDepth = 0;
std::int32_t g_callDepthLimit = kCallStackSize;
std::int32_t g_sceneWindowStart = 0;
std::int32_t g_sceneWindowEnd = 0;

bool CommandFits(std::int32_t offset) {
    if (offset < 0 || offset > kWorkingBytes - 2) return false;
    const std::int32_t stride = LookupOpcode(ReadWordAt(offset)).stride;
    return offset <= kWorkingBytes - stride;
}

std::int32_t NextCommandOffset(std::int32_t offset) {
    if (!CommandFits(offset)) return -1;
    const std::int32_t next = offset + LookupOpcode(ReadWordAt(offset)).stride;
    return CommandFits(next) ? next : -1;
}

std::int32_t OpcodeAt(std::int32_t offset) {
    return CommandFits(offset) ? static_cast<std::int32_t>(ReadWordAt(offset)) : std::int32_t{kOpEnd};
}

void RunModifierChain() {
    // Every chain starts from the whole grid selected: the select-all modifier, reached through the table
    // like every operator of the walk, runs first.
    if (const OperatorProc selectAll = g_opcodeTable[kOpSelAll].procedure) selectAll();
    for (;;) {
        const std::int32_t next = g_pc + LookupOpcode(OpcodeAt(g_pc)).stride;
        const OpcodeEntry& entry = LookupOpcode(OpcodeAt(next));
        g_pc = next;
        if (entry.kind != OpcodeKind::Modifier) return;
        AnimateParameters();
        if (entry.procedure != nullptr) entry.procedure();
    }
}

// No parameters: the modifiers after it run as its chain.
void OpGroup() { RunModifierChain(); }
