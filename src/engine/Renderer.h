#pragma once

#include "engine/AudioTrack.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kalvo::engine
{

class Edit;

/** Offline rendering of an edit through the same graph code as playback, as fast as it goes.
    Message thread; the edit's live playback pauses for the duration. */
class Renderer
{
public:
    struct Parameters
    {
        juce::File destFile;
        double sampleRate = 48000.0;
        int bitDepth = 24;
        int blockSize = 512;
        juce::Range<double> time; // edit seconds
        juce::Array<const AudioTrack*>
            tracks; // empty: the whole edit; else these, what they feed, and their sidechain keys
        int numChannels = 2; // device channels 0..n-1 (pairs are "waveout_N")

        /** Called before each block with the edit time it covers, in seconds: live MIDI that
            falls in it (a project's clock, driven from here) must be injected by then. */
        std::function<void (juce::Range<double>)> beforeBlock;
    };

    /** Renders to a WAV file; returns an error text, empty on success. */
    static juce::String renderToFile (Edit&, const Parameters&);

    /** Renders into a buffer of numChannels x length; returns an error text, empty on success. */
    static juce::String renderToBuffer (Edit&, const Parameters&, juce::AudioBuffer<float>& result);

    /** Renders block by block, handing each to a callback (the buffer holds that block only). */
    static juce::String render (Edit&, const Parameters&,
                                const std::function<bool (const juce::AudioBuffer<float>&, int numSamples)>& sink);
};

} // namespace kalvo::engine
