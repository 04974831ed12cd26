/*
 * Connects the modulation matrix to the project's tempo, node parameters, plug-in parameters and
 * track meters. On a clock step, queued MIDI goes into the matrix first, then base values are
 * refreshed, the sources advance and the clock follows the modulated tempo; idleTick() does a
 * similar step with no elapsed time while the clock stands still. The tempo target is replaced on
 * every load or reset, and its drift range is carried across unless the caller sets another.
 * Saving and restoring go through the project's root tree.
 */
#include "core/project/ProjectModulation.h"

#include "base/Logger.h"
#include "composition/plugins/PluginNode.h"
#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/MeteredSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/PluginParameterTarget.h"
#include "composition/modulation/RandomSource.h"
#include "core/project/TempoDriftRange.h"
#include "composition/clock/PolyrhythmClock.h"
#include "composition/clock/ProjectTempo.h"
#include "composition/routing/NoteRoutingGraph.h"
#include "core/tracks/NodeTracks.h"
#include "engine/plugins/ExternalPlugin.h"

#include <cmath>

namespace kalvo
{

namespace
{
// Saved projects contain these names. After a rename, an older project's drift range would read
// back as 0 to 0 and its modulation as empty.
const juce::Identifier tempoDriftLowKey ("tempoDriftLow"), tempoDriftHighKey ("tempoDriftHigh"),
    matrixTag ("ModulationMatrix");

constexpr const char* pluginParameterPrefix = "plugin:";
}

// Every node target shares this one lookup. Its functions hold the graph by reference, so the
// graph has to outlive the targets as well as this object.
ProjectModulation::ProjectModulation (NoteRoutingGraph& g, NodeTracks& t, PolyrhythmClock& c, ProjectTempo& bpm)
    : graph (g), tracks (t), clock (c), tempo (bpm), matrix (g.getGraphLock()),
      nodeLookup (std::make_shared<const NodeParameterTarget::NodeLookup> (
          NodeParameterTarget::NodeLookup { g.getGraphLock(), [&g] (const juce::Uuid& id) { return g.findNode (id); },
                                            [&g] { return g.getGraphVersion(); } })),
      granularBindings (g)
{
}

ProjectModulation::~ProjectModulation() { matrix.clear(); }

//==============================================================================
void ProjectModulation::registerModulationTargets()
{
    // The range lives only in the target, so it is read from the old one before that is replaced.
    // Without this, registering again would lose the user's setting.
    const auto range = tempoTarget != nullptr ? tempoTarget->getDriftRange() : TempoModTarget::Range {};

    auto target = std::make_shared<TempoModTarget>();
    target->setDriftRange (range.low, range.high);
    target->setBaseValue ((float) tempo.getTempo());

    {
        // The new target is fully set up before the swap, so whoever reads the pointer under the
        // graph lock finds its range and base in place.
        const juce::ScopedLock sl (graph.getGraphLock());
        tempoTarget = target;
    }

    matrix.registerTarget (std::move (target));
}

std::vector<std::shared_ptr<ModTarget>> ProjectModulation::makeNodeTargets (CompositionNode& node) const
{
    std::vector<std::shared_ptr<ModTarget>> made;

    for (const auto& parameter : node.parameters)
        made.push_back (std::make_shared<NodeParameterTarget> (nodeLookup, node, parameter));

    auto* pluginNode = node.asPluginNode();
    auto* plugin = pluginNode != nullptr ? pluginNode->getPlugin() : nullptr;

    if (plugin == nullptr)
        return made;

    for (auto& parameter : plugin->getAutomatableParameters())
    {
        const auto range = parameter->getValueRange();
        // An end below the start is raised to the start, so a reported range of 1 to 0 becomes 1
        // to 1 and the minimum never exceeds the maximum.
        auto target = std::make_shared<PluginParameterTarget> (
            node.idString, pluginParameterPrefix + parameter->paramID, node.name + ":" + parameter->getParameterName(),
            range.start, std::max (range.start, range.end), parameter->getCurrentValue());
        target->setBaseValue (parameter->getCurrentValue());
        target->bindParameter (parameter);
        made.push_back (std::move (target));
    }

    return made;
}

void ProjectModulation::registerNodeModulationTargets (CompositionNode* node)
{
    if (node != nullptr)
        matrix.registerTargets (makeNodeTargets (*node));
}

void ProjectModulation::unregisterNodeModulationTargets (const CompositionNode* node)
{
    if (node == nullptr)
        return;

    // Every target of the node, its plug-in's too (even a plug-in since replaced).
    const auto prefix = node->idString + ":";
    juce::StringArray ids;

    // The colon in the prefix keeps a longer id that merely begins with this node's id from
    // matching. Matches are gathered first and removed in one call, so the list is not changed
    // while it is walked.
    for (const auto& id : matrix.getTargetIds())
        if (id.startsWith (prefix))
            ids.add (id);

    if (! ids.isEmpty())
        matrix.removeRoutesForTargets (ids);
}

// Polls until an external plug-in has finished loading, then registers the node's targets. The
// node is looked up by id on each attempt because it may be deleted or get another plug-in between
// two attempts. Starting with 3 attempts, the calls see 3, 2, 1 and 0, and the one with 0 gives up
// without registering.
void ProjectModulation::deferredRegisterPluginTargetsWhenReady (const juce::Uuid& nodeId, int attemptsLeft)
{
    if (attemptsLeft <= 0)
        return;

    auto* pluginNode = graph.findNode (nodeId) != nullptr ? graph.findNode (nodeId)->asPluginNode() : nullptr;
    auto* external = pluginNode != nullptr ? kindCast<engine::ExternalPlugin> (pluginNode->getPlugin()) : nullptr;

    if (external == nullptr)
        return;

    if (external->isInitialisingAsync())
    {
        // The timer callback can outlive this object, so it checks the weak token before it
        // touches any member.
        juce::Timer::callAfterDelay (deferredRegistrationIntervalMs,
                                     [this, nodeId, attemptsLeft, alive = std::weak_ptr<int> (aliveToken)]
                                     {
                                         if (! alive.expired())
                                             deferredRegisterPluginTargetsWhenReady (nodeId, attemptsLeft - 1);
                                     });
        return;
    }

    if (external->getAudioPluginInstance() == nullptr)
    {
        KALVO_LOG_ERROR ("Plugin '%s' failed to instantiate: %s", pluginNode->name.toRawUTF8(),
                         external->getLoadError().toRawUTF8());
        return;
    }

    pluginNode->refreshMidiCapabilities();
    registerNodeModulationTargets (pluginNode);
}

//==============================================================================
juce::Uuid ProjectModulation::addTempoModulator (int kind)
{
    // The bounds check keeps unknown kinds away from the default case below, which would turn them
    // into a macro knob.
    if (kind < tempoDriftLfo || kind > tempoMacro || tempoTarget == nullptr)
        return juce::Uuid::null();

    // Only an unset range is filled in. A second modulator, or one added after the user chose a
    // range, leaves the existing limits alone.
    if (! tempoTarget->getDriftRange().isSet())
    {
        const auto range = driftRangeAroundTempo (tempo.getTempo());
        tempoTarget->setDriftRange ((float) range.low, (float) range.high);
        graph.markChanged();
    }

    ModSource* source = nullptr;

    switch (kind)
    {
        case tempoDriftLfo:
        {
            auto* lfo = matrix.addLFOSource ("Tempo Drift");
            lfo->frequency = 0.03f;
            lfo->waveform = LFOSource::sine;
            source = lfo;
            break;
        }
        case tempoDriftRandom:
        {
            auto* random = matrix.addRandomSource ("Tempo Drift");
            random->mode = RandomSource::smoothed;
            random->rate = 0.25f;
            random->smoothness = 0.97f;
            source = random;
            break;
        }
        case tempoController:
        {
            auto* midi = matrix.addMidiSource ("Tempo CC");
            midi->setMode (MidiSource::controller);
            midi->centred = true;
            midi->setSmoothing (0.3f);
            midi->startLearn();
            source = midi;
            break;
        }
        default:
        {
            auto* macro = matrix.addMacroKnobSource ("Tempo Drift");
            macro->centred = true;
            macro->setValue (0.5f);
            source = macro;
            break;
        }
    }

    matrix.addRoute (source->id, TempoModTarget::targetId, 1.0f);
    graph.markChanged();
    return source->id;
}

void ProjectModulation::setTempoDriftRange (float low, float high)
{
    if (tempoTarget != nullptr)
        tempoTarget->setDriftRange (low, high);

    graph.markChanged();
}

std::pair<float, float> ProjectModulation::getTempoDriftRange() const
{
    const auto range = tempoTarget != nullptr ? tempoTarget->getDriftRange() : TempoModTarget::Range {};
    return { range.low, range.high };
}

// Drift counts as active only when the clock is audibly governed by it: a bound tempo target, link
// mode 0 and a clock more than tempoStepBpm away from the project tempo. A bound modulator resting
// at the project tempo therefore gives false.
bool ProjectModulation::isTempoDriftActive() const
{
    return isTempoModulationActive() && tempo.getLinkMode() == 0
           && std::abs (clock.getBpm() - tempo.getTempo()) > tempoStepBpm;
}

//==============================================================================
void ProjectModulation::captureAndAdvance (double elapsedSeconds, double beat, double bpm, bool recordAutomation)
{
    // Every node on every step, unless no parameter was given an offset since the last pass.
    if (const auto generation = NodeParameter::getOffsetGeneration(); generation != clearedOffsetGeneration)
    {
        for (auto& node : graph.getNodes())
            node->clearParameterModulation();

        // This stores the generation read before the loop, not a fresh one. If the counter moves
        // while the nodes are being cleared, the next step sees a difference and clears again.
        clearedOffsetGeneration = generation;
    }

    // Routed node and plug-in targets take their base from what they stand for.
    for (const auto& target : matrix.getBoundTargets())
        target->refreshBaseValue();

    // Has to follow the refresh above, so that the capture works on this step's bases and not the
    // previous ones.
    matrix.captureBaseValues();

    // The base is the project tempo, not the clock's. followModulatedTempo() writes the modulated
    // tempo to the clock, so reading it from there would feed modulation back into itself: with a
    // project tempo of 120 and a clock at 123, the base stays 120.
    if (tempoTarget != nullptr)
        tempoTarget->setBaseValue ((float) tempo.getTempo());

    if (recordAutomation)
        matrix.recordAutomationSources (beat, bpm);

    matrix.advance (elapsedSeconds, beat, bpm);
    // Runs after the advance, so the bindings work with this step's source values.
    granularBindings.apply();
    tempoModulationActive = tempoTarget != nullptr && tempoTarget->isBound();
}

void ProjectModulation::followModulatedTempo()
{
    if (tempoTarget == nullptr || tempo.getLinkMode() != 0)
        return;

    // Once the last tempo route is gone, the wanted value is the project tempo again, which brings
    // a drifted clock back.
    const auto wanted = tempoTarget->isBound() ? (double) tempoTarget->getModulatedValue() : tempo.getTempo();

    // Differences up to tempoStepBpm are left alone, so the clock is not set again on every tick
    // for a negligible change.
    if (std::abs (wanted - clock.getBpm()) > tempoStepBpm)
        clock.setBpm (wanted);
}

// The step is computed at the clock's present tempo and the clock is adjusted afterwards, so a
// tempo change found here takes effect from the next tick on.
void ProjectModulation::clockTick (double beat, double deltaSeconds)
{
    midiQueue.drainInto (matrix);
    captureAndAdvance (deltaSeconds, beat, clock.getBpm(), true);
    followModulatedTempo();
}

// Sources are not advanced here, but the MIDI queue is still emptied so that events do not pile
// up. Clearing the flag stops tempo modulation from being reported until the next full step.
void ProjectModulation::songClockTick()
{
    midiQueue.drainInto (matrix);
    tempoModulationActive = false;
}

void ProjectModulation::idleTick()
{
    // Done before the early return, so recording room is topped up while the clock runs too.
    matrix.keepAutomationRecordingRoom();

    if (clock.isRunning())
        return;

    const juce::ScopedLock sl (graph.getGraphLock());
    midiQueue.drainInto (matrix);
    // Zero elapsed time and no recording: controller moves and edits still reach their targets
    // while stopped, without time passing for the sources or automation being written.
    captureAndAdvance (0.0, clock.getPosition(), clock.getBpm(), false);
}

void ProjectModulation::transportMoved (double beat)
{
    // A position before the start is synced as 0, so -2 gives 0.
    matrix.syncToTransport (std::max (beat, 0.0), clock.getBpm());

    if (beat == 0.0)
        matrix.resetAutomationSources();
}

void ProjectModulation::transportStopped() { matrix.endAutomationRecording(); }

//==============================================================================
MeterTap::MeterPtr ProjectModulation::findTrackMeter (const juce::String& nodeId) const
{
    if (nodeId.isEmpty())
        return nullptr;

    for (const auto& node : graph.getNodes())
    {
        if (node->idString != nodeId)
            continue;

        // The last level meter in the track's plug-in list is used. A node without a track falls
        // through to the null result.
        if (auto* track = tracks.findTrackForNode (node.get()))
            return track->pluginList.getPluginsOfType<engine::LevelMeterPlugin>().getLast();

        break;
    }
    return nullptr;
}

void ProjectModulation::attachAudioSource (MeteredSource& source)
{
    source.attachMeter (findTrackMeter (source.getInputNodeId()));
}

void ProjectModulation::detachAudioSourcesOf (const CompositionNode& node)
{
    for (const auto& source : matrix.getSources())
        if (auto* metered = kindCast<MeteredSource> (source.get());
            metered != nullptr && metered->getInputNodeId() == node.idString)
            metered->detachMeter();
}

// Looks up every metered source's input again by node id, so sources pick up the meters that the
// tracks have now. An input whose node or track is gone yields a null meter.
void ProjectModulation::reattachAudioSources()
{
    for (const auto& source : matrix.getSources())
        if (auto* metered = kindCast<MeteredSource> (source.get()))
            attachAudioSource (*metered);
}

//==============================================================================
void ProjectModulation::writeTempoDriftRange (juce::ValueTree& projectRoot) const
{
    // An empty or unset range is not written. Its absence reads back as 0 and 0, which switches
    // the drift off on load.
    if (const auto [low, high] = getTempoDriftRange(); high > low)
    {
        projectRoot.setProperty (tempoDriftLowKey, low, nullptr);
        projectRoot.setProperty (tempoDriftHighKey, high, nullptr);
    }
}

void ProjectModulation::appendMatrixState (juce::ValueTree& projectRoot) const
{
    if (! matrix.getSources().empty() || ! matrix.getRoutes().empty())
        projectRoot.appendChild (matrix.toValueTree(), nullptr);
}

void ProjectModulation::restoreFromProjectTree (const juce::ValueTree& projectRoot)
{
    const juce::ScopedLock sl (graph.getGraphLock());

    // A tree without the child (a project without modulation) has no sources and routes.
    const auto saved = projectRoot.getChildWithName (matrixTag);
    matrix.fromValueTree (saved.isValid() ? saved : juce::ValueTree (matrixTag));

    // Guarantees that tempoTarget exists for the lines below. It also carries over the range of
    // the project open before, which is why the saved range is set afterwards, even when it is 0
    // to 0.
    registerModulationTargets();

    const auto low = (double) projectRoot.getProperty (tempoDriftLowKey, 0.0);
    const auto high = (double) projectRoot.getProperty (tempoDriftHighKey, 0.0);
    tempoTarget->setDriftRange ((float) low, (float) high); // anything out of bounds switches the drift off

    for (const auto& node : graph.getNodes())
        registerNodeModulationTargets (node.get());
}

void ProjectModulation::resetForEmptyProject (bool keepDriftRange)
{
    matrix.clear();
    registerModulationTargets();

    // Keeping the range needs no code here, since registering has already copied it to the new
    // target; only dropping it takes a step.
    if (! keepDriftRange)
        tempoTarget->setDriftRange (0.0f, 0.0f);
}

} // namespace kalvo
