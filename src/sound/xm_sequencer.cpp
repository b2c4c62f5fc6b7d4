// The XM sequencer: walks the order table and the pattern rows tick by tick, reads notes and
// instruments, and runs the volume column and the effects of every channel.
#include <algorithm>
#include <cmath>

#include "sound/xm_format.h"

XmChannel g_xmChannels[kXmMaxChannels] = {};
XmVoice g_xmVoices[kXmVoices] = {};

namespace {

constexpr std::int32_t kLinearPeriodBase = 7680;  // 10 octaves x 12 semitones x 16 x 4
constexpr std::int32_t kPeriodsPerSemitone = 64;
constexpr std::int32_t kPortaUpFloor = 56;
constexpr double kVibratoPi = 3.141592;  // the vibrato table's own value of pi
constexpr double kAmigaPeriodC4 = 1712.0;
constexpr std::int32_t kAmigaC4Note = 48;

enum Effect : std::uint8_t {
    kArpeggio = 0,
    kPortaUp = 1,
    kPortaDown = 2,
    kTonePorta = 3,
    kVibrato = 4,
    kTonePortaVolumeSlide = 5,
    kSetPanning = 8,
    kPatternBreak = 0xD,
    kKeyOff = 0x14,
};

std::int32_t ChannelCount(const XmSong* song) { return std::clamp<std::int32_t>(song->channelCount, 0, kXmMaxChannels); }

const XmPattern* OrderPattern(const XmSong* song, std::int32_t order) {
    if (order < 0 || order > 255 || !song->patterns) return nullptr;
    const std::int32_t pattern = song->order[order];
    return pattern < song->patternCount ? &song->patterns[pattern] : nullptr;
}

// The cells of the current row; null when the order entry, its pattern or the row does not exist.
const std::uint8_t* RowCells(const XmSong* song) {
    const XmPattern* pattern = OrderPattern(song, song->currentOrder);
    if (!pattern || !pattern->cells || song->currentRow < 0 || song->currentRow >= pattern->rowCount) return nullptr;
    return pattern->cells + std::int64_t{song->currentRow} * song->channelCount * kXmCellBytes;
}

struct SampleChoice {
    const XmInstrument* instrument;
    XmSample* sample;
};

// The channel's instrument and the sample its map gives for the channel's note; an instrument the song
// does not have gives the empty instrument and sample.
SampleChoice ChooseSample(const XmSong* song, const XmChannel& channel) {
    if (channel.instrumentIndex >= song->instrumentCount || !song->instruments) {
        XmEmptySample.data = nullptr;
        return {&XmEmptyInstrument, &XmEmptySample};
    }
    const XmInstrument* instrument = &song->instruments[channel.instrumentIndex];
    const std::uint8_t s = channel.note < kXmNotes ? instrument->noteToSample[channel.note] : kXmSampleSlots;
    XmSample* sample = s < kXmSampleSlots ? instrument->samples[s] : nullptr;
    return {instrument, sample ? sample : &XmEmptySample};
}

// The period of a note with the Amiga table: C-4 (note 48) at 1,712, finetune in 1/128 semitones.
std::int32_t AmigaNotePeriod(std::uint8_t realNote, std::int8_t finetune) {
    const double octaves = (kAmigaC4Note - realNote) / 12.0 - finetune / 1536.0;
    return static_cast<std::int32_t>(std::lround(kAmigaPeriodC4 * std::exp2(octaves)));
}

void StepEnvelopes(XmChannel& channel, const XmInstrument& instrument, bool rowTick) {
    if (instrument.volumeType & kXmEnvelopeOn) {
        if (!channel.volumeEnvelope.done) {
            XmEnvelopeStep(&channel, &channel.volumeEnvelope, instrument.volumeType, instrument.volumePointCount,
                           instrument.volumePoints, instrument.volumeLoopEnd, instrument.volumeLoopStart,
                           instrument.volumeSustain, kXmUpdateVolume);
        }
    } else if (rowTick && channel.keyOff) {
        channel.volumeEnvelope.value = 0;  // without an envelope a key-off silences at once
    }
    if ((instrument.panningType & kXmEnvelopeOn) && !channel.panningEnvelope.done) {
        XmEnvelopeStep(&channel, &channel.panningEnvelope, instrument.panningType, instrument.panningPointCount,
                       instrument.panningPoints, instrument.panningLoopEnd, instrument.panningLoopStart,
                       instrument.panningSustain, kXmUpdatePanning);
    }
}

void StepFadeout(XmChannel& channel, const XmInstrument& instrument) {
    if (!channel.keyOff) return;
    channel.fadeoutVolume = std::max(0, channel.fadeoutVolume - instrument.fadeout);
    channel.flags |= kXmUpdateVolume;
}

void VolumeSlideDown(XmChannel& channel, std::int32_t amount) {
    channel.volume = std::max(0, channel.volume - amount);
    channel.flags |= kXmUpdateVolume;
}

void VolumeSlideUp(XmChannel& channel, std::int32_t amount) {
    channel.volume = std::min(64, channel.volume + amount);
    channel.flags |= kXmUpdateVolume;
}

void AdvanceVibrato(XmChannel& channel) {
    std::int32_t position = channel.vibrato.position + channel.vibrato.speed;
    if (position > 31) position -= 64;
    channel.vibrato.position = static_cast<std::int8_t>(position);
}

// The volume column on the ticks after the first of a row.
void VolumeColumnLater(XmChannel& channel, std::uint8_t value) {
    const std::int32_t y = value & 0x0F;
    switch (value >> 4) {
    case 0x6:  // volume slide down, every tick
        VolumeSlideDown(channel, y);
        break;
    case 0x7:  // volume slide up, every tick
        VolumeSlideUp(channel, y);
        break;
    case 0xB:  // vibrato with depth y at the kept speed
        channel.vibrato.depth = static_cast<std::uint8_t>(y);
        XmVibrato(&channel);
        AdvanceVibrato(channel);
        break;
    case 0xD:  // panning slide left, unclamped
        channel.panning -= y;
        channel.flags |= kXmUpdatePanning;
        break;
    case 0xE:  // panning slide right, unclamped
        channel.panning += y;
        channel.flags |= kXmUpdatePanning;
        break;
    case 0xF:  // tone portamento
        XmTonePorta(&channel);
        break;
    default:
        break;
    }
}

void RowEffect(XmSong* song, XmChannel& channel, std::uint8_t effect, std::uint8_t parameter) {
    const std::uint8_t x = parameter >> 4;
    const std::uint8_t y = parameter & 0x0F;
    switch (effect) {
    case kPortaUp:  // a non-zero parameter becomes the up speed
        if (parameter) channel.porta.upSpeed = parameter;
        break;
    case kPortaDown:  // a non-zero parameter becomes the down speed
        if (parameter) channel.porta.downSpeed = parameter;
        break;
    case kTonePorta:  // slide toward the row's note instead of starting it
        if (parameter) channel.tonePorta.speed = parameter;
        channel.tonePorta.target = channel.notePeriod;
        channel.flags &= static_cast<std::uint8_t>(~(kXmUpdateTrigger | kXmUpdateFrequency));
        break;
    case kVibrato:  // non-zero nibbles set speed and depth; the delta of the current position
        if (x) channel.vibrato.speed = x;
        if (y) channel.vibrato.depth = y;
        XmVibrato(&channel);
        break;
    case kSetPanning:
        channel.panning = parameter;
        channel.flags |= kXmUpdatePanning;
        break;
    case kPatternBreak:  // decimal row of the next order entry; after the last entry, order 0
        song->nextRow = 10 * x + y;
        if (song->nextRow > 63) song->nextRow = 0;
        song->nextOrder = song->currentOrder + 1;
        if (song->nextOrder >= song->songLength) song->nextOrder = 0;
        break;
    case kKeyOff:  // whatever the parameter
        channel.keyOff = 1;
        break;
    default:  // arpeggio and effect 5 do nothing on the first tick; other effects are not played
        break;
    }
}

void LaterEffect(const XmSong* song, XmChannel& channel, std::uint8_t effect, std::uint8_t parameter) {
    switch (effect) {
    case kArpeggio:  // the row's note, +x, +y semitones in turn; the Amiga table keeps the note
        if (parameter) {
            channel.flags |= kXmUpdateFrequency;
            if (song->flags & kXmLinearFrequencies) {
                const std::int32_t phase = song->tick % 3;
                channel.vibratoDelta = phase == 1   ? kPeriodsPerSemitone * (parameter >> 4)
                                       : phase == 2 ? kPeriodsPerSemitone * (parameter & 0x0F)
                                                    : 0;
            }
        }
        break;
    case kPortaUp:  // never below period 56
        channel.period = std::max(kPortaUpFloor, channel.period - 4 * channel.porta.upSpeed);
        channel.vibratoDelta = 0;
        channel.flags |= kXmUpdateFrequency;
        break;
    case kPortaDown:  // no lower pitch limit (the period only stops at the integer range)
        channel.period = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{channel.period} + 4 * channel.porta.downSpeed, INT32_MAX));
        channel.vibratoDelta = 0;
        channel.flags |= kXmUpdateFrequency;
        break;
    case kTonePorta:
        channel.vibratoDelta = 0;
        XmTonePorta(&channel);
        break;
    case kVibrato:  // the delta at the current position, then the position moves on
        XmVibrato(&channel);
        AdvanceVibrato(channel);
        break;
    default:
        break;
    }
}

}  // namespace

std::int32_t XmOrderRowCount(const XmSong* song, std::int32_t order) {
    const XmPattern* pattern = OrderPattern(song, order);
    return pattern ? pattern->rowCount : 0;
}

void XmTick(XmSong* song) {
    if (!song) return;
    if (song->tick == 0) {
        if (song->nextOrder >= 0) song->currentOrder = song->nextOrder;
        if (song->nextRow >= 0) song->currentRow = song->nextRow;
        XmRowTick(song);
        if (song->nextRow == -1) {
            song->nextRow = song->currentRow + 1;
            // Past the last row (also after a break beyond a short pattern): the next order entry, and
            // after the last one the restart position.
            if (song->nextRow >= XmOrderRowCount(song, song->currentOrder)) {
                song->nextOrder = song->currentOrder + 1;
                if (song->nextOrder >= song->songLength) song->nextOrder = song->restartPosition;
                song->nextRow = 0;
            }
        }
    } else {
        XmEffectTick(song);
    }
    song->tick += 1;
    if (song->tick >= song->speed + song->patternDelay) {  // speed 0 plays a row on every tick
        song->tick = 0;
        song->patternDelay = 0;
    }
}

void XmRowTick(XmSong* song) {
    song->nextOrder = -1;
    song->nextRow = -1;
    const std::uint8_t* row = RowCells(song);
    if (!row) return;
    const bool linear = (song->flags & kXmLinearFrequencies) != 0;
    const std::int32_t channels = ChannelCount(song);
    for (std::int32_t k = 0; k < channels; ++k) {
        XmChannel& channel = g_xmChannels[k];
        const std::uint8_t* cell = row + k * kXmCellBytes;
        const std::uint8_t note = cell[0];
        const std::uint8_t instrumentNumber = cell[1];
        const std::uint8_t volume = cell[2];
        const std::uint8_t effect = cell[3];
        const std::uint8_t parameter = cell[4];
        const bool hasNote = note != 0 && note != kXmKeyOff;

        // A tone portamento keeps the sounding note and instrument.
        const bool porta = effect == kTonePorta || effect == kTonePortaVolumeSlide;
        if (!porta) {
            if (instrumentNumber) channel.instrumentIndex = static_cast<std::uint8_t>(instrumentNumber - 1);
            if (hasNote) channel.note = static_cast<std::uint8_t>(note - 1);
        }
        const SampleChoice choice = ChooseSample(song, channel);
        XmSample* sample = choice.sample;
        if (!porta && choice.instrument != &XmEmptyInstrument) channel.sample = sample;

        channel.flags = 0;
        if (hasNote) {
            channel.realNote = static_cast<std::uint8_t>(sample->relativeNote + note - 1);
            if (linear) {
                channel.notePeriod = kLinearPeriodBase - kPeriodsPerSemitone * channel.realNote - sample->finetune / 2;
            } else {
                channel.notePeriod = AmigaNotePeriod(channel.realNote, sample->finetune);
            }
            if (!porta) channel.period = channel.notePeriod;
            channel.flags = kXmUpdateTrigger;  // also for effect 5
        }
        channel.vibratoDelta = 0;
        channel.flags |= kXmUpdateFrequency | kXmUpdateVolume;

        if (instrumentNumber) XmResetInstrument(&channel, sample);
        if (volume) XmVolumeColumn(&channel, volume);
        if (note == kXmKeyOff || effect == kKeyOff) channel.keyOff = 1;
        StepEnvelopes(channel, *choice.instrument, true);
        StepFadeout(channel, *choice.instrument);
        RowEffect(song, channel, effect, parameter);
        XmUpdateVoice(&channel, sample, song);
    }
}

void XmEffectTick(XmSong* song) {
    const std::uint8_t* row = RowCells(song);
    if (!row) return;
    const std::int32_t channels = ChannelCount(song);
    for (std::int32_t k = 0; k < channels; ++k) {
        XmChannel& channel = g_xmChannels[k];
        const std::uint8_t* cell = row + k * kXmCellBytes;
        const SampleChoice choice = ChooseSample(song, channel);
        channel.vibratoDelta = 0;
        channel.flags = 0;
        StepEnvelopes(channel, *choice.instrument, false);
        StepFadeout(channel, *choice.instrument);
        if (cell[2]) VolumeColumnLater(channel, cell[2]);
        LaterEffect(song, channel, cell[3], cell[4]);
        XmUpdateVoice(&channel, choice.sample, song);
    }
}

void XmVolumeColumn(XmChannel* channel, std::uint8_t value) {
    const std::int32_t y = value & 0x0F;
    if (value >= 0x10 && value <= 0x50) {  // set volume 0..64
        channel->volume = value - 0x10;
        channel->flags |= kXmUpdateVolume;
        return;
    }
    switch (value >> 4) {
    case 0x6:  // volume slide down, also on this first tick
    case 0x8:  // fine volume slide down
        VolumeSlideDown(*channel, y);
        break;
    case 0x7:  // volume slide up, also on this first tick
    case 0x9:  // fine volume slide up
        VolumeSlideUp(*channel, y);
        break;
    case 0xA:  // vibrato speed
        channel->vibrato.speed = static_cast<std::uint8_t>(y);
        break;
    case 0xB:  // vibrato depth; the vibrato itself runs on the later ticks
        channel->vibrato.depth = static_cast<std::uint8_t>(y);
        break;
    case 0xC:  // set panning in steps of 16
        channel->panning = 16 * y;
        channel->flags |= kXmUpdatePanning;
        break;
    case 0xD:  // panning slide left, unclamped
        channel->panning -= y;
        channel->flags |= kXmUpdatePanning;
        break;
    case 0xE:  // panning slide right, unclamped
        channel->panning += y;
        channel->flags |= kXmUpdatePanning;
        break;
    case 0xF:  // tone portamento toward the row's note, speed 16y when y is not 0; keeps the frequency request
        if (y) channel->tonePorta.speed = static_cast<std::uint8_t>(16 * y);
        channel->tonePorta.target = channel->notePeriod;
        channel->flags &= static_cast<std::uint8_t>(~kXmUpdateTrigger);
        break;
    default:
        break;
    }
}

void XmTonePorta(XmChannel* channel) {
    const std::int64_t step = 4 * std::int64_t{channel->tonePorta.speed};
    const std::int64_t target = channel->tonePorta.target;
    if (channel->period < target) {
        channel->period = static_cast<std::int32_t>(std::min(target, channel->period + step));
    } else if (channel->period > target) {
        channel->period = static_cast<std::int32_t>(std::max(target, channel->period - step));
    }
    channel->flags |= kXmUpdateFrequency;
}

void XmVibrato(XmChannel* channel) {
    const std::int32_t q = channel->vibrato.position;
    std::int32_t w = 255;  // square
    switch (channel->vibrato.waveControl & 3) {
    case 0:  // sine
        w = static_cast<std::int32_t>(std::fabs(std::sin(2.0 * kVibratoPi * q / 64.0)) * 256.0);
        break;
    case 1:  // ramp
        w = q >= 0 ? (8 * q) % 256 : 255 - (8 * q) % 256;
        break;
    default:
        break;
    }
    std::int32_t delta = ((channel->vibrato.depth * w) >> 5) & ~3;
    if (q >= 0) delta = -delta;
    channel->vibratoDelta = delta;
    channel->flags |= kXmUpdateFrequency;
}
