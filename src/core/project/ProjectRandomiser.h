#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kalvo
{

class CompositionNode;
class MixerNode;
class NodeCreator;
class NodeGraph;
class NodePlaybackWiring;
class NodeTrackPlugins;
class PluginNode;
class SceneHost;

/** Builds a random, playable project into a project that holds only its Mixer:
    a tempo and a key, one to three melodic chains (a note source, optional
    transformers, a scale quantizer, a built-in instrument with a factory preset
    and up to two effects, each ending in the Mixer), usually a drum chain,
    sometimes effect buses fed by mixer sends, and often LFOs on plug-in
    parameters.

    Every choice is a draw from the given generator, in a fixed order, so that a
    seeded generator builds the same project every time. A node or plug-in that
    cannot be made is left out and the rest is built. The caller draws the
    canvas and takes the undo snapshot afterwards. Message thread only.
*/
class ProjectRandomiser
{
public:
    /** What it builds into (the project is all but the track plug-ins). */
    struct Target
    {
        NodeGraph& graph;
        NodeCreator& creator;
        /** Wires transformers before they are added. */
        NodePlaybackWiring& wiring;
        /** Mixer sends. */
        NodeTrackPlugins& trackPlugins;
        /** Tempo, master key and the modulation matrix. */
        SceneHost& host;

        /** The window's own connect paths; where one is empty the creator connects. */
        struct Connections
        {
            /** Port 0 to port 0 (into an instrument or an effect), logged. */
            std::function<void (CompositionNode& source, CompositionNode& target)> connectNodes;
            /** To the next free Mixer channel, logged. */
            std::function<void (CompositionNode& node)> connectToMixer;
            /** A bus send or return path, reported as a new connection. */
            std::function<void (CompositionNode& source, int sourcePort, CompositionNode& target, int targetPort)>
                connectBusPath;
        } connections = {};
    };

    /** uniqueName turns a type name into a node name no node has yet. */
    ProjectRandomiser (Target target, MixerNode& mixer, juce::Random& random,
                       std::function<juce::String (const juce::String&)> uniqueName);

    void build();

    /** Appends count random built-in effects behind the instrument, 190 apart from
        x; returns the last node of the chain (the instrument when none was made). */
    CompositionNode* addRandomEffects (PluginNode* instrument, int count, float x, float y);

    static constexpr float sourceX = 100.0f, firstFollowerX = 285.0f, chainStepX = 155.0f, effectStepX = 190.0f;
    static constexpr float firstRowY = 130.0f, rowStepY = 195.0f;
    static constexpr float firstBusX = 480.0f, busStepX = 260.0f;

private:
    int draw (int n) { return random.nextInt (n); }
    float unit() { return random.nextFloat(); }
    bool chance (int percent) { return random.nextInt (100) < percent; }

    CompositionNode* adopt (std::unique_ptr<CompositionNode> node, const juce::String& typeName, float x, float y);
    void place (CompositionNode& node, const juce::String& typeName, float x, float y);
    /** Between note nodes: recorded and wired, without a log line. */
    void connect (CompositionNode* source, CompositionNode* target);
    /** Into an instrument or an effect. */
    void connectLogged (CompositionNode* source, CompositionNode* target);
    void connectToMixer (CompositionNode* node);
    void connectBusPath (CompositionNode& source, int sourcePort, CompositionNode& target, int targetPort);
    void applyRandomPreset (PluginNode& node, const juce::String& typeId);

    void buildMelodicChain (int row, int numChains);
    CompositionNode* addMelodicSource (float y);
    CompositionNode* addFirstTransformer (float y);
    CompositionNode* addSecondTransformer (float x, float y);
    void buildDrumChain (float y);
    void buildBuses (float y);
    void addModulation();

    Target into;
    MixerNode& mixer;
    juce::Random& random;
    std::function<juce::String (const juce::String&)> uniqueName;
    int root = 0;
    juce::String scale { "Major" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectRandomiser)
};

} // namespace kalvo
