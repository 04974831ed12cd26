/*
 * Turns a song recipe into a performance by replaying its captured node graph offline, tick by
 * tick. After the input checks, one Compilation collects the graph, walks back from the endpoint
 * to find the nodes that matter, builds and wires them, and advances them through the recipe's
 * length. Notes travel through route to emit and raw MIDI through routeMidi; both end in append,
 * which stamps them with the current beat and keeps to the event budget. A step that cannot go on
 * returns a refusal, which ends the compile without a performance. Random draws are seeded from
 * the recipe.
 */
#include "song/compiler/SongCompiler.h"

#include "composition/generators/ConductorSettings.h"
#include "composition/generators/Generator.h"
#include "composition/io/MidiCCOutNode.h"
#include "composition/io/MidiSplitterNode.h"
#include "composition/io/MpeChannelAllocator.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/Sequencer.h"
#include "song/modulation/DeterministicControlStreamBuilder.h"
#include "composition/theory/MusicTheory.h"
#include "composition/transformers/Transformer.h"
#include "song/modulation/DetachedModulationAutomation.h"
#include "song/compiler/RecipeGraph.h"

#include <climits>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace kalvo::song
{

namespace
{
namespace ids = RecipeGraph;
using Kind = SongCompileResult::Kind;

const juce::String msgCancelled ("Generation cancelled");
const juce::String msgInvalid ("Invalid generation range, tempo or destination");
const juce::String msgTuning ("External microtuning requires a captured instrument-input performance");
const juce::String msgNoGraph ("The recipe has no valid captured node graph");
const juce::String msgIdentities ("The captured graph has duplicate or missing node identities");
const juce::String msgFeedback ("Feedback routes require a captured performance");
const juce::String msgMissing ("A recipe dependency is missing");
const juce::String msgNoSource ("This source needs an audio or live-input take");
const juce::String msgTooMany ("This recipe exceeds the supported dependency count");
const juce::String msgCapturePrefix ("Capture required for ");
const juce::String defaultNodeName ("an external or audio-driven source");
const juce::String msgRatio ("A recipe has an invalid time ratio");
const juce::String msgUnsupportedNode ("The recipe contains an unsupported native node");
const juce::String msgExternalModulation ("External modulation requires a captured performance");
const juce::String msgLegacyAutomation (ControlStreamTexts::legacyAutomation);
const juce::String msgUnsupportedSource ("Unsupported recipe modulation source: ");
const juce::String msgBudget ("The performance exceeded its event budget; no partial take was committed");

constexpr double minTempoBpm = 20.0, maxTempoBpm = 999.0;
// Both parts of a time ratio lie in 1..128, so a node runs between 1/128 of the song's speed and
// 128 times it.
constexpr int maxRatioPart = 128;
constexpr int midiOutputType = 10;
constexpr size_t reservedEvents = 4096;
constexpr int mpeMemberChannels = 15;

bool isNativeType (int type)
{
    switch (type)
    {
        case NodeType::pattern:
        case NodeType::generator:
        case NodeType::transformer:
        case NodeType::rhythm:
        case NodeType::sequencer:
        case NodeType::groupInput:
        case NodeType::groupOutput:
        case NodeType::liveCode:
        case NodeType::midiSplitter:
        case NodeType::midiCCOut: return true;
        default: return false;
    }
}

bool isOutsideWorldSource (const juce::String& type)
{
    return type == "Midi" || type == "Osc" || type == "AudioSidechain" || type == "EnvelopeFollower";
}

/** 0..127 from a 0..1 value; not a number gives 0. */
int toSevenBits (float v)
{
    if (! std::isfinite (v))
        return 0;

    return juce::jlimit (0, 127, (int) std::lround (v * 127.0f));
}

struct CollectedConnection
{
    juce::String source, target;
    int sourcePort = 0, targetPort = 0;

    bool operator== (const CollectedConnection& o) const
    {
        return source == o.source && target == o.target && sourcePort == o.sourcePort && targetPort == o.targetPort;
    }
};

/** One replay: the whole working state of a compile, destroyed when it returns. */
class Compilation
{
public:
    // Keeps references to the recipe and the context, and later pointers to their lanes, so both
    // must outlive this object and stay unchanged during the run.
    Compilation (const SongRecipe& r, const SongCompileContext& c, const std::atomic<bool>* cancel)
        : recipe (r), context (c), cancelFlag (cancel)
    {
    }

    SongCompileResult run();

private:
    //==============================================================================
    /** A parameter that lanes or routes drive, by its place in the node's list. */
    struct DrivenParameter
    {
        int index = 0;
        // The parameter's own value in the node's active state, read before lanes write over it.
        // Without it, a lane that has no more values would leave its last one behind.
        float base = 0.0f;
        std::vector<const SongAutomationLane*> recipeLanes, songLanes;
        ModTarget* target = nullptr;
        bool routed = false;
    };

    /** Where a connection out of an instantiated node goes. */
    struct Link
    {
        enum Target
        {
            endpoint,
            toNode, // an instantiated node (transformer, group or splitter for notes; any for MIDI)
            ignored
        };

        Target target = ignored;
        int node = -1;
        int sourcePort = 0, targetPort = 0;
    };

    // A built node with what the replay looks up often, resolved once at setup. The splitter and
    // transformer pointers are the node itself under another type, and null when it is of another
    // kind.
    struct Instance
    {
        std::unique_ptr<CompositionNode> node;
        juce::String idText;
        int type = -1;
        int cachedState = -1;
        bool perPortCandidate = false; // a Pattern or Rhythm
        MidiSplitterNode* splitter = nullptr;
        Transformer* transformer = nullptr;
        std::vector<Link> links;
        std::vector<DrivenParameter> driven;
        double ratio = 1.0;
        bool isTrigger = false;
    };

    //==============================================================================
    SongCompileResult refuse (int kind, const juce::String& message) const
    {
        return SongCompileResult::refuse (kind, message);
    }

    bool cancelled() const { return cancelFlag != nullptr && cancelFlag->load(); }

    std::optional<SongCompileResult> collectGraph();
    std::optional<SongCompileResult> walkDependencies();
    std::optional<SongCompileResult> instantiateNodes();
    void readEndpoint();
    std::optional<SongCompileResult> prepareModulation();
    void prepareTargetsAndLanes();
    void wireNodes();
    std::optional<SongCompileResult> replay();
    SongCompileResult finish();

    void chooseChord();
    void applyParameters (double position);
    void route (int instance, const NoteEvent& event, int port, int depth);
    void routeMidi (int instance, const juce::MidiMessage& message, int depth);
    void emit (const NoteEvent& event);
    void append (const juce::MidiMessage& message);
    void noteOff (int channel, int pitch) { append (juce::MidiMessage::noteOff (channel, pitch, (juce::uint8) 0)); }
    int instanceOf (const juce::String& idText) const;

    //==============================================================================
    const SongRecipe& recipe;
    const SongCompileContext& context;
    const std::atomic<bool>* cancelFlag;

    juce::String endpointText;
    std::map<juce::String, juce::ValueTree> nodeTrees;
    juce::ValueTree nodeList;
    std::vector<CollectedConnection> connections;
    std::set<juce::String> dependencies;

    std::vector<Instance> instances;
    std::map<juce::String, int> instanceIndex;

    ConductorSettings conductor;
    std::mt19937_64 conductorRandom;
    bool minorKey = false;

    ModulationMatrix matrix;
    std::vector<std::shared_ptr<ModTarget>> targets;
    std::unique_ptr<DetachedModulationAutomation> detachedModulation;
    bool matrixActive = false;
    std::set<juce::String> routedTargets;

    MpeChannelAllocator allocator;
    bool mpeConfigured = false;
    bool endpointIsMidiOutput = false;
    int endpointChannel = 0;
    bool mpe = false;
    int pitchBendRange = 48;

    // Notes now held at the endpoint, each packed as channel * 128 + pitch: channel 2 with pitch
    // 60 is 316, and 316 / 128 and 316 % 128 give them back.
    std::set<int> sounding;
    double currentBeat = 0.0;
    std::uint64_t chordIndex = 0;
    // Once set it stays set: routing and append drop what follows, and the compile is refused
    // after the current tick or in finish.
    bool budgetExceeded = false;
    std::shared_ptr<PerformanceRevision> performance;
};

//==============================================================================
int Compilation::instanceOf (const juce::String& idText) const
{
    const auto it = instanceIndex.find (idText);
    return it != instanceIndex.end() ? it->second : -1;
}

std::optional<SongCompileResult> Compilation::collectGraph()
{
    if ((bool) recipe.graph.getProperty (ids::requiresExternalTuning, false))
        return refuse (Kind::captureRequired, msgTuning);

    nodeList = RecipeGraph::getNodeList (recipe.graph);

    if (! nodeList.isValid() || nodeList.getNumChildren() == 0
        || nodeList.getNumChildren() > SongCompiler::maxCapturedNodes)
        return refuse (Kind::failed, msgNoGraph);

    for (const auto& tree : nodeList)
    {
        const auto idText = tree[ids::id].toString();

        // Later lookups go by id, so an empty or repeated one ends the compile before a connection
        // could lead to the wrong node.
        if (idText.isEmpty() || nodeTrees.count (idText) != 0)
            return refuse (Kind::failed, msgIdentities);

        nodeTrees[idText] = tree;

        for (const auto& c : tree.getChildWithName (ids::connections))
            if (c.hasType (ids::output))
                connections.push_back ({ idText, c[ids::targetId].toString(), (int) c.getProperty (ids::sourcePort, 0),
                                         (int) c.getProperty (ids::targetPort, 0) });
    }

    // The graph may list connections of its own, with either spelling of the end ids. One that was
    // already collected is dropped, because two equal links would send each note twice.
    for (const auto& c : recipe.graph.getChildWithName (ids::connections))
    {
        CollectedConnection connection {
            c.hasProperty (ids::sourceId) ? c[ids::sourceId].toString() : c[ids::sourceNodeId].toString(),
            c.hasProperty (ids::targetId) ? c[ids::targetId].toString() : c[ids::targetNodeId].toString(),
            (int) c.getProperty (ids::sourcePort, 0), (int) c.getProperty (ids::targetPort, 0)
        };

        if (connection.source.isNotEmpty() && connection.target.isNotEmpty()
            && std::find (connections.begin(), connections.end(), connection) == connections.end())
            connections.push_back (connection);
    }

    return {};
}

// Finds the nodes upstream of the endpoint. Nodes on the current path are kept apart from finished
// ones, which tells a loop from a shared source: when B and C both read D, D is finished at the
// second visit and is skipped, whereas a source still on the path closes a loop.
std::optional<SongCompileResult> Compilation::walkDependencies()
{
    // Depth first from the endpoint against the connections; iterative so that a
    // long chain cannot exhaust the worker's stack.
    std::set<juce::String> onPath, done;
    bool feedback = false, missing = false;

    struct Frame
    {
        juce::String node;
        size_t next = 0;
    };

    std::vector<Frame> stack;
    onPath.insert (endpointText);
    stack.push_back ({ endpointText });

    while (! stack.empty())
    {
        // This reference must not be used after the push below, since a push can move the frames.
        auto& frame = stack.back();

        if (frame.next >= connections.size())
        {
            onPath.erase (frame.node);
            done.insert (frame.node);
            stack.pop_back();
            continue;
        }

        const auto& c = connections[frame.next++];

        if (c.target != frame.node)
            continue;

        // The walk goes on after a missing source or a loop, so that both are known at the end,
        // where a loop decides the answer first.
        if (nodeTrees.count (c.source) == 0)
        {
            missing = true;
            continue;
        }

        if (onPath.count (c.source) != 0)
        {
            feedback = true;
            continue;
        }

        if (done.count (c.source) == 0)
        {
            onPath.insert (c.source);
            stack.push_back ({ c.source });
        }
    }

    if (feedback)
        return refuse (Kind::captureRequired, msgFeedback);

    if (missing)
        return refuse (Kind::failed, msgMissing);

    done.erase (endpointText);
    dependencies = done;

    // A sequencer steers its target by id and needs no connection to it, so the walk alone can
    // miss it. Only targets found by the walk count: a sequencer aimed at a node that was added in
    // this loop is not taken in.
    for (const auto& [idText, tree] : nodeTrees)
        if ((int) tree.getProperty (ids::type, -1) == NodeType::sequencer
            && done.count (tree[ids::targetNodeId].toString()) != 0)
            dependencies.insert (idText);

    if (dependencies.empty())
        return refuse (Kind::captureRequired, msgNoSource);

    if ((int) dependencies.size() > SongCompiler::maxDependencies)
        return refuse (Kind::failed, msgTooMany);

    return {};
}

std::optional<SongCompileResult> Compilation::instantiateNodes()
{
    const auto& graph = recipe.graph;
    const auto seed = (std::uint64_t) recipe.seed;

    conductor.enabled.store ((bool) graph.getProperty (ids::conductorEnabled, false));
    conductor.harmonicRhythmBars.store ((float) (double) graph.getProperty (ids::conductorHarmonicRhythmBars, 1.0));
    conductor.progressionTemplate.store ((int) graph.getProperty (ids::conductorProgressionTemplate, -1));
    conductor.energy.store ((float) (double) graph.getProperty (ids::conductorEnergy, 0.5));
    // The conductor draws from its own generator, seeded with a fixed mask on the recipe's seed,
    // so its draws do not depend on how many numbers the nodes use.
    conductorRandom.seed (seed ^ SongCompiler::conductorSeedMask);
    minorKey = ! graph.getProperty (ids::masterKeyScale, "Major").toString().equalsIgnoreCase ("Major");

    for (const auto& tree : nodeList)
    {
        const auto idText = tree[ids::id].toString();

        if (dependencies.count (idText) == 0)
            continue;

        const auto type = (int) tree.getProperty (ids::type, -1);

        if (! isNativeType (type))
            return refuse (Kind::captureRequired,
                           msgCapturePrefix + tree.getProperty (ids::name, defaultNodeName).toString());

        const auto num = (int) tree.getProperty (ids::ratioNum, 1), den = (int) tree.getProperty (ids::ratioDen, 1);

        if (num < 1 || num > maxRatioPart || den < 1 || den > maxRatioPart)
            return refuse (Kind::failed, msgRatio);

        // A value tree is a shared handle, so the node gets a deep copy and cannot change the
        // recipe through it.
        auto created = NodeFactory::getDefault().create (tree.createCopy());

        if (created.node == nullptr)
            return refuse (Kind::unsupported, msgUnsupportedNode);

        auto& node = *created.node;
        node.graphLock = nullptr;
        // The id goes into the seed, so that nodes get seeds of their own and a node keeps its
        // seed when the list is reordered or others are added.
        node.setRandomSeed (seed ^ (std::uint64_t) idText.hashCode64());
        node.reset();

        if (auto* generator = kindCast<Generator> (&node))
            generator->conductor = &conductor;

        Instance instance;
        instance.idText = idText;
        instance.type = type;
        instance.perPortCandidate = type == NodeType::pattern || type == NodeType::rhythm;
        instance.splitter = kindCast<MidiSplitterNode> (&node);
        instance.transformer = kindCast<Transformer> (&node);
        // Scales the beats a node gets per tick: 3/2 moves it 1.5 ticks for one tick of the song.
        instance.ratio = (double) node.ratioNum / (double) std::max (1, node.ratioDen);
        instance.node = std::move (created.node);
        instanceIndex[idText] = (int) instances.size();
        instances.push_back (std::move (instance));
    }

    // Links in collection order, resolved once.
    for (const auto& c : connections)
    {
        const auto from = instanceOf (c.source);

        if (from < 0)
            continue;

        Link link;
        link.sourcePort = c.sourcePort;
        link.targetPort = c.targetPort;

        // The endpoint is matched by its id before the lookup, as it need not be among the built
        // nodes. A target that is neither stays ignored, such as a node that does not lead to the
        // endpoint.
        if (c.target == endpointText)
            link.target = Link::endpoint;
        else if ((link.node = instanceOf (c.target)) >= 0)
            link.target = Link::toNode;

        instances[(size_t) from].links.push_back (link);
    }

    return {};
}

void Compilation::readEndpoint()
{
    const auto it = nodeTrees.find (endpointText);

    // Any other endpoint keeps the defaults: no MPE, and channel 0, which leaves notes on their
    // own channel.
    if (it == nodeTrees.end() || (int) it->second.getProperty (ids::type, -1) != midiOutputType)
        return;

    const auto& tree = it->second;
    endpointIsMidiOutput = true;
    endpointChannel = juce::jlimit (0, 16, (int) tree.getProperty (ids::midiChannel, 1));
    mpe = (bool) tree.getProperty (ids::mpeEnabled, false);
    pitchBendRange = juce::jlimit (1, 96, (int) tree.getProperty (ids::mpePitchBendRange, 48));
}

// Reduces the captured modulation to the sources this clip depends on and loads them into the
// compile's own matrix. Only needed sources are tested, so an unrelated live input does not stop
// the compile.
std::optional<SongCompileResult> Compilation::prepareModulation()
{
    const auto snapshot = recipe.graph.getChildWithName (ids::modulationMatrix);
    const auto capturedSources = snapshot.getChildWithName (ids::sources);
    const auto capturedRoutes = snapshot.getChildWithName (ids::routes);

    std::set<juce::String> triggers;

    // Taken from all captured envelopes before the needed ones are picked, so a node's gates are
    // recorded even when its envelope drives nothing in this clip.
    for (const auto& s : capturedSources)
        if (s[ids::sourceType].toString() == "Envelope" && s[ids::triggerNodeId].toString().isNotEmpty())
            triggers.insert (s[ids::triggerNodeId].toString());

    for (auto& instance : instances)
        instance.isTrigger = triggers.count (instance.idText) != 0;

    // The sources whose routes reach an upstream node, or a source already needed.
    const auto needed = RecipeGraph::collectRelevantSources (capturedRoutes,
                                                             [this] (const juce::String& targetId)
                                                             {
                                                                 // The colon ends the id, so that node a1 does not
                                                                 // also match a target of node a12.
                                                                 for (const auto& d : dependencies)
                                                                     if (targetId.startsWith (d + ":"))
                                                                         return true;

                                                                 return false;
                                                             });

    juce::ValueTree sources (ids::sources), routes (ids::routes);

    for (const auto& s : capturedSources)
    {
        if (needed.count (s[ids::id].toString()) == 0)
            continue;

        const auto type = s[ids::sourceType].toString();

        if (isOutsideWorldSource (type))
            return refuse (Kind::captureRequired, msgExternalModulation);

        if (type == "Automation")
            return refuse (Kind::captureRequired, msgLegacyAutomation);

        if (! RecipeGraph::isReplayableSourceType (type))
            return refuse (Kind::unsupported, msgUnsupportedSource + type);

        sources.appendChild (s.createCopy(), nullptr);
    }

    for (const auto& route : capturedRoutes)
    {
        if (needed.count (route[ids::sourceId].toString()) == 0)
            continue;

        routes.appendChild (route.createCopy(), nullptr);
        routedTargets.insert (route[ids::targetId].toString());
    }

    juce::ValueTree tree (ids::modulationMatrix);
    tree.appendChild (sources, nullptr);
    tree.appendChild (routes, nullptr);
    matrix.fromValueTree (tree);
    matrixActive = routes.getNumChildren() > 0;
    return {};
}

// Gives every parameter of the built nodes a target in the matrix and notes which ones lanes or
// routes drive. It reads routedTargets, so it must come after prepareModulation.
void Compilation::prepareTargetsAndLanes()
{
    for (auto& instance : instances)
    {
        const juce::Uuid owner (instance.idText);
        auto& params = instance.node->parameters;

        for (int i = 0; i < (int) params.size(); ++i)
        {
            const auto& p = params[(size_t) i];
            const auto key = instance.idText + ":" + p.id;
            auto target = std::make_shared<ModTarget> (key, p.name, p.minimum, p.maximum, p.getValue());
            targets.push_back (target);

            // The first parameter of an id stands for it, as a lookup by id finds it.
            if (instance.node->findParameter (p.id) != &p)
                continue;

            DrivenParameter driven;
            driven.index = i;
            driven.target = target.get();
            driven.routed = routedTargets.count (key) != 0;

            for (const auto& lane : recipe.automation)
                if (lane.address.ownerId == owner && lane.address.parameterId == p.id)
                    driven.recipeLanes.push_back (&lane);

            // A lane without an occurrence id applies to every clip, one with an id only to that
            // clip.
            for (const auto& lane : context.songLanes)
                if (lane.address.ownerId == owner && lane.address.parameterId == p.id
                    && (lane.address.occurrenceId.isNull() || lane.address.occurrenceId == context.clipId))
                    driven.songLanes.push_back (&lane);

            // A parameter nothing drives keeps its value: leaving it alone is the same as writing it back.
            if (driven.routed || ! driven.recipeLanes.empty() || ! driven.songLanes.empty())
                instance.driven.push_back (std::move (driven));
        }
    }

    matrix.registerTargets (targets);
    matrix.setRandomSeed ((std::uint64_t) recipe.seed);
    matrix.syncToTransport (0.0, context.tempo);
    detachedModulation = std::make_unique<DetachedModulationAutomation> (matrix);
}

// Joins the built nodes to the routing. The callbacks hold places in the instance list, so that
// list must not change from here on.
void Compilation::wireNodes()
{
    for (int i = 0; i < (int) instances.size(); ++i)
    {
        auto& instance = instances[(size_t) i];
        auto& node = *instance.node;

        if (auto* cc = kindCast<MidiCCOutNode> (&node))
        {
            cc->setMidiCallback ([this, i] (const juce::MidiMessage& m) { routeMidi (i, m, 0); });
        }
        else if (auto* sequencer = kindCast<Sequencer> (&node))
        {
            const auto targetIndex = instanceOf (sequencer->getTargetNodeId().toString());

            if (targetIndex < 0)
                continue;

            auto* target = instances[(size_t) targetIndex].node.get();
            sequencer->targetStateCount = target->getNumStates();

            // The first step takes effect before beat 0, as the callback below does not run until
            // a loop of the target ends.
            if (const auto first = sequencer->getStep (0); first != Sequencer::emptyStep)
                target->setActiveState (first);

            // Switches the target's state when one of its own loops ends, not at a fixed beat of
            // the song. An empty step, or one beyond the target's states, leaves it in the state
            // it is in.
            target->onLoopEnd = [sequencer, target]
            {
                sequencer->advanceStep();
                const auto step = sequencer->getStep (sequencer->position);

                if (step != Sequencer::emptyStep && step < sequencer->targetStateCount)
                    target->setActiveState (step);
            };
        }
        else if (node.producesNotes() || instance.transformer != nullptr)
        {
            // Port -1 lets the note use links of all source ports. A transformer's output starts
            // at depth 0 again, so the depth limit counts only the steps through groups and
            // splitters between two such nodes.
            node.setNoteEventCallback ([this, i] (const NoteEvent& e) { route (i, e, -1, 0); });
        }
    }
}

//==============================================================================
void Compilation::chooseChord()
{
    const auto templateIndex = conductor.progressionTemplate.load();
    const auto current = conductor.currentChordDegree.load();
    int degree = current;

    if (templateIndex >= 0 && templateIndex < (int) MusicTheory::getChordProgressions().size()
        && ! MusicTheory::getChordProgression (templateIndex).degrees.empty())
    {
        // chordIndex counts the harmonic-rhythm segments passed.
        const auto& degrees = MusicTheory::getChordProgression (templateIndex).degrees;
        // Wraps round: with four chords, segment 6 takes entry 6 % 4 = 2, the third.
        degree = degrees[(size_t) (chordIndex % (std::uint64_t) degrees.size())];
    }
    else
    {
        // Without a usable template the next chord is a weighted draw from those that may follow
        // the current one. With no candidates the degree stays.
        const auto candidates = MusicTheory::chordTransitions (current, minorKey);

        if (! candidates.empty())
        {
            // Keeps the top 24 of the 64 bits, which a float holds exactly, and divides by 2^24 to
            // get a number from 0 up to but not including 1.
            const auto u = (float) (conductorRandom() >> 40) * (1.0f / 16777216.0f);
            float total = 0.0f;

            for (const auto& c : candidates)
                total += c.weight;

            const auto threshold = u * total;
            float running = 0.0f;
            degree = candidates.back().degree;

            // Picks by weight: with weights 1, 1 and 2 and u = 0.6 the threshold is 2.4, the
            // running sums are 1, 2 and 4, and the third candidate is taken.
            for (const auto& c : candidates)
            {
                running += c.weight;

                if (running >= threshold)
                {
                    degree = c.degree;
                    break;
                }
            }
        }
    }

    conductor.currentChordDegree.exchange (degree);
}

// Sets each driven parameter for this beat from its base, then the recipe's lanes, then the
// song's. A later lane writes over an earlier one, so a song lane wins where both have a value,
// and a beat without a lane value goes back to the base.
void Compilation::applyParameters (double position)
{
    for (auto& instance : instances)
    {
        if (instance.driven.empty())
            continue;

        auto& node = *instance.node;
        auto& params = node.parameters;

        // The bases belong to one state and are read again when it changes. This must come before
        // the writes below, or lane values would be taken for bases. The cached state starts at
        // -1, so a first state of 0 or more is read as well.
        if (const auto state = node.getActiveState(); state != instance.cachedState)
        {
            for (auto& d : instance.driven)
                d.base = params[(size_t) d.index].getValue();

            instance.cachedState = state;
        }

        for (auto& d : instance.driven)
        {
            auto& p = params[(size_t) d.index];
            auto value = d.base;

            // A lane value is spread over the parameter's range, 0 at the minimum and 1 at the
            // maximum: 0.25 in 20..120 gives 20 + 100 * 0.25 = 45.
            for (const auto* lane : d.recipeLanes)
                if (const auto x = lane->valueAt (position))
                    value = p.minimum + (p.maximum - p.minimum) * *x;

            // Song lanes run on song beats: with an offset of 16, recipe beat 2 reads the lane at
            // beat 18.
            for (const auto* lane : d.songLanes)
                if (const auto x = lane->valueAt (position + context.songBeatOffset))
                    value = p.minimum + (p.maximum - p.minimum) * *x;

            p.setValue (value);
            d.target->setBaseValue (value);
        }
    }
}

// Sends a note along an instance's links: to the endpoint, into a transformer, or on through
// groups and splitters by calling itself. A port of 0 or more limits it to links that leave from
// that port, and -1 does not. Past the depth limit the note is dropped without an error.
void Compilation::route (int index, const NoteEvent& event, int port, int depth)
{
    if (depth > SongCompiler::maxRouteDepth || budgetExceeded)
        return;

    auto& instance = instances[(size_t) index];

    if (instance.isTrigger)
    {
        // Trigger records are counted apart from the events, against the same number. It is capped
        // to what an int holds, as the child count is an int.
        if (performance->controls.getNumChildren() >= (int) std::min<std::uint64_t> (context.eventBudget, INT_MAX))
        {
            budgetExceeded = true;
            return;
        }

        static const juce::Identifier trigger ("Trigger"), beat ("beat"), nodeId ("nodeId"), on ("on");
        performance->controls.appendChild (
            juce::ValueTree (trigger, { { beat, currentBeat }, { nodeId, instance.idText }, { on, event.isNoteOn } }),
            nullptr);
    }

    // Without routes the matrix has no sources whose gates could matter.
    if (matrixActive)
        matrix.triggerEnvelopes (instance.idText, event.isNoteOn);

    // A pattern or rhythm that sends its lanes to separate ports uses a link only for events whose
    // lane equals the link's source port.
    const bool perPort = instance.perPortCandidate && instance.node->routesLanesToPorts();

    for (const auto& link : instance.links)
    {
        if (port >= 0 && link.sourcePort != port)
            continue;

        if (perPort && link.sourcePort != event.lane)
            continue;

        if (instance.splitter != nullptr
            && ! instance.splitter->portAcceptsChannel (link.sourcePort, event.note.channel))
            continue;

        if (link.target == Link::endpoint)
        {
            emit (event);
            continue;
        }

        if (link.target != Link::toNode)
            continue;

        auto& target = instances[(size_t) link.node];

        // The transformer takes the note in here, and what it makes of it comes back through the
        // callback set in wireNodes. Target port 1 is its second input.
        if (target.transformer != nullptr)
        {
            if (link.targetPort == 1)
                target.transformer->receiveSecondaryEvent (event);
            else
                target.transformer->receiveNoteEvent (event);
        }
        else if (target.type == NodeType::groupInput || target.type == NodeType::groupOutput)
        {
            // The group passes the note on from the port with the number it came in at, so its
            // inputs stay apart.
            route (link.node, event, link.targetPort, depth + 1);
        }
        else if (target.type == NodeType::midiSplitter)
        {
            route (link.node, event, -1, depth + 1);
        }
    }
}

// Sends a raw MIDI message on. Unlike a note, it passes unchanged through any built node,
// transformers included, and the splitter's channel test is the only filter.
void Compilation::routeMidi (int index, const juce::MidiMessage& message, int depth)
{
    if (depth > SongCompiler::maxRouteDepth || budgetExceeded)
        return;

    const auto& instance = instances[(size_t) index];

    for (const auto& link : instance.links)
    {
        if (instance.splitter != nullptr
            && ! instance.splitter->portAcceptsChannel (link.sourcePort, message.getChannel()))
            continue;

        if (link.target == Link::endpoint)
        {
            auto copy = message;

            // Channel 0 marks messages without a channel, such as system exclusive, which go out
            // as they are. With MPE the others move to channel 1, the master channel of the zone
            // that emit sets up.
            if (copy.getChannel() > 0 && endpointIsMidiOutput)
            {
                if (mpe)
                    copy.setChannel (1);
                else if (endpointChannel != 0)
                    copy.setChannel (endpointChannel);
            }

            append (copy);
        }
        else if (link.target == Link::toNode)
        {
            routeMidi (link.node, message, depth + 1);
        }
    }
}

// Turns a note into MIDI at the endpoint and keeps the set of sounding notes in step, so that
// finish knows what is still held. A note-on with velocity 0 or less counts as a note-off.
void Compilation::emit (const NoteEvent& event)
{
    const auto pitch = juce::jlimit (0, 127, event.note.pitch);
    auto channel = endpointChannel != 0 ? endpointChannel : juce::jlimit (1, 16, event.note.channel);
    const bool on = event.isNoteOn && event.note.velocity > 0.0f;

    if (mpe)
    {
        // A new note and a note-off both first end what the allocator holds at this pitch, and 0
        // means that nothing was held. The event does not carry the member channel, so it has to
        // come from the allocator.
        if (const auto held = allocator.release (pitch); held != 0)
        {
            sounding.erase (held * 128 + pitch);
            noteOff (held, pitch);
        }

        if (! on)
            return;

        // Sent once, before the first note: registered parameter 6 on channel 1 opens a zone with
        // 15 member channels, and parameter 0 on each member sets its bend range in semitones.
        // These messages count towards the event budget.
        if (! mpeConfigured)
        {
            append (juce::MidiMessage::controllerEvent (1, 101, 0));
            append (juce::MidiMessage::controllerEvent (1, 100, 6));
            append (juce::MidiMessage::controllerEvent (1, 6, mpeMemberChannels));

            for (int member = MpeChannelAllocator::firstMemberChannel; member <= MpeChannelAllocator::lastMemberChannel;
                 ++member)
            {
                append (juce::MidiMessage::controllerEvent (member, 101, 0));
                append (juce::MidiMessage::controllerEvent (member, 100, 0));
                append (juce::MidiMessage::controllerEvent (member, 6, pitchBendRange));
            }

            mpeConfigured = true;
        }

        const auto allocation = allocator.allocate (pitch);

        if (allocation.stolen)
        {
            sounding.erase (allocation.stolenChannel * 128 + allocation.stolenNote);
            noteOff (allocation.stolenChannel, allocation.stolenNote);
        }

        channel = allocation.channel;
    }

    const auto key = channel * 128 + pitch;

    if (! on)
    {
        if (sounding.erase (key) != 0)
            noteOff (channel, pitch);

        return;
    }

    // A note that starts at the clip's end would have no length. Note-offs are handled above and
    // still pass.
    if (! (currentBeat < recipe.lengthBeats))
        return;

    // The pitch is struck again while held: the first note ends now, so that note-ons and
    // note-offs stay in pairs.
    if (sounding.count (key) != 0)
        noteOff (channel, pitch);

    const auto bend = std::isfinite (event.note.pitchBend) ? juce::jlimit (-1.0f, 1.0f, event.note.pitchBend) : 0.0f;
    // Bend -1..1 becomes a 14-bit value round the centre 8192: 0.5 gives 4096 + 8192 = 12288, and
    // 1 gives 16384, which is cut to 16383.
    const auto wheel = juce::jlimit (0, 16383, (int) std::nearbyint ((double) bend * 8192.0) + 8192);
    // At least 1, since MIDI reads a note-on with velocity 0 as a note-off: 0.002 * 127 would
    // round to 0.
    const auto velocity = std::max (1, toSevenBits (event.note.velocity));

    // The bend goes before the note-on, so that the note starts at its right pitch. Each note
    // started costs five events of the budget.
    append (juce::MidiMessage::pitchWheel (channel, wheel));
    append (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) velocity));
    append (juce::MidiMessage::aftertouchChange (channel, pitch, toSevenBits (event.note.aftertouch)));
    append (juce::MidiMessage::channelPressureChange (channel, toSevenBits (event.note.pressure)));
    append (juce::MidiMessage::controllerEvent (channel, 74, toSevenBits (event.note.slide)));
    sounding.insert (key);
}

void Compilation::append (const juce::MidiMessage& message)
{
    if (budgetExceeded)
        return;

    // The budget may be filled exactly: with a budget of 100, the 101st event is the one that sets
    // the flag.
    if (performance->events.size() >= context.eventBudget)
    {
        budgetExceeded = true;
        return;
    }

    performance->events.push_back ({ juce::jlimit (0.0, recipe.lengthBeats, currentBeat), message });
}

//==============================================================================
std::optional<SongCompileResult> Compilation::replay()
{
    const auto tick = 1.0 / SongCompiler::ticksPerBeat;
    const auto length = recipe.lengthBeats;
    // Rounded up so that a part of a tick at the end is played: a length of 10.4 ticks makes 11
    // steps, and the last is 0.4 of a tick long.
    const auto tickCount = (std::uint64_t) std::ceil (length / tick);
    const auto beatsPerBar = (double) std::max (1, context.beatsPerBar);
    const auto secondsPerBeat = 60.0 / context.tempo;
    const bool anyLanes = ! recipe.automation.empty() || ! context.songLanes.empty();
    // -1 means that no segment was seen yet, so the first one keeps the starting chord and none is
    // drawn at beat 0.
    std::int64_t lastChord = -1;

    for (std::uint64_t t = 0; t < tickCount; ++t)
    {
        if (t % (std::uint64_t) SongCompiler::cancelPollTicks == 0 && cancelled())
            return refuse (Kind::cancelled, msgCancelled);

        // Worked out anew from the tick number, as adding up steps would gather rounding errors.
        const auto position = (double) t * tick;
        const auto step = std::min (length - position, tick);
        currentBeat = position;

        if (conductor.enabled.load())
        {
            // A segment lasts at least a quarter of a bar, which also keeps the division from
            // zero. With 4 beats and a rhythm of 1 it is 4 beats long, and beat 8 falls in segment
            // 2.
            const auto bars = beatsPerBar * std::max ((double) conductor.harmonicRhythmBars.load(), 0.25);
            const auto index = (std::int64_t) std::floor (position / bars);

            if (index > lastChord && lastChord >= 0)
            {
                chordIndex = (std::uint64_t) index;
                chooseChord();
            }

            lastChord = index;
        }

        // The order within a tick matters: base values first, then the matrix that works from
        // them, then the offsets it yields, and the nodes last, so that they play with this beat's
        // values.
        applyParameters (position);

        if (matrixActive)
        {
            if (anyLanes)
                detachedModulation->applyLanes (recipe.automation, context.songLanes, position,
                                                position + context.songBeatOffset, context.clipId);

            matrix.advance (step * secondsPerBeat, position, context.tempo);

            for (auto& instance : instances)
                for (auto& d : instance.driven)
                    if (d.routed)
                        instance.node->parameters[(size_t) d.index].setModulationOffset (d.target->getModulatedValue()
                                                                                         - d.target->getBaseValue());
        }

        for (auto& instance : instances)
            instance.node->advance (step * instance.ratio);

        if (budgetExceeded)
            return refuse (Kind::failed, msgBudget);
    }

    return {};
}

SongCompileResult Compilation::finish()
{
    // Notes still held are closed at the recipe's end. These note-offs count towards the budget
    // too, hence the test after them.
    currentBeat = recipe.lengthBeats;

    for (const auto key : sounding)
        noteOff (key / 128, key % 128);

    if (budgetExceeded)
        return refuse (Kind::failed, msgBudget);

    // Stable, because events at the same beat must keep their order, such as a bend before its
    // note-on.
    std::stable_sort (performance->events.begin(), performance->events.end(),
                      [] (const SongMidiEvent& a, const SongMidiEvent& b) { return a.beat < b.beat; });
    return { Kind::success, performance, {} };
}

SongCompileResult Compilation::run()
{
    endpointText = context.endpointNodeId.toString();

    for (auto step : { &Compilation::collectGraph, &Compilation::walkDependencies, &Compilation::instantiateNodes })
        if (auto refusal = (this->*step)())
            return *refusal;

    // Must exist before the nodes are wired, as their callbacks write into it. The id is drawn
    // anew for each compile, so equal inputs still give different ids.
    performance = std::make_shared<PerformanceRevision>();
    performance->id = juce::Uuid();
    performance->recipeRevision = recipe.revision;
    performance->seed = recipe.seed;
    performance->lengthBeats = recipe.lengthBeats;
    performance->controls.setProperty (ids::tempo, context.tempo, nullptr);
    performance->events.reserve ((size_t) std::min<std::uint64_t> (context.eventBudget, reservedEvents));

    readEndpoint();

    if (auto refusal = prepareModulation())
        return *refusal;

    prepareTargetsAndLanes();
    wireNodes();

    if (auto refusal = replay())
        return *refusal;

    return finish();
}
} // namespace

SongCompileResult SongCompiler::compile (const SongRecipe& recipe, const SongCompileContext& context,
                                         const std::atomic<bool>* cancelFlag)
{
    if (cancelFlag != nullptr && cancelFlag->load())
        return SongCompileResult::refuse (Kind::cancelled, msgCancelled);

    const auto length = recipe.lengthBeats;
    const auto tempo = context.tempo;

    // The replay relies on these limits: it divides by the tempo and turns the length into a tick
    // count without tests of its own.
    if (! (std::isfinite (length) && length >= minLengthBeats && length <= maxLengthBeats && std::isfinite (tempo)
           && tempo >= minTempoBpm && tempo <= maxTempoBpm && ! context.endpointNodeId.isNull()
           && context.eventBudget != 0))
        return SongCompileResult::refuse (Kind::failed, msgInvalid);

    Compilation compilation (recipe, context, cancelFlag);
    return compilation.run();
}

} // namespace kalvo::song
