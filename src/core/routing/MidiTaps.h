#pragma once

#include "engine/Plugin.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <map>

namespace kalvo
{

class IoNodeWiring;
class NodeGraph;
class NodeTracks;
class NoteRouter;
class MidiTapPlugin;
class PluginNode;

/** Brings the MIDI that plug-ins produce back into the node graph. A tap
    (MidiTapPlugin) sits directly behind the plug-in of each node whose MIDI
    goes on: an instrument patched from its "MIDI out" port, or a hosted MIDI
    effect that feeds anything. The audio thread fills the taps; pollMidiTaps
    drains them and routes what they caught: notes through the note router,
    other messages as raw MIDI to the node's targets. A MIDI effect hosted on
    its instrument's track only counts the notes it passes.

    A tap no longer wanted stays on its track, inactive, and is used again when
    it is wanted. The map of taps holds each tap alive while it is in it.

    Threads: updateMidiTap on the message thread; pollMidiTaps on the clock
    thread at the start of a tick, or on the message thread while the clock is
    stopped, always under the graph lock, which also guards every change of the map.
*/
class MidiTaps
{
public:
    MidiTaps (NodeGraph&, NodeTracks&, NoteRouter&, IoNodeWiring&);
    ~MidiTaps();

    /** Puts the node's tap in place, switches it on or off, and keeps the map. */
    void updateMidiTap (PluginNode*);
    /** Under the graph lock: drains every tap. */
    void pollMidiTaps();
    /** Under the graph lock: forgets every tap (the edit goes). */
    void clear();
    /** Takes the node's taps off its tracks (the node goes). */
    void removeTapsOf (PluginNode&);

    /** The node's tap in the map, or null; under the graph lock or on the message thread. */
    MidiTapPlugin* findTap (const juce::Uuid& nodeId) const;

    /** Whether node is a plug-in node that is no MIDI effect, produces MIDI and feeds other from its port 1. */
    static bool sendsMidiOutTo (const class CompositionNode* node, const class CompositionNode* other);

private:
    void handleTappedMidi (PluginNode&, const juce::MidiMessage&);
    MidiTapPlugin* findTapBehindPlugin (const PluginNode&) const;

    NodeGraph& graph;
    NodeTracks& nodeTracks;
    NoteRouter& router;
    IoNodeWiring& ioWiring;
    std::map<juce::Uuid, engine::Plugin::Ptr> taps; // under the graph lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTaps)
};

} // namespace kalvo
