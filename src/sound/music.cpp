// The audio engine and the music voice: the engine start, the music-file command, and the voice that
// plays the music buffer from the current demo time with an endless loop.
#include "sound/music.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/message_box.h"
#include "platform/regular_file.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"

platform::AudioEngine* g_xaudio2 = nullptr;
platform::AudioMasteringVoice* g_masteringVoice = nullptr;
platform::AudioSourceVoice* g_musicVoice = nullptr;
platform::AudioFormat g_musicFormat;
platform::AudioBuffer g_musicSubmission;
std::int32_t g_loopEndCount = 0;
VoiceCallback g_voiceCallback;

namespace {

void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

void ShowAudioFailure(const char* text) { platform::MessageBox(text, nullptr); }

}  // namespace

// --- engine ---

std::int32_t CreateXAudio2(platform::AudioEngine** engine, std::uint32_t flags, std::uint32_t processor) {
    std::unique_ptr<platform::AudioEngine> created = platform::AudioEngine::Create();
    if (!created) return -1;
    *engine = created.release();
    return 0;
}

void InitXAudio2() {
    if (g_xaudio2) return;  // started once; a second engine would open a second device
    platform::AudioEngine* engine = nullptr;
    if (CreateXAudio2(&engine, 0, 0xFFFFFFFFu) < 0) {
        ShowAudioFailure("XA create fail");
        return;  // no engine: every later audio step has nothing to act on
    }
    g_xaudio2 = engine;
    g_xaudio2->StartEngine();
    g_masteringVoice = g_xaudio2->CreateMasteringVoice();
    if (!g_masteringVoice) ShowAudioFailure("XA MVoice fail");
}

void ShutdownAudio() {
    // Deleting the engine closes the device and waits for the audio thread: after this nothing reads
    // the music buffer.
    delete g_xaudio2;
    g_xaudio2 = nullptr;
    g_masteringVoice = nullptr;
    g_musicVoice = nullptr;
}

// --- the music voice ---

std::uint32_t MusicPlayBegin(double frameTime) {
    const double frame = frameTime * 44100.0 / 60.0;
    if (!(frame >= 0.0 && frame < static_cast<double>(kMusicFrames))) return 0;
    return static_cast<std::uint32_t>(frame);
}

void WriteMusicHeader(std::uint8_t* h) {
    std::memcpy(h + 0, "RIFF", 4);
    PutU32(h + 4, kMusicDataBytes + 36);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, 2);
    PutU32(h + 24, kMusicRate);
    PutU32(h + 28, kMusicRate * 4);
    PutU16(h + 32, 4);
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, kMusicDataBytes);
}

void StartMusic() {
    if (g_musicVoice) g_musicVoice->Stop();
    if (g_musicBuffer) WriteMusicHeader(g_musicBuffer);

    g_musicFormat = platform::AudioFormat{};
    g_musicFormat.formatTag = 1;
    g_musicFormat.channels = 2;
    g_musicFormat.samplesPerSec = kMusicRate;
    g_musicFormat.avgBytesPerSec = kMusicRate * 4;
    g_musicFormat.blockAlign = 4;
    g_musicFormat.bitsPerSample = 16;
    g_musicFormat.extraSize = 0;

    g_musicSubmission = platform::AudioBuffer{};
    g_musicSubmission.flags = platform::kAudioEndOfStream;
    g_musicSubmission.audioBytes = kMusicDataBytes;
    g_musicSubmission.audioData = g_musicBuffer ? g_musicBuffer + kMusicHeaderBytes : nullptr;
    g_musicSubmission.playBegin = MusicPlayBegin(g_frameTime);
    g_musicSubmission.playLength = 0;
    g_musicSubmission.loopBegin = 0;
    g_musicSubmission.loopLength = kMusicFrames;
    g_musicSubmission.loopCount = platform::kAudioLoopInfinite;
    g_musicSubmission.context = nullptr;

    // Without an engine or an output device the failure has been reported already; the picture runs on
    // in silence.
    if (!g_xaudio2 || !g_masteringVoice) return;
    g_musicVoice = g_xaudio2->CreateSourceVoice(g_musicFormat);
    if (!g_musicVoice) {
        ShowAudioFailure("XA SVoice fail");
        return;
    }
    g_musicVoice->SubmitSourceBuffer(g_musicSubmission);
    g_musicVoice->Start();
}

void LoadMusicFile(const char* name) {
    if (!g_musicBuffer) return;
    // Only a regular file is read: opening a named pipe or a device could wait for ever.
    std::FILE* file = platform::OpenRegularFileStream(name);
    if (!file) return;
    {
        // The voice may be playing these very bytes.
        platform::AudioLock lock(g_xaudio2);
        (void)std::fread(g_musicBuffer, 1, kMusicBufferBytes, file);
    }
    std::fclose(file);
}

// String: the music file's name; no parameters.
void OpLoadMusicFile() {
    char name[kStringMaxChars + 1];
    const std::size_t length = CopyCommandString(g_pc, name, kStringMaxChars);
    // A string field whose bytes hold no terminator names no file.
    if (g_project[g_pc + kStringOffset + static_cast<std::int32_t>(length)] != 0) return;
    LoadMusicFile(name);
}

// --- the voice callback (given to no voice) ---

void VoiceCallback::OnVoiceProcessingPassStart(std::uint32_t bytesRequired) {
    event.Set();
    if (!g_voiceScratchBuffer) return;
    // Every second byte from byte 44 on, as far as the scratch buffer reaches.
    const std::uint64_t last = kMusicHeaderBytes + 2 * std::uint64_t{bytesRequired};
    for (std::uint64_t i = kMusicHeaderBytes; i < last && i < kVoiceScratchBytes; i += 2) {
        g_voiceScratchBuffer[i] = 0;
    }
}

void VoiceCallback::OnStreamEnd() {
    event.Set();
    g_statusWindowText = "streamEnd";
}

void VoiceCallback::OnBufferStart(void* bufferContext) {
    event.Set();
    g_statusWindowText = "bufStart";
}

void VoiceCallback::OnBufferEnd(void* bufferContext) {
    event.Set();
    g_statusWindowText = "bufEnd";
}

void VoiceCallback::OnLoopEnd(void* bufferContext) {
    event.Set();
    g_loopEndCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(g_loopEndCount) + 11u);
}
