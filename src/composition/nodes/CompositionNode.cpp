/*
 * Supplies the behaviour a graph node has until a subclass changes it: ports derived from the type
 * code, a single state, seeded random draws, connection lists and parameters. The clock enters
 * through advanceInClockStep, which records the step's end and lane ratio around the subclass's
 * advance so that dueBeatBeforeStepEnd can place moments on the master lane. Connection edits take
 * the graph lock and raise the change counter, while the parameter methods take no lock. Random
 * draws share one generator, which beginRandomCycle rewinds while the node is frozen.
 */
#include "composition/nodes/CompositionNode.h"

#include "composition/nodes/NodeType.h"
#include "composition/nodes/RandomDraws.h"

#include <algorithm>

namespace kalvo
{

// Goes through setId so that idString matches the fresh random id from the start.
CompositionNode::CompositionNode (NodeType::Code typeCode) : type (typeCode) { setId (juce::Uuid()); }

CompositionNode::CompositionNode (int typeCode) : CompositionNode (static_cast<NodeType::Code> (typeCode)) {}

void CompositionNode::setId (const juce::Uuid& newId)
{
    id = newId;
    idString = id.toString();
}

void CompositionNode::setName (const juce::String& newName)
{
    name = newName;
    markGraphChanged();
}

void CompositionNode::markGraphChanged() noexcept
{
    if (changeCounter != nullptr)
        changeCounter->fetch_add (1);
}

// Keeps the pointer read at construction, so the destructor exits the same lock that was entered
// even if the node's graphLock is set in between.
CompositionNode::ScopedGraphLock::ScopedGraphLock (const CompositionNode& node) noexcept : lock (node.graphLock)
{
    if (lock != nullptr)
        lock->enter();
}

CompositionNode::ScopedGraphLock::~ScopedGraphLock()
{
    if (lock != nullptr)
        lock->exit();
}

//==============================================================================
std::pair<int, int> CompositionNode::getPortTypesForTypeCode (int typeCode) noexcept
{
    // Pairs are output first, input second: a playhead gives audio out and MIDI in. A code not
    // listed, including an int that names no type, gets MIDI on both sides.
    switch (typeCode)
    {
        case NodeType::pattern:
        case NodeType::generator:
        case NodeType::rhythm:
        case NodeType::liveCode: return { portMidi, portControl };
        case NodeType::sequencer: return { portControl, portControl };
        case NodeType::plugin:
        case NodeType::mixer:
        case NodeType::audioInput:
        case NodeType::linkAudioInput: return { portAudio, portAudio };
        case NodeType::playhead:
        case NodeType::waveform:
        case NodeType::slicer:
        case NodeType::granular: return { portAudio, portMidi };
        default: return { portMidi, portMidi };
    }
}

int CompositionNode::getOutputType() const { return getPortTypesForTypeCode (type).first; }
int CompositionNode::getInputType() const { return getPortTypesForTypeCode (type).second; }
int CompositionNode::getOutputPortType (int) const { return getOutputType(); }
int CompositionNode::getInputPortType (int) const { return getInputType(); }
bool CompositionNode::acceptsInputType (int portType) const { return portType == getInputType(); }
juce::String CompositionNode::getOutputPortName (int) const { return {}; }
juce::String CompositionNode::getInputPortName (int) const { return {}; }

bool CompositionNode::acceptsSequencer() const { return false; }
bool CompositionNode::capturesAudioInput() const { return false; }
int CompositionNode::getActivityCount() const { return 0; }

bool CompositionNode::producesNotes() const { return false; }
void CompositionNode::setNoteEventCallback (NoteEventCallback) {}
bool CompositionNode::routesLanesToPorts() const { return false; }
PluginNode* CompositionNode::asPluginNode() noexcept { return nullptr; }
const PluginNode* CompositionNode::asPluginNode() const noexcept { return nullptr; }

RouteTargetKind CompositionNode::getRouteTargetKind() const
{
    // Group terminals stand for the nodes behind them: the router passes notes through.
    if (type == NodeType::groupInput || type == NodeType::groupOutput)
        return RouteTargetKind::groupPort;

    return RouteTargetKind::none;
}

int CompositionNode::getNumStates() const { return 1; }
int CompositionNode::getActiveState() const { return 0; }
void CompositionNode::setActiveState (int) {}
int CompositionNode::addState() { return -1; }
int CompositionNode::duplicateState (int) { return -1; }
void CompositionNode::removeState (int) {}

//==============================================================================
void CompositionNode::setRandomSeed (std::uint64_t seed)
{
    // frozenSeedState stays as it is, so a frozen node draws from the new seed only until its next
    // beginRandomCycle, which goes back to the frozen one.
    randomSeed = seed;
    seedGenerators (seed);
}

void CompositionNode::seedGenerators (std::uint64_t seed) { rng.seed (seed); }

bool CompositionNode::usesRandomness() const { return false; }

void CompositionNode::setFrozen (bool shouldBeFrozen)
{
    // A repeated freeze must not capture the seed again: frozen at seed 7 and then given seed 9,
    // the node keeps repeating the draws of 7 even when setFrozen (true) comes a second time.
    if (shouldBeFrozen == frozen)
        return;

    frozen = shouldBeFrozen;

    if (frozen)
        frozenSeedState = randomSeed;
}

void CompositionNode::beginRandomCycle()
{
    // Reseeding goes through the virtual seedGenerators, so generators that a subclass seeds there
    // are rewound along with rng.
    if (frozen)
        seedGenerators (frozenSeedState);
}

//==============================================================================
void CompositionNode::advanceInClockStep (double beats, double endBeat, double laneRatio)
{
    stepEndBeat = endBeat;
    // A zero, negative or NaN ratio becomes 1, because dueBeatBeforeStepEnd divides by it.
    stepLaneRatio = laneRatio > 0.0 ? laneRatio : 1.0;
    advance (beats);
    // Back to NaN, so that an advance called directly gets NaN from dueBeatBeforeStepEnd instead
    // of a beat from an old step.
    stepEndBeat = std::numeric_limits<double>::quiet_NaN();
}

bool CompositionNode::wantsClockSteps() const noexcept { return true; }

void CompositionNode::prefetchForClockStep (ClockPrefetch) const noexcept {}

double CompositionNode::dueBeatBeforeStepEnd (double beatsBeforeEnd) const noexcept
{
    // A lane at twice the master tempo covers its beats in half as many master beats: with the
    // step ending at 8.0 and a ratio of 2, the moment 0.5 lane beats before the end is 8.0 - 0.25
    // = 7.75.
    return stepEndBeat - beatsBeforeEnd / stepLaneRatio;
}

double CompositionNode::toMasterBeats (double laneBeats) const noexcept
{
    // At a ratio of 3 to 2, 3 lane beats are 3 * 2 / 3 = 2 master beats. If either term is zero or
    // negative, the beats pass through unchanged.
    return ratioNum > 0 && ratioDen > 0 ? laneBeats * (double) ratioDen / (double) ratioNum : laneBeats;
}

//==============================================================================
float CompositionNode::nextRandomFloat() { return RandomDraws::nextFloat (rng); }
// These draws take from the same rng, so adding, dropping or reordering one shifts the values that
// later draws give under the same seed.
double CompositionNode::nextRandomDouble() { return RandomDraws::nextDouble (rng); }
std::uint64_t CompositionNode::nextRandomIndex (std::uint64_t n) { return RandomDraws::nextIndex (rng, n); }

//==============================================================================
void CompositionNode::addInputConnection (const Connection& connection)
{
    const ScopedGraphLock sl (*this);

    // targetId is not compared, since this node is the target of its inputs; the same source may
    // connect again through a different pair of ports. addOutputConnection leaves out sourceId for
    // the same reason.
    const auto exists = std::any_of (inputConnections.begin(), inputConnections.end(),
                                     [&] (const Connection& c)
                                     {
                                         return c.sourceId == connection.sourceId
                                                && c.sourcePort == connection.sourcePort
                                                && c.targetPort == connection.targetPort;
                                     });

    if (exists)
        return;

    inputConnections.push_back (connection);
    markGraphChanged();
}

void CompositionNode::addOutputConnection (const Connection& connection)
{
    const ScopedGraphLock sl (*this);

    const auto exists = std::any_of (outputConnections.begin(), outputConnections.end(),
                                     [&] (const Connection& c)
                                     {
                                         return c.targetId == connection.targetId
                                                && c.sourcePort == connection.sourcePort
                                                && c.targetPort == connection.targetPort;
                                     });

    if (exists)
        return;

    outputConnections.push_back (connection);
    markGraphChanged();
}

namespace
{
// The change is counted whether or not anything matched: callers rely on it.
template <typename Predicate>
void eraseConnections (std::vector<Connection>& list, Predicate&& matches)
{
    // remove_if moves the kept connections forward in their order and erase cuts off the rest;
    // with no match the list is unchanged.
    list.erase (std::remove_if (list.begin(), list.end(), matches), list.end());
}
}

// Drops the connections from that source whatever their ports, while removeInputConnection needs
// the source and both ports to match.
void CompositionNode::removeInputConnectionsFrom (const juce::Uuid& sourceId)
{
    const ScopedGraphLock sl (*this);
    markGraphChanged();
    eraseConnections (inputConnections, [&] (const Connection& c) { return c.sourceId == sourceId; });
}

void CompositionNode::removeInputConnection (const juce::Uuid& sourceId, int sourcePort, int targetPort)
{
    const ScopedGraphLock sl (*this);
    markGraphChanged();
    eraseConnections (inputConnections, [&] (const Connection& c)
                      { return c.sourceId == sourceId && c.sourcePort == sourcePort && c.targetPort == targetPort; });
}

void CompositionNode::removeOutputConnectionsTo (const juce::Uuid& targetId)
{
    const ScopedGraphLock sl (*this);
    markGraphChanged();
    eraseConnections (outputConnections, [&] (const Connection& c) { return c.targetId == targetId; });
}

void CompositionNode::removeOutputConnection (const juce::Uuid& targetId, int sourcePort, int targetPort)
{
    const ScopedGraphLock sl (*this);
    markGraphChanged();
    eraseConnections (outputConnections, [&] (const Connection& c)
                      { return c.targetId == targetId && c.sourcePort == sourcePort && c.targetPort == targetPort; });
}

//==============================================================================
CompositionNode::ParameterHandle CompositionNode::addParameter (const juce::String& parameterId,
                                                                const juce::String& parameterName, float minimum,
                                                                float maximum, float defaultValue)
{
    // Growing the vector can move its elements, so a NodeParameter pointer taken earlier may
    // dangle; a handle holds an index and stays good.
    parameters.emplace_back (parameterId, parameterName, minimum, maximum, defaultValue);
    return ParameterHandle ((int) parameters.size() - 1);
}

NodeParameter* CompositionNode::getParameter (ParameterHandle handle) noexcept
{
    // One check covers the default handle's -1 and an index past the end. A handle from another
    // node is not recognised as foreign when its index is in range here.
    return juce::isPositiveAndBelow (handle.index, (int) parameters.size()) ? &parameters[(size_t) handle.index]
                                                                            : nullptr;
}

const NodeParameter* CompositionNode::getParameter (ParameterHandle handle) const noexcept
{
    return const_cast<CompositionNode*> (this)->getParameter (handle);
}

float CompositionNode::getParameterValue (ParameterHandle handle, float fallback) const noexcept
{
    if (auto* p = getParameter (handle))
        return p->getEffectiveValue();

    return fallback;
}

CompositionNode::ParameterHandle CompositionNode::findParameterHandle (const juce::String& parameterId) const
{
    // Goes by index because the handle stores it; with duplicate ids the one added first wins, as
    // in findParameter.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].id == parameterId)
            return ParameterHandle ((int) i);

    return {};
}

NodeParameter* CompositionNode::findParameter (const juce::String& parameterId)
{
    for (auto& p : parameters)
        if (p.id == parameterId)
            return &p;

    return nullptr;
}

const NodeParameter* CompositionNode::findParameter (const juce::String& parameterId) const
{
    return const_cast<CompositionNode*> (this)->findParameter (parameterId);
}

NodeParameter* CompositionNode::setParameterValue (const juce::String& parameterId, float value)
{
    auto* p = findParameter (parameterId);

    // An unknown id changes nothing and returns null, so the caller can tell it from a value that
    // was set. markGraphChanged is not called here.
    if (p != nullptr)
        p->setValue (value);

    return p;
}

NodeParameter* CompositionNode::setParameterModulation (const juce::String& parameterId, float offset)
{
    auto* p = findParameter (parameterId);

    if (p != nullptr)
        p->setModulationOffset (offset);

    return p;
}

void CompositionNode::clearParameterModulation()
{
    // Runs for every node on every clock step: a parameter nobody modulates is only read.
    for (auto& p : parameters)
        if (p.getModulationOffset() != 0.0f)
            p.setModulationOffset (0.0f);
}

// Compares id strings on each call, unlike the handle overload, which goes straight to the index.
float CompositionNode::getParameterValue (const juce::String& parameterId, float fallback) const
{
    if (auto* p = findParameter (parameterId))
        return p->getEffectiveValue();

    return fallback;
}

} // namespace kalvo
