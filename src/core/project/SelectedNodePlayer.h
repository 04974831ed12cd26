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
    SelectedNodePlayer (NodeGraph& graph, NodeTracks& tracks, OutputRouting& outputs, NoteRouter& router) noexcept
        : graph (graph), tracks (tracks), outputs (outputs), router (router)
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
