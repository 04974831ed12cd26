/*
 * Stands in for a project behind the SceneHost interface and records what reaches it. A test fills
 * the nodes and matrix through add and addRoute, sets tempo, key, beat and playing state directly,
 * then reads the counters to see which calls came in. The beat, playing flag and change count are
 * atomic, so another thread may touch them while a test runs; the other fields have no lock. A
 * separate listener turns scene notifications into text that a test can compare.
 */
#pragma once

#include "composition/modulation/LFOSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/nodes/CompositionNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/transformers/TransposeTransformer.h"
#include "song/scenes/SceneHost.h"
#include "song/scenes/SceneManager.h"

#include <atomic>
#include <memory>
#include <vector>

namespace kalvo::test
{

/** A project as the scene manager sees it: real nodes and a real matrix, with
    the tempo, key and clock as plain values a test sets. */
class FakeSceneHost : public SceneHost
{
public:
    const std::vector<std::unique_ptr<CompositionNode>>& getNodes() const override { return nodes; }

    CompositionNode* findNode (const juce::Uuid& id) const override
    {
        for (const auto& n : nodes)
            if (n->getId() == id)
                return n.get();

        return nullptr;
    }

    ModulationMatrix& getModulationMatrix() override { return matrix; }
    double getTempo() const override { return tempo; }

    void setTempo (double bpm) override
    {
        // The tempo ends up the same through either setter, so only the counters tell a test which
        // of the two was called.
        tempo = bpm;
        ++immediateTempoChanges;
    }

    void setTempoFromSong (double bpm) override
    {
        tempo = bpm;
        ++blendedTempoChanges;
    }

    bool isMasterKeyEnabled() const override { return keyEnabled; }
    int getMasterKeyRoot() const override { return keyRoot; }
    juce::String getMasterKeyScale() const override { return keyScale; }

    void setMasterKey (int root, const juce::String& scale) override
    {
        keyEnabled = true;
        keyRoot = root;
        keyScale = scale;
    }

    // Root and scale keep their last values: after setMasterKey (2, "Minor") and this call the
    // root still reads 2.
    void disableMasterKey() override { keyEnabled = false; }
    double getCurrentBeat() const override { return beat.load(); }
    int getBeatsPerBar() const override { return beatsPerBar; }
    bool isPlaying() const override { return playing.load(); }
    void markChanged() override { ++changes; }

    template <typename NodeClass>
    NodeClass* add()
    {
        nodes.push_back (std::make_unique<NodeClass>());
        // The cast needs no check, as the object was just made as a NodeClass. The pointer
        // survives later additions, since growing the vector moves only the unique_ptrs.
        return static_cast<NodeClass*> (nodes.back().get());
    }

    /** An LFO routed into a target of its own; the route's id. */
    juce::Uuid addRoute (float depth)
    {
        auto* lfo = matrix.addLFOSource ("LFO");
        // Raised before use, so the ids run target1, target2 and so on, and no two routes made
        // here share a target.
        const auto targetId = "target" + juce::String (++targets);
        matrix.registerTarget (std::make_shared<ModTarget> (targetId, targetId, 0.0f, 1.0f, 0.5f));
        return matrix.addRoute (lfo->id, targetId, depth);
    }

    std::vector<std::unique_ptr<CompositionNode>> nodes;
    ModulationMatrix matrix;
    double tempo = 120.0;
    bool keyEnabled = false;
    int keyRoot = 0;
    juce::String keyScale { "Major" };
    std::atomic<double> beat { 0.0 };
    int beatsPerBar = 4;
    std::atomic<bool> playing { false };
    std::atomic<int> changes { 0 };
    int immediateTempoChanges = 0, blendedTempoChanges = 0;
    int targets = 0;
};

/** Every notification, as text in the order it came. */
struct RecordingSceneListener : public SceneManager::Listener
{
    void activeSceneChanged (int slot) override { events.add ("active " + juce::String (slot)); }
    void crossfadeStarted (int slot) override { events.add ("started " + juce::String (slot)); }
    void crossfadeCompleted (int slot) override { events.add ("completed " + juce::String (slot)); }
    // Kept apart from events, so where a progress value fell between the slot notifications is not
    // recorded.
    void crossfadeProgressChanged (float p) override { progress.push_back (p); }
    void sceneContentChanged (int slot) override { events.add ("content " + juce::String (slot)); }
    void scenePending (int slot) override { events.add ("pending " + juce::String (slot)); }
    void sceneAppliedForChangedTopology (int slot) override { events.add ("topology " + juce::String (slot)); }

    juce::StringArray events;
    std::vector<float> progress;
};

} // namespace kalvo::test
