#pragma once

#include <juce_core/juce_core.h>

namespace kalvo::engine
{
class AudioTrack;
class Edit;
class Engine;
}

namespace kalvo
{

class CompositionNode;

/** The project's edit as the node graph's collaborators reach it: the engine,
    the current edit, and which track belongs to which node. The project
    implements it; the edit it returns changes on new, load and undo, so callers
    look it up each time instead of keeping it.

    Threads: message thread.
*/
class NodeTracks
{
public:
    virtual ~NodeTracks() = default;

    virtual engine::Engine& getEngine() const noexcept = 0;
    /** Null while the project has no edit (between a release and an install). */
    virtual engine::Edit* getEdit() const noexcept = 0;

    /** The node's track: a plug-in node's own track, else the first track that
        carries the node's id (tracks of older files without an id: by name). */
    virtual engine::AudioTrack* findTrackForNode (const CompositionNode* node) const = 0;
    /** Every track that plays the node's sound, each once: its own track, a Waveform
        node's lanes and a plug-in node's extra output pairs. */
    virtual juce::Array<engine::AudioTrack*> findAllTracksForNode (const CompositionNode* node) const = 0;
    /** The node that owns a track, or null. */
    virtual CompositionNode* findNodeForTrack (const engine::AudioTrack* track) const = 0;
    /** Whether the track is one of the current edit's. */
    virtual bool isEditTrack (const engine::AudioTrack* track) const = 0;
    /** Deletes the track when only the project's own plug-ins (volume-and-pan, meter,
        sends, mixer channel, capture, taps) are left on it. */
    virtual void deleteTrackIfUnused (engine::AudioTrack* track) = 0;
};

} // namespace kalvo
