#pragma once

#include "engine/Plugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace kalvo
{

class CompositionNode;
class NodeCreator;
class NodeGraph;
class NodeTracks;
class OutputRouting;
class PlaybackRebuildRequester;
class PluginNode;
class PolyrhythmClock;
class ProjectModulation;

/** Makes the project's plug-in, effect and MIDI-effect nodes, in steps: resolve
    what to create (a built-in type, or the known plug-in of that name in the
    preferred format), make its track, make the plug-in on it, adopt both in a
    PluginNode the project owns on lane 0 with its output routed, and log the
    result. An effect's track is made before its plug-in is looked up. A failed
    step logs why and leaves no node or plug-in behind; a track made before the
    failure stays in the edit, empty.
    It also takes plug-in nodes apart again: their bindings when the edit goes,
    their plug-in and tracks when the node goes.

    Threads: message thread only; bindings change under the graph lock.
*/
class PluginNodeFactory
{
public:
    enum class Kind
    {
        instrument,
        effect,
        midiEffect,
        internalInstrument,
        internalEffect
    };

    struct Request
    {
        Kind kind;
        juce::String name, format; // a built-in type name for the internal kinds
    };

    /** A MIDI effect's holding track runs at this level, so that it stays silent. */
    static constexpr float holdingTrackVolumeDb = -100.0f;

    /** The collaborators live as long as the factory; none is used while it is made. */
    PluginNodeFactory (NodeGraph&, NodeTracks&, NodeCreator&, PlaybackRebuildRequester&, OutputRouting&,
                       PolyrhythmClock&, ProjectModulation&);
    ~PluginNodeFactory();

    /** The new node, or null (and an error in the log). */
    CompositionNode* create (const Request&);
    /** A built-in effect on the host's own track ahead of its volume and meter, as an
        effect node bound to that track; null (and an error in the log) without. */
    CompositionNode* insertInternalEffect (PluginNode& host, const juce::String& type);

    /** Under the graph lock: every plug-in node lets go of its plug-in and tracks. */
    void releaseBindings();
    /** Deletes the plug-in and the tracks left unused of a node that goes. */
    void removeTracksOf (PluginNode&);
    /** Idle tick: opens the editors of hosted plug-ins loaded long enough ago. */
    void showDueEditorWindows();

private:
    //==============================================================================
    /** What a request resolved to. */
    struct Resolved
    {
        juce::PluginDescription description; // empty for a built-in type
        juce::String pluginType, trackName;
    };

    bool resolve (const Request&, Resolved&);
    engine::AudioTrack* createTrack (const Request&, const Resolved&);
    engine::Plugin::Ptr createPlugin (const Request&, const Resolved&, engine::AudioTrack&);
    CompositionNode* adopt (const Request&, const Resolved&, engine::AudioTrack&, engine::Plugin::Ptr);
    void routeAdoptedTrack (const Request&, engine::AudioTrack&);
    void showEditorSoon (const Resolved&, engine::Plugin::Ptr);
    void logLoaded (const Request&, const Resolved&, engine::AudioTrack&, engine::Plugin&) const;

    NodeGraph& graph;
    NodeTracks& tracks;
    NodeCreator& creator;
    PlaybackRebuildRequester& rebuilds;
    OutputRouting& outputRouting;
    PolyrhythmClock& clock;
    ProjectModulation& modulation;

    /** A hosted plug-in whose editor opens a moment after it was loaded. Only
        its id is kept (the pointer is only compared), so a project that goes
        first takes the request with it and holds no plug-in alive. */
    struct PendingEditorWindow
    {
        engine::EditItemID pluginID;
        const engine::Plugin* plugin = nullptr;
        juce::uint32 dueMs = 0; // juce::Time::getMillisecondCounter()
    };
    std::vector<PendingEditorWindow> pendingEditorWindows; // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginNodeFactory)
};

} // namespace kalvo
