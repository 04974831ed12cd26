#pragma once

#include "composition/plugins/PluginNode.h"
#include "support/EngineTestHelpers.h"
#include "support/MidiTestHelpers.h"
#include "composition/io/SongMidiInputQueue.h"

#include <gtest/gtest.h>

namespace kalvo::test
{

/** A message as the plug-in receives it, with what the song queue stamped on it. */
struct DeliveredMessage
{
    juce::String text;
    uint8_t flushMark = 0;
    uint64_t generation = 0;
};

inline NoteEvent noteOn (int pitch, float velocity = 0.8f, int channel = 1)
{
    NoteEvent e;
    e.note.pitch = pitch;
    e.note.velocity = velocity;
    e.note.channel = channel;
    e.isNoteOn = true;
    return e;
}

inline NoteEvent noteOff (int pitch, int channel = 1)
{
    auto e = noteOn (pitch, 0.8f, channel);
    e.isNoteOn = false;
    return e;
}

/** An engine, an edit and a track bound to a plug-in node. Everything the node
    delivers is caught in a song queue that the rig binds, so tests read the
    exact messages in order. */
struct PluginNodeRig
{
    PluginNodeRig()
    {
        node.setTrack (track);
        node.clearTrackBinding (capture, [] { return 0.0; });
    }

    std::vector<DeliveredMessage> take()
    {
        std::vector<DeliveredMessage> out;

        while (const auto* cell = capture->take())
        {
            out.push_back ({ describe (cell->toMidiMessage()), cell->flushMark, cell->generation });
            capture->releaseTaken();
        }

        return out;
    }

    std::vector<juce::String> takeText()
    {
        std::vector<juce::String> out;

        for (auto& m : take())
            out.push_back (m.text);

        return out;
    }

    std::unique_ptr<engine::Engine> engine = engine::test::makeTestEngine();
    std::unique_ptr<engine::Edit> edit = engine::Edit::createEmpty (*engine);
    engine::AudioTrack* track = edit->insertNewAudioTrack();
    std::shared_ptr<SongMidiInputQueue> capture = std::make_shared<SongMidiInputQueue>();
    PluginNode node;
};

} // namespace kalvo::test
