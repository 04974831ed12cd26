#pragma once

#include <juce_events/juce_events.h>

#include <map>

namespace kalvo
{

class NodeGraph;
class NodeTracks;
class Sidechains;
class OutputRouting;

/** Rebuilds the edit's playback graph after the project's wiring changed. While
    a hosted plug-in still loads, or no audio device runs yet, the rebuild waits:
    it polls every pollMs, and after maxPolls polls rebuilds anyway.

    Threads: message thread only.
*/
class RebuildScheduler : private juce::Timer
{
public:
    static constexpr int pollMs = 100;
    static constexpr int maxPolls = 80;

    RebuildScheduler (NodeGraph&, NodeTracks&, OutputRouting&, Sidechains&);
    ~RebuildScheduler() override;

    /** Rebuilds now, or starts waiting (and rebuilds when the wait ends). */
    void rebuild();
    /** Stops a wait without rebuilding. */
    void cancel();
    bool isDeferred() const noexcept { return wait != Wait::none; }
    /** The next rebuild is the first after a load: it enables the loaded
        external plug-ins and unmutes instrument tracks that lead to the Mixer. */
    void markReconnectedAfterLoad() noexcept { reconnectedAfterLoad = true; }

private:
    enum class Wait
    {
        none,
        plugin,
        device
    };

    void timerCallback() override;
    /** Mutes audio inputs that reach no Mixer, and tells whether the rebuild waits for
        plug-ins still loading (true); forced once it gave up. */
    bool readyNodes (bool& forced);
    /** Logs each plug-in node's state when it differs from what the last rebuild logged. */
    void logPluginDiagnostics();

    NodeGraph& graph;
    NodeTracks& nodeTracks;
    OutputRouting& outputRouting;
    Sidechains& sidechains;
    int pollCount = 0;
    Wait wait = Wait::none;
    bool reconnectedAfterLoad = false;
    std::map<juce::String, juce::String> loggedDiagnostics; // node id -> its last lines

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RebuildScheduler)
};

} // namespace kalvo
