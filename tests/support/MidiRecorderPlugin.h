#pragma once

#include "engine/Plugin.h"

#include <vector>

namespace kalvo::test
{

/** Records where the note-ons it receives fall, in samples counted from its first
    block, and their note numbers, and passes all MIDI on unchanged. Register it with
    createBuiltInType<MidiRecorderPlugin>() and put it in front of an instrument. */
struct MidiRecorderPlugin : public engine::Plugin
{
    explicit MidiRecorderPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info)
    {
        seen.reserve (4096);
        notes.reserve (4096);
    }
    static constexpr const char* xmlTypeName = "test_midi_recorder";

    juce::String getName() const override { return "Recorder"; }
    juce::String getPluginType() override { return xmlTypeName; }
    bool takesMidiInput() override { return true; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}

    void applyToBuffer (const engine::PluginRenderContext& rc) noexcept override
    {
        if (rc.bufferForMidiMessages != nullptr)
            for (auto& m : *rc.bufferForMidiMessages)
                if (m.isNoteOn() && seen.size() < seen.capacity())
                {
                    seen.push_back (blockStart + juce::roundToInt (m.getTimeStamp() * sampleRate));
                    notes.push_back (m.getNoteNumber());
                }

        blockStart += rc.bufferNumSamples;
    }

    std::vector<int> seen;
    std::vector<int> notes; // the note number of each entry of seen
    int blockStart = 0;
};

} // namespace kalvo::test
