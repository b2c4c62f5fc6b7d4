// The wave-file command, which loads a file's samples into the sound, and the tracker list commands,
// whose pattern command rewrites the records after it into one header and its rows.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/regular_file.h"
#include "runtime/command.h"
#include "runtime/opcodes.h"
#include "sound/synth_kernels.h"

namespace {

constexpr std::int32_t kSoundCapacity = (static_cast<std::int32_t>(kSoundBufferBytes) - kSoundHeaderBytes) / 2;
constexpr std::int32_t kLastProjectRecord = kWorkingRecords - 1;

std::uint32_t ReadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::int16_t ReadLe16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

std::uint8_t* Record(std::uint8_t* project, std::int32_t record) { return project + std::size_t(record) * kRecordSize; }

void SetOpcode(std::int32_t record, std::int32_t opcode) {
    WriteParam(record * kRecordSize, 0, opcode);
}

}  // namespace

// String: file name; p1 = 1 repeats the loaded block to fill the sound.
void OpLoadWave() {
    if (!HaveSoundBuffers()) return;
    char name[100];
    CopyCommandString(g_pc, name, sizeof name - 1);
    // Only a regular file is read: a named pipe or a device could make the open or the read wait for ever.
    std::FILE* file = platform::OpenRegularFileStream(name);
    if (file == nullptr) return;
    const std::size_t got = std::fread(g_soundTempBuffer, 1, kSoundBufferBytes, file);
    std::fclose(file);

    // Header fields are trusted for nothing: the data size is held to the bytes actually read (a size
    // of 0xFFFFFFFF, as streaming writers leave it, loads what the file holds).
    const std::int16_t bits = ReadLe16(g_soundTempBuffer + 34);
    const auto present = static_cast<std::int64_t>(got) - kSoundHeaderBytes;
    std::int64_t n = std::clamp<std::int64_t>(std::int64_t{ReadLe32(g_soundTempBuffer + 40)}, 0, std::max<std::int64_t>(present, 0));
    const std::uint8_t* data = g_soundTempBuffer + kSoundHeaderBytes;

    std::int16_t* s = WorkSamples();
    const std::int32_t count = g_soundLength;
    std::memset(s, 0, 2 * static_cast<std::size_t>(count));
    if (bits == 8) {
        n = std::min<std::int64_t>(n, kSoundCapacity);
        for (std::int64_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>((data[i] - 127) * 255);
        n = 2 * n;  // now bytes of 16-bit samples
    } else {
        n = std::min<std::int64_t>(n, 2 * static_cast<std::int64_t>(kSoundCapacity));
        std::memcpy(s, data, static_cast<std::size_t>(n));
    }

    if (ReadParam(g_pc, 1) != 1) return;
    const auto block = static_cast<std::int32_t>(n / 2);
    if (block == 0) return;  // nothing to repeat
    const std::int32_t copies = count / block + 1;
    for (std::int32_t c = 1; c < copies; ++c) {
        const std::int64_t at = std::int64_t(c) * block;
        if (at >= kSoundCapacity) break;
        const auto length = static_cast<std::size_t>(std::min<std::int64_t>(block, kSoundCapacity - at));
        std::memcpy(s + at, s, 2 * length);
    }
}

// p1 rows (negative counts as 0); p2..p4 unused. Makes the p1 + 1 records after it one header and p1
// rows, inserting or removing records, and keeps the edit in the stored project.
void OpTrackPattern() {
    const std::int32_t here = g_pc / kRecordSize;
    const std::int32_t room = kLastProjectRecord - here;  // records after this one up to the last
    const std::int32_t rows = std::max<std::int32_t>(ReadParam(g_pc, 1), 0);
    const std::int32_t wanted = rows + 1;
    const auto opcodeAt = [&](std::int32_t j) { return static_cast<std::int32_t>(ReadParam((here + j) * kRecordSize, 0)); };
    const auto isListRecord = [&](std::int32_t j) {
        const std::int32_t op = opcodeAt(j);
        return op == g_trackHeaderOpcode || op == g_trackRowOpcode;
    };

    std::int32_t end = 0;
    for (std::int32_t j = 1; j <= room; ++j) {
        if (opcodeAt(j) == 0) {
            end = j;
            break;
        }
    }
    if (end == 0) return;  // no end before the last record: the edit has nowhere to stop

    const auto writeList = [&] {
        for (std::int32_t j = 1; j <= wanted; ++j) SetOpcode(here + j, g_trackRowOpcode);
        SetOpcode(here + 1, g_trackHeaderOpcode);
    };

    std::int32_t firstOther = 0;
    for (std::int32_t j = 1; j <= std::min(wanted, end); ++j) {
        if (!isListRecord(j)) {
            firstOther = j;
            break;
        }
    }
    if (firstOther != 0) {
        // Too few list records: move the rest of the program down to make room.
        const std::int32_t k = firstOther - 1;
        const std::int32_t shift = wanted - k;
        if (end + shift > room) return;  // the moved end would leave the program area
        std::memmove(Record(g_project, here + wanted + 1), Record(g_project, here + k + 1),
                     std::size_t(end - k) * kRecordSize);
        writeList();
        std::memcpy(Record(g_projectBase, here + 1), Record(g_project, here + 1), std::size_t(room) * kRecordSize);
        return;
    }

    std::int32_t firstAfter = end;
    for (std::int32_t j = wanted + 1; j < end; ++j) {
        if (!isListRecord(j)) {
            firstAfter = j;
            break;
        }
    }
    if (firstAfter == wanted + 1) return;
    // Surplus list records: move the rest of the program up over them.
    std::memmove(Record(g_project, here + wanted + 1), Record(g_project, here + firstAfter),
                 std::size_t(end - firstAfter) * kRecordSize);
    writeList();
    SetOpcode(here + end - (firstAfter - wanted - 1), 0);
    std::memcpy(Record(g_projectBase, here + 1), Record(g_project, here + 1), std::size_t(end - 1) * kRecordSize);
}

// No parameters. The header, row and end records of a tracker list do nothing when they run.
void OpTrackHeader() {}

// No parameters.
void OpTrackRow() {}

// No parameters.
void OpTrackEnd() {}
