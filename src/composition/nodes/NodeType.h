#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The node type codes. They are stored in project files, presets and the
    clipboard, so the numbers never change. */
struct NodeType
{
    enum Code : int
    {
        pattern = 0,
        generator = 1,
        playhead = 2,
        transformer = 3,
        plugin = 4,
        mixer = 5,
        rhythm = 6,
        waveform = 7,
        slicer = 8,
        sequencer = 9,
        midiOutput = 10,
        midiInput = 11,
        group = 12,
        groupInput = 13,
        groupOutput = 14,
        liveCode = 15,
        granular = 16,
        oscInput = 17,
        oscOutput = 18,
        audioInput = 19,
        linkAudioInput = 20,
        midiSplitter = 21,
        midiCCOut = 22
    };

    /** "Pattern", "Generator", ... for a known code, "Unknown" for any other. */
    static juce::String getName (int code);
};

} // namespace kalvo
