#pragma once

#include "engine/MidiMessageArray.h"
#include "engine/dsp/PitchBendTracker.h"
#include "engine/dsp/VoiceAllocator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cmath>

namespace kalvo
{

/** Plays a block's MIDI on a fixed set of 16 voices: notes start and stop at
    their sample (the time stamp times the rate, rounded, within the block), a
    seventeenth note steals the oldest released or else the oldest held voice,
    pitch bend is tracked per channel (a default range until an RPN sets one),
    and the sustain pedal holds released keys.

    A Voice provides prepare (rate), noteStarted (note, velocity 0..1, channel;
    also on a voice that still sounds), noteStopped (allow tail-off),
    stopQuickly, reset, isActive and render (left, right or null, count, the 17
    bend values by channel) returning false once it has fallen silent; it adds
    into the pointers. A Voice with a static renderPair renders two sounding
    voices at once, which must add what their two render calls would. Audio thread after prepare; no allocation, no lock.
*/
template <typename Voice>
class PolyVoiceRenderer
{
public:
    static constexpr int numVoices = engine::VoiceAllocator::maxVoices;

    explicit PolyVoiceRenderer (float defaultBendRangeSemitones) : pitchBend (defaultBendRangeSemitones)
    {
        allocator.setMode (engine::VoiceAllocator::Mode::poly);
        allocator.setNumVoices (numVoices);
    }

    std::array<Voice, numVoices>& getVoices() noexcept { return voices; }

    /** Message thread, while not rendering. */
    void prepare (double sampleRate)
    {
        for (auto& v : voices)
            v.prepare (sampleRate);

        allocator.reset();
        // The MIDI it was configured with (pitch-bend ranges, the MPE zone) is not the device's.
        pitchBend.centreBends();
        activeVoices.store (0);
    }

    /** Every voice silent at once; the pitch-bend ranges set by RPNs stay. */
    void reset() noexcept
    {
        for (auto& v : voices)
            v.reset();

        allocator.reset();
        pitchBend.centreBends();
        activeVoices.store (0, std::memory_order_relaxed);
    }

    /** Clears the block range and adds the voices into it (channels 0 and 1). */
    void renderBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, engine::MidiMessageArray* midi,
                      double sampleRate) noexcept
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, startSample, numSamples);

        int position = 0;

        if (midi != nullptr && numSamples > 0)
        {
            midi->sortByTimestamp();

            for (auto& m : *midi)
            {
                const int at = juce::jlimit (0, numSamples - 1, (int) std::nearbyint (m.getTimeStamp() * sampleRate));

                if (at > position)
                {
                    renderVoices (buffer, startSample + position, at - position);
                    position = at;
                }

                handleMidiMessage (m);
            }
        }

        if (position < numSamples)
            renderVoices (buffer, startSample + position, numSamples - position);

        int sounding = 0;

        for (auto& v : voices)
            sounding += v.isActive() ? 1 : 0;

        activeVoices.store (sounding, std::memory_order_relaxed);
    }

    /** Voices sounding after the last block; any thread. */
    int getNumActiveVoices() const noexcept { return activeVoices.load (std::memory_order_relaxed); }

    /** One message at the current position of the block. */
    void handleMidiMessage (const juce::MidiMessage& m) noexcept
    {
        if (m.isNoteOn())
        {
            const auto a = allocator.noteOn (m.getNoteNumber(), m.getChannel());

            if (a.voice >= 0)
                voices[(size_t) a.voice].noteStarted (a.note, m.getFloatVelocity(), a.channel);
        }
        else if (m.isNoteOff())
        {
            apply (allocator.noteOff (m.getNoteNumber(), m.getChannel()));
        }
        else if (m.isAllNotesOff())
        {
            for (auto& v : voices)
                v.noteStopped (true);

            allocator.reset();
        }
        else if (m.isAllSoundOff())
        {
            for (auto& v : voices)
                v.stopQuickly();

            allocator.reset();
        }
        else if (m.isResetAllControllers())
        {
            pitchBend.reset();
        }
        else if (m.isSustainPedalOn() || m.isSustainPedalOff())
        {
            engine::VoiceAllocator::Action released[numVoices];
            int numReleased = 0;
            allocator.setSustainPedal (m.isSustainPedalOn(), released, numReleased);

            for (int i = 0; i < numReleased; ++i)
                apply (released[i]);
        }
        else
        {
            pitchBend.processMessage (m);
        }
    }

private:
    void apply (const engine::VoiceAllocator::Action& a) noexcept
    {
        if (a.voice >= 0 && a.type == engine::VoiceAllocator::Action::Type::release)
            voices[(size_t) a.voice].noteStopped (true);
    }

    void renderVoices (juce::AudioBuffer<float>& buffer, int start, int num) noexcept
    {
        float* left = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0, start) : nullptr;
        float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, start) : nullptr;

        if (left == nullptr)
            return;

        const float* bend = pitchBend.getBendSemitones();

        for (int i = 0; i < numVoices; ++i)
        {
            auto& v = voices[(size_t) i];

            if (! v.isActive())
                continue;

            if constexpr (rendersInPairs)
            {
                // The next sounding voice renders beside this one, with the same sum.
                int j = i + 1;

                while (j < numVoices && ! voices[(size_t) j].isActive())
                    ++j;

                if (j < numVoices)
                {
                    bool first = true, second = true;
                    Voice::renderPair (v, voices[(size_t) j], left, right, num, bend, first, second);

                    if (! first)
                        allocator.voiceFinished (i);

                    if (! second)
                        allocator.voiceFinished (j);

                    i = j;
                    continue;
                }
            }

            if (! v.render (left, right, num, bend))
                allocator.voiceFinished (i);
        }
    }

    /** A Voice may render two voices at once: renderPair (a, b, left, right, count, bend, a sounding, b sounding). */
    static constexpr bool rendersInPairs = requires (Voice & a, float* out, const float* bend, bool& flag)
    {
        Voice::renderPair (a, a, out, out, 0, bend, flag, flag);
    };

    std::array<Voice, numVoices> voices;
    engine::VoiceAllocator allocator;
    engine::PitchBendTracker pitchBend;
    std::atomic<int> activeVoices { 0 };
};

} // namespace kalvo
