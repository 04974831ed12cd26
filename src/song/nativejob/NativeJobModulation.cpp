/*
 * Gives a native audio job its modulation: a private matrix is built once from the recipe's
 * captured graph, then moved forward block by block during the render. prepareModulation copies
 * the sources and routes that concern the endpoint, records base values for the node's and the
 * hosted plugin's parameters and registers a target for each. applyControls, which the block loop
 * calls before it processes a block, lays automation over the base values, advances the matrix and
 * writes the results out. The base-value and target maps share their keys, so an entry in one
 * needs its partner in the other.
 */
#include "song/nativejob/SongNativeAudioJobImpl.h"

#include "audio/samples/GranularPlugin.h"
#include "song/compiler/RecipeGraph.h"

namespace kalvo::song
{

namespace
{
namespace ids = RecipeGraph;
using Kind = SongCompileResult::Kind;

// Keeps hosted parameters apart from the node's own in the shared target map: a hosted "gain" is
// filed as "plugin:gain" beside the node's "gain".
const juce::String pluginKeyPrefix ("plugin:");

bool isOutsideWorldSource (const juce::String& type)
{
    return type == "Midi" || type == "Osc" || type == "AudioSidechain" || type == "EnvelopeFollower"
           || type == "Automation";
}

} // namespace

void SongNativeAudioJob::Impl::prepareModulation()
{
    const auto captured = recipe.graph.getChildWithName (ids::modulationMatrix);
    const auto capturedSources = captured.getChildWithName (ids::sources);
    const auto capturedRoutes = captured.getChildWithName (ids::routes);
    const auto prefix = endpointIdText + ":";
    const auto relevant = RecipeGraph::collectRelevantSources (capturedRoutes, [&prefix] (const juce::String& target)
                                                               { return target.startsWith (prefix); });

    juce::ValueTree tree (ids::modulationMatrix), sources (ids::sources), routes (ids::routes);

    for (const auto& s : capturedSources)
    {
        // Skipped before the type checks, so a MIDI source that does not concern this endpoint
        // cannot refuse the job.
        if (relevant.count (s[ids::id].toString()) == 0)
            continue;

        const auto type = s[ids::sourceType].toString();

        // Tested ahead of the general replay check, so these types ask for a recorded take instead
        // of being reported as unsupported.
        if (isOutsideWorldSource (type))
            return setError ("External or legacy endpoint modulation requires a recorded take", Kind::captureRequired);

        if (! RecipeGraph::isReplayableSourceType (type))
            return setError ("Unsupported native audio modulation source: " + type, Kind::unsupported);

        // A ValueTree child can have only one parent, so adding a copy leaves the recipe's graph
        // whole.
        sources.appendChild (s.createCopy(), nullptr);
    }

    // Routes are chosen by source, not by target: a kept source brings its routes to other
    // destinations along.
    for (const auto& route : capturedRoutes)
        if (relevant.count (route[ids::sourceId].toString()) != 0)
            routes.appendChild (route.createCopy(), nullptr);

    tree.appendChild (sources, nullptr);
    tree.appendChild (routes, nullptr);
    modulation.fromValueTree (tree);

    for (const auto& p : endpointNode->parameters)
    {
        if (targets.count (p.id) != 0)
            continue; // the first parameter of an id stands for it

        // The base stays as captured. applyControls starts from it again in each block, so an
        // automated value does not linger where its lane has none.
        nodeBaseValues[p.id] = p.getValue();
        auto target = std::make_shared<ModTarget> (prefix + p.id, p.name, p.minimum, p.maximum, p.getValue());
        targets[p.id] = target;
        modulation.registerTarget (target);
    }

    if (hostedInstrument)
    {
        for (auto* parameter : plugin->getAutomatableParameters())
        {
            const auto key = pluginKeyPrefix + parameter->paramID;
            const auto range = parameter->getValueRange();
            pluginParameters[key] = parameter;
            pluginBaseValues[key] = parameter->getCurrentValue();
            auto target = std::make_shared<ModTarget> (prefix + key, parameter->getParameterName(), range.start,
                                                       range.end, parameter->getCurrentValue());
            targets[key] = target;
            modulation.registerTarget (target);
        }
    }

    modulation.setRandomSeed ((std::uint64_t) recipe.seed);
    modulation.syncToTransport (0.0, context.tempo);
    detachedModulation = std::make_unique<DetachedModulationAutomation> (modulation);
}

float SongNativeAudioJob::Impl::getTargetValue (const juce::String& key) const
{
    // A key without a target reads as 1, which leaves the level unchanged where the result is used
    // as a gain.
    const auto it = targets.find (key);
    return it != targets.end() ? it->second->getModulatedValue() : 1.0f;
}

void SongNativeAudioJob::Impl::applyPluginLanes (const SongAutomationLanes& lanes, double beat, bool songLevel,
                                                 const juce::String& key, const engine::AutomatableParameter& parameter,
                                                 float& value) const
{
    // There is no early exit: of several matching lanes the last one with a value at this beat
    // wins, and with none the caller's value stays.
    for (const auto& lane : lanes)
    {
        const auto& a = lane.address;

        if (a.ownerId != context.endpointNodeId || (a.parameterId != key && a.parameterId != parameter.paramID))
            continue;

        // A song lane bound to another occurrence must not reach this clip, while a null
        // occurrence applies to every clip. Recipe lanes are not tested for this.
        if (songLevel && ! a.occurrenceId.isNull() && a.occurrenceId != context.clipId)
            continue;

        if (const auto v = lane.valueAt (beat))
            // JUCE's conversion: the range's own function, else its skew (centre-based when symmetric).
            value = parameter.getValueRange().convertFrom0to1 (juce::jlimit (0.0f, 1.0f, *v));
    }
}

void SongNativeAudioJob::Impl::applyControls (double beat, int numBlockSamples)
{
    auto& node = *endpointNode;
    const auto songBeat = beat + context.songBeatOffset;
    node.clearParameterModulation();

    for (auto& [id, base] : nodeBaseValues)
    {
        auto* p = node.findParameter (id);

        if (p == nullptr)
            continue;

        auto value = base;

        // Recipe lanes run on the clip's own beat and come first, so a song lane below overrides
        // them. A lane value of 0.25 on a range of 20 to 220 gives 70.
        for (const auto& lane : recipe.automation)
            if (lane.address.ownerId == context.endpointNodeId && lane.address.parameterId == id)
                if (const auto x = lane.valueAt (beat))
                    value = p->minimum + (p->maximum - p->minimum) * *x;

        for (const auto& lane : context.songLanes)
            if (lane.address.ownerId == context.endpointNodeId && lane.address.parameterId == id
                && (lane.address.occurrenceId.isNull() || lane.address.occurrenceId == context.clipId))
                if (const auto x = lane.valueAt (songBeat))
                    value = p->minimum + (p->maximum - p->minimum) * *x;

        node.setParameterValue (id, value);
        targets[id]->setBaseValue (value);
    }

    // Lanes that drive modulation values must be applied before the matrix advances, or they would
    // act one block late.
    if (detachedModulation != nullptr)
        detachedModulation->applyLanes (recipe.automation, context.songLanes, beat, songBeat, context.clipId);

    for (auto& [key, parameter] : pluginParameters)
    {
        auto value = pluginBaseValues[key];
        applyPluginLanes (recipe.automation, beat, false, key, *parameter, value);
        applyPluginLanes (context.songLanes, songBeat, true, key, *parameter, value);
        targets[key]->setBaseValue (value);
    }

    // Advances by the real length of this block, as renderBlocks cuts blocks short at events: 480
    // samples at 48000 Hz are 0.01 s.
    modulation.advance ((double) numBlockSamples / sampleRate, beat, context.tempo);

    for (auto& [id, base] : nodeBaseValues)
    {
        const auto& target = *targets[id];
        // The node already holds the base value, so it gets only the difference: base 0.4 and
        // modulated 0.55 give an offset of 0.15.
        node.setParameterModulation (id, target.getModulatedValue() - target.getBaseValue());
    }

    // Hosted parameters have no separate offset here, so they are set to the full modulated value.
    for (auto& [key, parameter] : pluginParameters)
        parameter->setParameter (targets[key]->getModulatedValue(), juce::dontSendNotification);

    if (auto* granular = kindCast<GranularPlugin> (plugin.get()))
    {
        granular->position.store (getTargetValue ("position"));
        granular->grainSizeMs.store (getTargetValue ("grainSize"));
        granular->density.store (getTargetValue ("density"));
        granular->scatter.store (getTargetValue ("scatter"));
        granular->pitch.store (getTargetValue ("pitch"));
        granular->panSpread.store (getTargetValue ("panSpread"));
        granular->reverseProb.store (getTargetValue ("reverseProb"));
        granular->gain.store (getTargetValue ("gain"));
    }
}

} // namespace kalvo::song
