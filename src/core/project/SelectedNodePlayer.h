#pragma once

namespace kalvo
{

class CompositionNode;
class NodeGraph;
class NodeTracks;
class NoteRouter;
class OutputRouting;

/** Plays a live note on one node, as the selected node hears MIDI that no MIDI
    Input node took: a plug-in node plays it, a Slicer triggers its slice (its
    track unmuted first), a Pattern, Rhythm or Generator passes it on to what it
    is connected to; other kinds ignore it. Message thread.
*/
class SelectedNodePlayer
{
public:
    SelectedNodePlayer (NodeGraph& g, NodeTracks& t, OutputRouting& o, NoteRouter& r) noexcept
        : graph (g), tracks (t), outputs (o), router (r)
    {
    }

    void play (CompositionNode& node, int pitch, float velocity, bool isNoteOn);

private:
    NodeGraph& graph;
    NodeTracks& tracks;
    OutputRouting& outputs;
    NoteRouter& router;
};

} // namespace kalvo
