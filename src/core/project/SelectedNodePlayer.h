#pragma once

namespace kalvo
{

class CompositionNode;
class KalvoProject;

/** Plays a live note on one node, as the selected node hears MIDI that no MIDI
    Input node took: a plug-in node plays it, a Slicer triggers its slice (its
    track unmuted first), a Pattern, Rhythm or Generator passes it on to what it
    is connected to; other kinds ignore it. Message thread.
*/
struct SelectedNodePlayer
{
    static void play (KalvoProject& project, CompositionNode& node, int pitch, float velocity, bool isNoteOn);
};

} // namespace kalvo
