// The interpreter's state and its bounded walks of the working copy, and the modifier chain.
#pragma once

#include <cstdint>

extern std::int32_t g_curOpcode;
extern void (*g_currentProcedure)();  // the operator procedure of the command being run
extern std::int32_t g_startMarkerSet;
extern std::int32_t g_startPc;
// Commands one frame walks at most (a whole program holds 10,000); a frame that reaches it ends there.
constexpr std::int32_t kFrameCommandBudget = 1000000;
void RunModifierChain();
// True when a whole command of this opcode fits inside the working copy at `offset`.
bool CommandFits(std::int32_t offset);
// A bounded walk of the working copy: the offset of the command after the one at `offset`, or -1 when
// either does not fit. Walks stop there as they stop at opcode 0.
std::int32_t NextCommandOffset(std::int32_t offset);
// The opcode at an offset of the working copy; a command that would reach past the working copy reads
// as the end of the program.
std::int32_t OpcodeAt(std::int32_t offset);
