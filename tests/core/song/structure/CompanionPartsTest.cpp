#include "composition/clock/Transport.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/nodes/NodeCreator.h"
#include "composition/nodes/NodeGraph.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/theory/MusicTheory.h"
#include "core/song/structure/SongStructureGenerator.h"
#include "song/document/SongArrangement.h"
#include "song/scenes/SceneHost.h"
#include "song/scenes/SceneManager.h"

#include <gtest/gtest.h>

#include <set>

namespace kalvo
{
namespace
{

/** A node graph without an edit: it keeps the nodes, makes built-in plug-in nodes as
    bare PluginNodes (no track, no plug-in) and writes down, in order, every stop, node
    and connection it is asked for. Types in failingTypes cannot be made. */
struct RecordingProject : public NodeGraph, public NodeCreator, public SceneHost, public Transport
{
    // The matrix is given the graph's lock, so the lock has to be declared, and thereby
    // constructed, before it.
    RecordingProject() : matrix (lock) {}

    // NodeGraph and SceneHost
    juce::CriticalSection& getGraphLock() noexcept override { return lock; }
    // The node count serves as the version: it moves when a node is added, but adding a connection
    // leaves it as it was.
    int getGraphVersion() const noexcept override { return (int) nodes.size(); }
    const std::vector<std::unique_ptr<CompositionNode>>& getNodes() const override { return nodes; }
    CompositionNode* findNode (const juce::Uuid& id) const override
    {
        for (const auto& n : nodes)
            if (n->getId() == id)
                return n.get();
        return nullptr;
    }
    // Returns the first Mixer in the order of adding, or null when the graph has none.
    MixerNode* findMixerNode() const override
    {
        for (const auto& n : nodes)
            if (auto* mixer = kindCast<MixerNode> (n.get()))
                return mixer;
        return nullptr;
    }
    void markChanged() override {}
    ModulationMatrix& getModulationMatrix() override { return matrix; }
    double getTempo() const override { return 120.0; }
    void setTempo (double) override {}
    void setTempoFromSong (double) override {}
    // The key is fixed at root 2 in Minor, which is D minor and agrees with the melody built on
    // pitch 62 below. Setting or disabling the key has no effect here.
    bool isMasterKeyEnabled() const override { return true; }
    int getMasterKeyRoot() const override { return 2; }
    juce::String getMasterKeyScale() const override { return "Minor"; }
    void setMasterKey (int, const juce::String&) override {}
    void disableMasterKey() override {}
    int getBeatsPerBar() const override { return 4; }

    // Transport
    void play() override {}
    void playWithCountIn (double) override {}
    // The one transport call that is written down, so the log can show that it comes before the
    // first node is added.
    void stop() override { log.add ("stop"); }
    void rewind() override {}
    // Always reports a stopped transport, yet the expected logs begin with "stop": the generation
    // has to ask for the stop without depending on this answer.
    bool isPlaying() const noexcept override { return false; }
    double getCurrentBeat() const noexcept override { return 0.0; }
    double findPlaybackEnd() override { return 0.0; }
    void beginOfflineRender() override {}
    void advanceClockForRender (double) override {}
    void endOfflineRender() override {}

    // NodeCreator
    CompositionNode* addNode (std::unique_ptr<CompositionNode> node) override
    {
        // The name must be read before the move below empties the pointer. It is also the name at
        // the moment of adding, so a node renamed later shows up as "add Quadrel" first and as
        // "Quadrel 2" in its connections.
        log.add ("add " + node->name);
        nodes.push_back (std::move (node));
        // The graph owns the node and hands out a borrowed pointer, which stays valid when the
        // vector grows because only the unique_ptrs move.
        return nodes.back().get();
    }
    // Stores the same four values at both ends, so a walk from either node finds the connection.
    // Both pointers must be valid, and a repeated call adds a second copy.
    void connectNodes (CompositionNode* source, int sourcePort, CompositionNode* target, int targetPort) override
    {
        log.add (source->name + ":" + juce::String (sourcePort) + " -> " + target->name + ":"
                 + juce::String (targetPort));
        source->addOutputConnection ({ source->getId(), target->getId(), sourcePort, targetPort });
        target->addInputConnection ({ source->getId(), target->getId(), sourcePort, targetPort });
    }
    CompositionNode* loadInternalPluginAsNode (const juce::String& type) override { return load (type, false); }
    CompositionNode* loadInternalEffectAsNode (const juce::String& type) override { return load (type, true); }
    // Writes down the host but does not tie the new node to it. The log gains two lines, the
    // insertion and then the result of load(). The expected lists below hold no insertion, so one
    // would fail the comparison.
    CompositionNode* insertInternalEffectAsNode (CompositionNode& host, const juce::String& type) override
    {
        log.add ("insert " + type + " on " + host.name);
        return load (type, true);
    }

    CompositionNode* load (const juce::String& type, bool effect)
    {
        // The check comes before anything is made: a failing type leaves a line in the log, a null
        // result and an unchanged graph.
        if (failingTypes.count (type) > 0)
        {
            log.add ("failed " + type);
            return nullptr;
        }
        auto node = std::make_unique<PluginNode>();
        node->internalType = type;
        node->effect = effect;
        // Builds the name from the type by raising its first letter, "quadrel" becoming "Quadrel",
        // and does so before addNode() logs it.
        node->setName (type.substring (0, 1).toUpperCase() + type.substring (1));
        return addNode (std::move (node));
    }

    // The first four entries are this same object seen through its four interfaces. The target
    // refers to the project's own members, so it must not outlive it.
    StructureTarget target() { return { *this, *this, *this, *this, scenes, arrangement }; }

    juce::CriticalSection lock;
    std::vector<std::unique_ptr<CompositionNode>> nodes;
    ModulationMatrix matrix;
    SceneManager scenes;
    SongArrangement arrangement;
    // Holds types spelled as they are passed to load(), such as "quadrel", not the node names made
    // from them.
    std::set<juce::String> failingTypes;
    juce::StringArray log;
};

/** A melody in D minor into a Lirune into the Mixer's channel 0. */
void addMelodyChain (RecordingProject& project)
{
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    // Named by hand because the expected log lines spell the target as "Mixer".
    mixer->setName ("Mixer");

    const auto& scale = MusicTheory::findScale ("Minor");
    auto pattern = std::make_unique<Pattern>();
    pattern->clearNotes();
    pattern->setLength (16.0);
    for (int i = 0; i < 32; ++i)
    {
        Note n;
        n.start = i * 0.5;
        n.duration = 0.5;
        n.pitch = scale.degreeToPitch ((i * 3) % 9, 62, 0);
        // Velocities climb from 0.5 to 0.8 in steps of 0.05 and start again after seven notes, so
        // the melody is not flat.
        n.velocity = 0.5f + 0.05f * (float) (i % 7);
        pattern->addNote (n);
    }
    pattern->setName ("Melody");
    auto* melody = project.addNode (std::move (pattern));
    auto* synth = project.loadInternalPluginAsNode ("lirune");
    project.connectNodes (melody, 0, synth, 0);
    project.connectNodes (synth, 0, mixer, 0);
    // Drops the lines of the setup, so that the log begins with the first call of the generation.
    project.log.clear();
}

// Fixes the template and the seed, so that the three cases differ in nothing but the types that
// fail.
StructureOptions companionOptions()
{
    StructureOptions o;
    o.templateIndex = 0;
    o.seed = 11;
    o.autoCreateMissing = true;
    return o;
}

// Through the graph's own interfaces alone: the generation stops playback before it adds
// anything, each companion pattern feeds its own instrument, and each instrument takes
// the next free Mixer channel (never the melody's). An instrument that cannot be made
// leaves its pattern in the graph, wired to nothing, and the song is still laid out.
TEST (CompanionParts, TheGenerationAddsEachCompanionAsAPatternIntoItsInstrumentOnAFreeMixerChannel)
{
    struct Case
    {
        const char* name;
        std::set<juce::String> failingTypes;
        juce::StringArray expectedLog;
        int companionsWithInstrument;
    };
    // The second case shows that a failed instrument uses up no channel: the Tabora moves from
    // Mixer channel 2 to channel 1.
    const Case cases[] = {
        { "both instruments load",
          {},
          { "stop", "add Bass Pattern 1", "add Quadrel", "Bass Pattern 1:0 -> Quadrel 2:0", "Quadrel 2:0 -> Mixer:1",
            "add Pad Pattern 1", "add Tabora", "Pad Pattern 1:0 -> Tabora 2:0", "Tabora 2:0 -> Mixer:2" },
          2 },
        { "the bass instrument cannot be made",
          { "quadrel" },
          { "stop", "add Bass Pattern 1", "failed quadrel", "add Pad Pattern 1", "add Tabora",
            "Pad Pattern 1:0 -> Tabora 2:0", "Tabora 2:0 -> Mixer:1" },
          1 },
        { "no instrument can be made",
          { "quadrel", "tabora" },
          { "stop", "add Bass Pattern 1", "failed quadrel", "add Pad Pattern 1", "failed tabora" },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingProject project;
        addMelodyChain (project);
        // Set after the melody chain is built, so the failures concern the generation and not the
        // setup.
        project.failingTypes = c.failingTypes;

        const auto outcome = generateSongStructure (project.target(), companionOptions());

        ASSERT_TRUE (outcome.generated) << outcome.text;
        // Comparing joined strings checks content, order and number of calls in one go and prints
        // both sequences on a mismatch.
        EXPECT_EQ (project.log.joinIntoString (" | "), c.expectedLog.joinIntoString (" | "));
        // The count in the summary is of companions, not of instruments, so it stays at 2 even
        // when neither instrument can be made.
        EXPECT_TRUE (outcome.text.contains ("2 elements auto-created")) << outcome.text;
        // The summary may name the bass connection exactly when the Quadrel was made.
        EXPECT_EQ (outcome.text.contains ("Bass Pattern 1 -> Quadrel 2"), c.failingTypes.count ("quadrel") == 0)
            << outcome.text;
        EXPECT_GT (project.arrangement.getTotalBars(), 0);
        EXPECT_TRUE (project.arrangement.enabled);

        // Every connection a node holds names a node of the graph, from both ends.
        int connectedCompanions = 0;
        for (const auto& n : project.nodes)
        {
            for (const auto& out : n->outputConnections)
                EXPECT_NE (project.findNode (out.targetId), nullptr) << n->name;
            for (const auto& in : n->inputConnections)
                EXPECT_NE (project.findNode (in.sourceId), nullptr) << n->name;
            // The name ending picks out the two companion patterns and passes over the source
            // pattern, which is called "Melody".
            if (n->name.endsWith ("Pattern 1") && ! n->outputConnections.empty())
                ++connectedCompanions;
        }
        EXPECT_EQ (connectedCompanions, c.companionsWithInstrument);
    }
}

} // namespace
} // namespace kalvo
