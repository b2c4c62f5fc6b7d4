// The XM stream layer: five replaceable callbacks through which every module byte is read, the
// memory-stream callbacks, and the sample callback that takes sample data from sample bank B.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sound/sound_state.h"
#include "sound/xm_format.h"

XmStreamCallbacks g_xmCallbacks = {};

void XmSetStreamCallbacks(XmOpenProc open, XmCloseProc close, XmReadProc read, XmSeekProc seek, XmTellProc tell) {
    if (open && close && read && seek && tell) {
        g_xmCallbacks = {open, close, read, seek, tell};
    } else {
        g_xmCallbacks = {};
    }
}

XmStream* XmStreamOpen(const char* name) {
    if (!g_xmCallbacks.open) return nullptr;  // no callbacks installed: nothing can be opened
    auto* stream = static_cast<XmStream*>(std::calloc(1, sizeof(XmStream)));
    if (!stream) return nullptr;
    stream->handle = g_xmCallbacks.open(name);
    if (!stream->handle) {
        std::free(stream);
        return nullptr;
    }
    return stream;
}

void XmStreamClose(XmStream* stream) {
    if (!stream) return;
    if (g_xmCallbacks.close) g_xmCallbacks.close(stream->handle);
    std::free(stream);
}

std::int32_t XmStreamRead(void* destination, std::int32_t count, XmStream* stream) {
    if (!stream || !g_xmCallbacks.read) return 0;
    return g_xmCallbacks.read(destination, count, stream->handle);
}

void XmStreamSeek(XmStream* stream, std::int64_t offset, std::int32_t whence) {
    if (!stream || !g_xmCallbacks.seek) return;
    g_xmCallbacks.seek(stream->handle, offset, whence);
}

std::int32_t XmStreamTell(XmStream* stream) {
    if (!stream || !g_xmCallbacks.tell) return 0;
    return g_xmCallbacks.tell(stream->handle);
}

// --- memory streams ---

void* MemStreamOpen(const char* name) { return std::calloc(1, sizeof(MemoryStream)); }

std::int32_t MemStreamRead(void* destination, std::int32_t count, void* stream) {
    auto* s = static_cast<MemoryStream*>(stream);
    if (count <= 0) return 0;
    std::int64_t n = count;
    if (std::int64_t{s->position} + count >= s->size) n = std::int64_t{s->size} - s->position;
    if (n <= 0) return 0;
    std::memcpy(destination, s->data + s->position, static_cast<std::size_t>(n));
    s->position += static_cast<std::int32_t>(n);
    return static_cast<std::int32_t>(n);
}

void MemStreamSeek(void* stream, std::int64_t offset, std::int32_t whence) {
    auto* s = static_cast<MemoryStream*>(stream);
    std::int64_t position = s->position;
    if (whence == 0) {
        position = offset;
    } else if (whence == 1) {
        position += offset;
    } else if (whence == 2) {
        position = std::int64_t{s->size} + offset;
    }
    // A position before the start would make the next read copy from before the data.
    s->position = static_cast<std::int32_t>(std::clamp<std::int64_t>(position, 0, s->size));
}

std::int32_t MemStreamTell(void* stream) { return static_cast<MemoryStream*>(stream)->position; }

// --- samples from the bank ---

void XmSampleFromBank(void* destination, std::uint32_t byteCount, std::int32_t bits, std::int32_t instrumentIndex,
                      std::int32_t sampleIndex) {
    auto* out = static_cast<std::uint8_t*>(destination);
    std::memset(out, 0, byteCount);
    const std::int64_t slot = std::int64_t{instrumentIndex} + 1;
    if (!g_sampleBankB || slot < 0 || slot >= kSampleSlots) return;
    // A long sample reads on into the following slots, never past the bank.
    const std::uint64_t start = static_cast<std::uint64_t>(slot) * kSampleSlotBytes;
    const std::uint64_t n = std::min<std::uint64_t>(byteCount, kSampleBankBytes - start);
    std::memcpy(out, g_sampleBankB + start, static_cast<std::size_t>(n));
}
