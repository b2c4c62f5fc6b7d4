// XM envelopes and voices: the per-tick step of a volume or panning envelope, the channel reset when a
// row names an instrument, and the update that carries a channel's requests into its voice.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "runtime/command.h"
#include "sound/xm_format.h"

namespace {

constexpr double kFrequencyC4 = 8363.0;
constexpr std::int32_t kPeriodC4 = 4608;
constexpr double kPeriodsPerOctave = 768.0;
constexpr std::int64_t kAmigaNumerator = 14317056;
constexpr std::int32_t kLowestStepFrequency = 100;
// 64 x 64 x 65,536 x 64 (volume, envelope, fadeout and master volume at full) gives 127.5.
constexpr double kVolumeScale = 7.4214767664670944e-09;
constexpr std::int32_t kFullFadeout = 65536;

// The signed high 16 bits of a 16.16 value.
std::int32_t HighHalf(std::int32_t fixed) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(fixed) >> 16); }

std::int32_t Fixed(std::uint16_t y) { return static_cast<std::int32_t>(std::uint32_t{y} << 16); }

XmVoice* TwinOf(const XmVoice* voice) {
    const std::ptrdiff_t index = voice - g_xmVoices;
    return &g_xmVoices[index < kXmVoices / 2 ? index + kXmVoices / 2 : index - kXmVoices / 2];
}

bool IsTableVoice(const XmVoice* voice) {
    return voice >= g_xmVoices && voice < g_xmVoices + kXmVoices;
}

}  // namespace

void XmEnvelopeStep(XmChannel* channel, XmEnvelopeState* envelope, std::uint8_t type, std::uint8_t pointCount,
                    const XmEnvelopePoint* points, std::uint8_t loopEnd, std::uint8_t loopStart,
                    std::uint8_t sustain, std::uint8_t flagBit) {
    pointCount = std::min<std::uint8_t>(pointCount, kXmEnvelopePoints);
    const std::int32_t p = envelope->point;
    if (p < 0 || p >= pointCount) {  // past the last point: the value holds
        envelope->value = HighHalf(envelope->fixedValue);
        envelope->tick += 1;
        channel->flags |= flagBit;
        return;
    }
    if (envelope->tick == points[p].x) {
        if ((type & kXmEnvelopeLoop) && p == loopEnd) {
            // Back to the loop start, no update this tick. A loop start past the stored points (a
            // malformed module) is never read: the tick stays, and from the next step on the envelope
            // holds its value, as it does past its last point.
            envelope->point = loopStart;
            if (loopStart < kXmEnvelopePoints) envelope->tick = points[loopStart].x;
        } else if (p == pointCount - 1) {
            envelope->value = points[p].y;
            envelope->done = 1;
            channel->flags |= flagBit;
        } else if ((type & kXmEnvelopeSustain) && p == sustain && !channel->keyOff) {
            envelope->value = points[p].y;  // the tick does not move on: held until the key-off
            channel->flags |= flagBit;
        } else {
            const std::int32_t dx = points[p + 1].x - points[p].x;
            const std::int64_t dy = (std::int64_t{points[p + 1].y} << 16) - (std::int64_t{points[p].y} << 16);
            envelope->delta = dx == 0 ? 0 : static_cast<std::int32_t>(dy / dx);
            envelope->fixedValue = Fixed(points[p].y);
            envelope->value = points[p].y;
            envelope->point = p + 1;
            envelope->tick += 1;
            channel->flags |= flagBit;
        }
        return;
    }
    envelope->fixedValue = static_cast<std::int32_t>(static_cast<std::uint32_t>(envelope->fixedValue) +
                                                     static_cast<std::uint32_t>(envelope->delta));
    envelope->value = HighHalf(envelope->fixedValue);
    envelope->tick += 1;
    channel->flags |= flagBit;
}

void XmResetInstrument(XmChannel* channel, XmSample* sample) {
    channel->volume = sample->volume;
    channel->panning = sample->panning;
    for (XmEnvelopeState* envelope : {&channel->volumeEnvelope, &channel->panningEnvelope}) {
        envelope->tick = 0;
        envelope->point = 0;
        envelope->delta = 0;
        envelope->done = 0;
    }
    channel->volumeEnvelope.value = 64;
    channel->panningEnvelope.value = 32;
    channel->keyOff = 0;
    channel->fadeoutVolume = kFullFadeout;
    if ((channel->vibrato.waveControl & 0x0F) < 4) channel->vibrato.position = 0;
    channel->flags |= kXmUpdateVolume | kXmUpdatePanning;
}

void XmUpdateVoice(XmChannel* channel, XmSample* sample, XmSong* song) {
    XmVoice* voice = channel->voice;
    if (!IsTableVoice(voice)) return;  // playback has not given the channel a voice
    if (!sample) sample = &XmEmptySample;
    const std::int64_t period = std::int64_t{channel->period} + channel->vibratoDelta;
    if (period == 0) channel->flags &= static_cast<std::uint8_t>(~kXmUpdateFrequency);

    if (channel->flags & kXmUpdateTrigger) {
        // A voice still sounding goes on, silenced, while its twin takes the new note.
        if (voice->sample) {
            XmVoice* twin = TwinOf(voice);
            *twin = *voice;
            twin->index = static_cast<std::int32_t>(twin - g_xmVoices);
            voice->volumeA = 0;
            voice->volumeB = 0;
            voice->panGain = 0;
            voice->restGain = 0;
            channel->voice = twin;
            voice = twin;
        }
        voice->sample = sample;
        if (std::int64_t{voice->startOffset} >= std::int64_t{sample->loopStart} + sample->loopLength) voice->startOffset = 0;
        voice->position = static_cast<std::uint32_t>(voice->startOffset);
        voice->positionFraction = 0;
        voice->direction = 1;
        voice->startOffset = 0;
        voice->mixerWords[2] = 0;
        voice->mixerWords[3] = 0;
        voice->mixerWords[6] = 0;
    }

    if (channel->flags & kXmUpdateVolume) {
        float product = static_cast<float>(channel->volume) * static_cast<float>(channel->volumeEnvelope.value);
        product = product * static_cast<float>(channel->fadeoutVolume);
        product = product * static_cast<float>(song->masterVolume);
        product = static_cast<float>(product * kVolumeScale);
        const std::int32_t volume = ToInt32Trunc(product);
        voice->volumeA = volume;
        voice->volumeB = volume;
        voice->panGain = static_cast<std::int32_t>(std::int64_t{volume} * voice->panningB / 255);
        voice->restGain = static_cast<std::int32_t>(std::int64_t{volume} * (255 - std::int64_t{voice->panningB}) / 255);
    }

    if (channel->flags & kXmUpdatePanning) {
        // The envelope swings the panning by at most the distance to the nearer edge.
        const std::int64_t panning = channel->panning;
        const std::int64_t reach = (128 - std::llabs(panning - 128)) / 32;
        const std::int64_t pan =
            std::clamp<std::int64_t>(panning + reach * (std::int64_t{channel->panningEnvelope.value} - 32), 0, 255);
        voice->panningA = static_cast<std::int32_t>(pan);
        voice->panningB = static_cast<std::int32_t>(pan);
        voice->panGain = static_cast<std::int32_t>(std::int64_t{voice->volumeB} * pan / 255);
        voice->restGain = static_cast<std::int32_t>(std::int64_t{voice->volumeB} * (255 - pan) / 255);
    }

    if (channel->flags & kXmUpdateFrequency) {
        std::int64_t f;
        if (song->flags & kXmLinearFrequencies) {
            const double hz = kFrequencyC4 * std::exp2((kPeriodC4 - std::int64_t{channel->period} + channel->vibratoDelta) /
                                                       kPeriodsPerOctave);
            f = hz < 2147483647.0 ? static_cast<std::int64_t>(hz) : INT32_MAX;  // the pitch saturates
        } else {
            f = std::clamp<std::int64_t>(kAmigaNumerator / period, INT32_MIN, INT32_MAX);
        }
        voice->frequency = static_cast<std::int32_t>(f);
        const std::int64_t rate = g_xmMixRate > 0 ? g_xmMixRate : 44100;
        const std::uint64_t stepHz = static_cast<std::uint64_t>(std::max<std::int64_t>(f, kLowestStepFrequency));
        voice->step = static_cast<std::uint32_t>(stepHz / rate);
        voice->stepFraction = static_cast<std::uint32_t>(((stepHz % rate) << 32) / rate);
    }

    if (channel->flags & kXmUpdateRewind) {
        voice->position = 0;
        voice->positionFraction = 0;
        voice->startOffset = 0;
    }
}
