#pragma once

#include "composition/notes/NoteEvent.h"
#include "composition/routing/NoteRoute.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <unordered_map>

namespace kalvo
{

class CompositionNode;
class NoteRoutingGraph;
class PluginNode;
struct Connection;

/** Carries the note events of the project's nodes along their output
    connections: per-lane ports, port filters, the MIDI-out port of instruments,
    group terminals, MIDI effects that pass notes on, transformers, MIDI
    splitters (by channel), MIDI and OSC outputs, and a depth limit that ends
    loops.

    The route table (each source's resolved targets) is built on the message
    thread by refresh(), which the graph's owner calls after every change of the
    graph and on its idle tick. It reaches the clock thread through one atomic
    pointer swap made under the graph lock; the table it replaces is freed on
    the message thread after the swap, never on the clock thread.

    Threads: routeNoteEvent and routeNoteEventSlow run on the clock thread
    inside a tick, or on the message thread (they take the graph lock), and
    only read the table. While the table is older than the graph version (a
    change the message thread has not caught up with yet) they walk the
    connections uncached. Everything else is for the message thread.
*/
class NoteRouter
{
public:
    /** Routes at a depth above this deliver nothing. */
    static constexpr int maxRouteDepth = 16;

    explicit NoteRouter (NoteRoutingGraph&);
    ~NoteRouter();

    //==============================================================================
    void routeNoteEvent (CompositionNode* source, const NoteEvent& event, int portFilter, int depth);
    /** The uncached walk: the graph's node list and each source's connection list. */
    void routeNoteEventSlow (CompositionNode* source, const NoteEvent& event, int portFilter, int depth);

    /** The callback a note source's events leave through: depth 0, except for
        what a transformer emits while the router delivers to it. */
    NoteEventCallback makeCallbackFor (CompositionNode& node);

    /** Under the graph lock: resets the plug-in nodes the node's notes reach, and
        the transformers, groups and passing MIDI effects on the way. */
    void silenceNotesReachedFrom (CompositionNode& node, int depth = 0);

    /** The message a slicer or granular plug-in queues for a note: always channel 1, key
        pitch & 127, a note-on's velocity byte velocity x 127 truncated to 1..127, a
        note-off's 0. Three bytes, so nothing is allocated (clock thread). */
    static juce::MidiMessage makeSampleQueueMessage (int pitch, float velocity, bool isNoteOn) noexcept;

    //==============================================================================
    // Route table (message thread)
    /** Builds and publishes a table when the graph version moved since the last one. */
    void refresh();
    /** Drops the table; the next refresh builds one. */
    void clear();
    /** The graph version of the published table (0 while there is none). */
    int getVersion() const noexcept;
    /** The published routes of a node, or null; under the graph lock or on the message thread. */
    const RouteEntry* findEntry (const CompositionNode* node) const;

private:
    //==============================================================================
    struct Table
    {
        std::unordered_map<const CompositionNode*, RouteEntry> entries;
        int version = 0;
    };

    std::unique_ptr<Table> buildTable (int version) const;
    void publish (std::unique_ptr<Table> next);
    const Table* getCurrentTable() const noexcept;

    RouteTarget makeRouteTarget (CompositionNode& target, const Connection& connection) const;
    static bool routeSkipsTarget (const CompositionNode& source, const NoteEvent& event, int portFilter,
                                  int targetSourcePort);
    /** Plays the event; true when it continues from the node (a MIDI effect that passes it on). */
    static bool deliverNoteToPluginNode (PluginNode& node, const NoteEvent& event);
    void deliverToTarget (const RouteTarget& target, const NoteEvent& event, int depth, bool slowPath);

    //==============================================================================
    NoteRoutingGraph& graph;
    std::unique_ptr<Table> ownedTable; // message thread
    std::atomic<const Table*> publishedTable { nullptr }; // written under the graph lock
    int transformerOutputDepth = 0; // under the graph lock: depth of a transformer's output while it is delivered to

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteRouter)
};

} // namespace kalvo
