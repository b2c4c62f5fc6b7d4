// The sound side's buffers and entry points that the runtime calls.
#pragma once

#include <cstdint>

// Allocated zero-filled by the start-up, used by the music voice and the synthesiser.
constexpr std::uint32_t kSoundBufferBytes = 1411456;
constexpr std::uint32_t kVoiceScratchBytes = 52920256;
constexpr std::uint32_t kMusicBufferBytes = 105840256;
constexpr std::uint32_t kSampleBankBytes = 45158400;
extern std::uint8_t* g_soundTempBuffer;
extern std::uint8_t* g_voiceScratchBuffer;
extern std::uint8_t* g_musicBuffer;
extern std::uint8_t* g_soundWorkBuffer;
extern std::uint8_t* g_sampleBankA;
extern std::uint8_t* g_sampleBankB;

// Starts the audio engine and its mastering voice (reports failures with a message, never stops).
void InitXAudio2();
// Starts the music voice at the play-begin position of the current demo time.
void StartMusic();
// Stops the audio device before any buffer it reads could go away; safe to call more than once.
void ShutdownAudio();

// Layout of the sound buffers: the work and temp buffers hold a 44-byte header area and then 16-bit
// mono samples (sample i at byte 44 + 2i); each bank holds 64 slots of up to 352,800 samples.
constexpr std::int32_t kSoundHeaderBytes = 44;
constexpr std::int32_t kMaxSoundLength = 705600;
constexpr std::int32_t kSampleSlots = 64;
constexpr std::int32_t kSampleSlotBytes = 705600;
constexpr std::int32_t kSlotSamples = 352800;

// N, the number of samples of the sound (44,100 at start); always within 0..kMaxSoundLength.
extern std::int32_t g_soundLength;
