#pragma once

#include "engine/MidiMessageArray.h"
#include "engine/TempoSequence.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo::engine
{

/** One block handed to Plugin::applyToBuffer on the audio thread.

    destBuffer may be null (a MIDI-only pass). Plug-ins work in place on
    [bufferStartSample, bufferStartSample + bufferNumSamples) of it; MIDI
    time stamps are seconds from the block start, and a plug-in that produces
    MIDI replaces the array's content with its output.
*/
struct PluginRenderContext
{
    juce::AudioBuffer<float>* destBuffer = nullptr;
    int bufferStartSample = 0;
    int bufferNumSamples = 0;

    MidiMessageArray* bufferForMidiMessages = nullptr;
    double midiBufferOffset = 0.0;

    /** Edit time of the block, in seconds. */
    juce::Range<double> editTime;

    bool isPlaying = false;
    bool isRendering = false;

    /** The sidechain source's audio for this block (same sample range), or null. */
    const juce::AudioBuffer<float>* sidechainBuffer = nullptr;

    /** The edit's tempo as the graph took it, for beats within the block; null
        when the caller has none (then the block's bpm holds throughout). */
    const TempoSequence::Map* tempoMap = nullptr;

    /** The edit tempo at the block start. */
    double bpm = 120.0;

    /** The edit time of the block start in beats, along the edit's tempo sequence. */
    double editBeatStart = 0.0;
};

} // namespace kalvo::engine
