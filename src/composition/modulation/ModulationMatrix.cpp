#include "composition/modulation/ModulationMatrix.h"

#include "base/Logger.h"
#include "base/SavedValues.h"
#include "composition/mininotation/MiniNotationSource.h"
#include "composition/modulation/AudioSidechainSource.h"
#include "composition/modulation/AutomationSource.h"
#include "composition/modulation/EnvelopeFollowerSource.h"
#include "composition/modulation/EnvelopeSource.h"
#include "composition/modulation/LFOSource.h"
#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/MidiSource.h"
#include "composition/modulation/ModSourceFactory.h"
#include "composition/modulation/OscSource.h"
#include "composition/modulation/RandomSource.h"
#include "composition/modulation/StepSequencerSource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace kalvo
{

namespace
{
const juce::Identifier matrixTag ("ModulationMatrix"), sourcesTag ("Sources"), routesTag ("Routes"), routeTag ("Route"),
    sourceTypeKey ("sourceType"), idKey ("id"), sourceIdKey ("sourceId"), targetIdKey ("targetId"), depthKey ("depth"),
    bipolarKey ("bipolar"), rateKey ("rateMultiplier"), curveKey ("curveType"), bypassedKey ("bypassed");

float clampedOrDefault (float low, float high, double value, float fallback)
{
    return std::isfinite (value) ? (float) juce::jlimit ((double) low, (double) high, value) : fallback;
}
}

juce::String makeSourceParamTargetId (const juce::Uuid& sourceId, const juce::String& parameterId)
{
    return "mod:" + sourceId.toString() + ":" + parameterId;
}

//==============================================================================
ModulationMatrix::ModulationMatrix() : lock (ownLock) {}

ModulationMatrix::ModulationMatrix (juce::CriticalSection& sharedLock) : lock (sharedLock) {}

ModulationMatrix::~ModulationMatrix() { clear(); }

void ModulationMatrix::clear()
{
    std::vector<std::unique_ptr<ModSource>> removed;
    std::map<juce::String, std::shared_ptr<ModTarget>> removedTargets;

    {
        const juce::ScopedLock sl (lock);
        sourceParamBindings.clear();
        std::swap (removed, sources);
        rebuildSourceIndex();
        std::swap (removedTargets, targets);
        routes.clear();
        structureChanged();
    }
    // Sources and targets are freed outside the lock.
    if (! removed.empty())
        releaseSources (std::move (removed));
}

//==============================================================================
void ModulationMatrix::addSourceHolder (SourceHolder* holder)
{
    if (holder != nullptr && std::find (sourceHolders.begin(), sourceHolders.end(), holder) == sourceHolders.end())
        sourceHolders.push_back (holder);
}

void ModulationMatrix::removeSourceHolder (SourceHolder* holder) { std::erase (sourceHolders, holder); }

void ModulationMatrix::releaseSources (std::vector<std::unique_ptr<ModSource>> gone)
{
    // Nobody holds sources (a detached matrix, a worker thread): they go at once.
    if (sourceHolders.empty() && releasedSources.empty())
        return;

    jassert (juce::MessageManager::existsAndIsCurrentThread());

    for (auto& source : gone)
        releasedSources.push_back (std::move (source));

    holderNotice.triggerAsyncUpdate();
}

void ModulationMatrix::HolderNotice::handleAsyncUpdate()
{
    auto gone = std::move (matrix.releasedSources);
    matrix.releasedSources.clear();

    // A holder may remove itself (or another) while it is told.
    const auto holders = matrix.sourceHolders;
    for (auto* holder : holders)
        if (std::find (matrix.sourceHolders.begin(), matrix.sourceHolders.end(), holder) != matrix.sourceHolders.end())
            holder->modulationSourcesReplaced();

    // Every holder has let go: the sources that went are freed here.
}

float ModulationMatrix::readSourceValue (const juce::Uuid& sourceId) const
{
    const juce::ScopedLock sl (lock);
    const auto* source = findSourceLocked (sourceId);
    return source != nullptr ? source->getValue() : 0.0f;
}

//==============================================================================
int ModulationMatrix::leastUsedColourIndex() const
{
    std::array<int, ModSource::numColours> uses {};

    for (const auto& s : sources)
        if (juce::isPositiveAndBelow (s->colourPaletteIndex, ModSource::numColours))
            ++uses[(size_t) s->colourPaletteIndex];

    return (int) std::distance (uses.begin(), std::min_element (uses.begin(), uses.end()));
}

ModSource* ModulationMatrix::adoptLocked (std::unique_ptr<ModSource> source, bool assignColour)
{
    auto* raw = source.get();
    raw->matrixLock = &lock;

    if (assignColour && raw->colourPaletteIndex < 0)
        raw->colourPaletteIndex = leastUsedColourIndex();

    sources.push_back (std::move (source));
    rebuildSourceIndex();
    registerSourceParamTargets (*raw);
    return raw;
}

ModSource* ModulationMatrix::addSource (std::unique_ptr<ModSource> source)
{
    if (source == nullptr)
        return nullptr;

    const juce::ScopedLock sl (lock);
    auto* raw = adoptLocked (std::move (source), true);
    structureChanged();
    return raw;
}

template <typename Source>
Source* ModulationMatrix::addSourceOfKind (const juce::String& name, std::unique_ptr<Source> source)
{
    source->name = name;
    auto* raw = source.get();
    addSource (std::move (source));
    return raw;
}

LFOSource* ModulationMatrix::addLFOSource (const juce::String& n)
{
    return addSourceOfKind (n, std::make_unique<LFOSource>());
}

EnvelopeSource* ModulationMatrix::addEnvelopeSource (const juce::String& n)
{
    return addSourceOfKind (n, std::make_unique<EnvelopeSource>());
}

StepSequencerSource* ModulationMatrix::addStepSequencerSource (const juce::String& n, int numSteps)
{
    return addSourceOfKind (n, std::make_unique<StepSequencerSource> (numSteps));
}

RandomSource* ModulationMatrix::addRandomSource (const juce::String& n)
{
    return addSourceOfKind (n, std::make_unique<RandomSource>());
}

EnvelopeFollowerSource* ModulationMatrix::addEnvelopeFollowerSource (const juce::String& n)
{
    return addSourceOfKind (n, std::make_unique<EnvelopeFollowerSource>());
}

AudioSidechainSource* ModulationMatrix::addAudioSidechainSource (const juce::String& n)
{
    return addSourceOfKind (n, std::make_unique<AudioSidechainSource>());
}

MacroKnobSource* ModulationMatrix::addMacroKnobSource (const juce::String& n)
{
    return addSourceOfKind (n, std::make_unique<MacroKnobSource>());
}

MidiSource* ModulationMatrix::addMidiSource (const juce::String& n)
{
    return addSourceOfKind (n, std::make_unique<MidiSource>());
}

MiniNotationSource* ModulationMatrix::addMiniNotationSource (const juce::String& n)
{
    return addSourceOfKind (n, std::make_unique<MiniNotationSource>());
}

OscSource* ModulationMatrix::addOscSource (const juce::String& n)
{
    return addSourceOfKind (n, std::make_unique<OscSource>());
}

AutomationSource* ModulationMatrix::addAutomationSource (const juce::String& n)
{
    return addSourceOfKind (n, std::make_unique<AutomationSource>());
}

void ModulationMatrix::removeSource (const juce::Uuid& sourceId)
{
    std::unique_ptr<ModSource> removed;

    {
        const juce::ScopedLock sl (lock);
        removeSourceParamTargets (sourceId);
        std::erase_if (routes, [&] (const Route& r) { return r.sourceId == sourceId; });

        auto it = std::find_if (sources.begin(), sources.end(), [&] (const auto& s) { return s->id == sourceId; });

        if (it != sources.end())
        {
            removed = std::move (*it);
            sources.erase (it);
        }

        rebuildSourceIndex();
        structureChanged();
    }

    if (removed != nullptr)
    {
        std::vector<std::unique_ptr<ModSource>> gone;
        gone.push_back (std::move (removed));
        releaseSources (std::move (gone));
    }
}

ModSource* ModulationMatrix::findSourceLocked (const juce::Uuid& sourceId) const
{
    for (const auto& s : sources)
        if (s->id == sourceId)
            return s.get();

    return nullptr;
}

ModSource* ModulationMatrix::findSource (const juce::Uuid& sourceId) const
{
    const juce::ScopedLock sl (lock);
    return findSourceLocked (sourceId);
}

void ModulationMatrix::rebuildSourceIndex()
{
    envelopeSources.clear();
    midiSources.clear();
    oscSources.clear();
    automationSources.clear();

    for (const auto& s : sources)
    {
        if (auto* e = kindCast<EnvelopeSource> (s.get()))
            envelopeSources.push_back (e);
        else if (auto* m = kindCast<MidiSource> (s.get()))
            midiSources.push_back (m);
        else if (auto* o = kindCast<OscSource> (s.get()))
            oscSources.push_back (o);
        else if (auto* a = kindCast<AutomationSource> (s.get()))
            automationSources.push_back (a);
    }
}

void ModulationMatrix::registerSourceParamTargets (ModSource& source)
{
    for (auto& descriptor : source.getModulatableSourceParams())
    {
        auto target = std::make_shared<ModTarget> (makeSourceParamTargetId (source.id, descriptor.id),
                                                   source.name + ":" + descriptor.displayName, descriptor.minimum,
                                                   descriptor.maximum, descriptor.defaultValue);
        targets[target->id] = target;
        sourceParamBindings.push_back (
            { source.id, descriptor.id, std::move (target), std::move (descriptor.getter), &source });
    }
}

void ModulationMatrix::removeSourceParamTargets (const juce::Uuid& sourceId)
{
    for (const auto& binding : sourceParamBindings)
    {
        if (binding.sourceId != sourceId)
            continue;

        const auto& targetId = binding.target->id;
        std::erase_if (routes, [&] (const Route& r) { return r.targetId == targetId; });
        targets.erase (targetId);
    }

    std::erase_if (sourceParamBindings, [&] (const SourceParamBinding& b) { return b.sourceId == sourceId; });
}

//==============================================================================
ModulationMatrix::Route* ModulationMatrix::findRouteLocked (const juce::Uuid& routeId)
{
    for (auto& r : routes)
        if (r.id == routeId)
            return &r;

    return nullptr;
}

juce::Uuid ModulationMatrix::addRoute (const juce::Uuid& sourceId, const juce::String& targetId, float depth)
{
    Route route;
    route.sourceId = sourceId;
    route.targetId = targetId;
    route.depth = clampedOrDefault (Route::minDepth, Route::maxDepth, depth, 1.0f);

    const juce::ScopedLock sl (lock);

    auto found = targets.find (targetId);

    if (findSourceLocked (sourceId) == nullptr || found == targets.end() || found->second == nullptr)
        return {};

    routes.push_back (route);
    structureChanged();
    return route.id;
}

void ModulationMatrix::removeRoute (const juce::Uuid& routeId)
{
    const juce::ScopedLock sl (lock);
    std::erase_if (routes, [&] (const Route& r) { return r.id == routeId; });
    structureChanged();
}

template <typename Change>
void ModulationMatrix::changeRoute (const juce::Uuid& routeId, Change&& change)
{
    const juce::ScopedLock sl (lock);

    if (auto* route = findRouteLocked (routeId))
    {
        change (*route);
        structureChanged();
    }
}

void ModulationMatrix::setRouteDepth (const juce::Uuid& routeId, float depth)
{
    changeRoute (routeId,
                 [depth] (Route& r) { r.depth = clampedOrDefault (Route::minDepth, Route::maxDepth, depth, r.depth); });
}

void ModulationMatrix::setRouteRateMultiplier (const juce::Uuid& routeId, float multiplier)
{
    changeRoute (routeId,
                 [multiplier] (Route& r)
                 {
                     r.rateMultiplier = clampedOrDefault (Route::minRateMultiplier, Route::maxRateMultiplier,
                                                          multiplier, r.rateMultiplier);
                 });
}

void ModulationMatrix::setRouteCurve (const juce::Uuid& routeId, CurveType curve)
{
    changeRoute (routeId, [curve] (Route& r) { r.curveType = curve; });
}

void ModulationMatrix::setRouteBipolar (const juce::Uuid& routeId, bool bipolar)
{
    changeRoute (routeId, [bipolar] (Route& r) { r.bipolar = bipolar; });
}

void ModulationMatrix::setRouteBypassed (const juce::Uuid& routeId, bool bypassed)
{
    changeRoute (routeId, [bypassed] (Route& r) { r.bypassed = bypassed; });
}

const ModulationMatrix::Route* ModulationMatrix::findRoute (const juce::Uuid& routeId) const
{
    for (const auto& r : routes)
        if (r.id == routeId)
            return &r;

    return nullptr;
}

std::vector<ModulationMatrix::Route> ModulationMatrix::getRoutes() const
{
    const juce::ScopedLock sl (lock);
    return routes;
}

std::vector<ModulationMatrix::Route> ModulationMatrix::getRoutesForTarget (const juce::String& targetId) const
{
    std::vector<Route> result;

    for (const auto& r : routes)
        if (r.targetId == targetId)
            result.push_back (r);

    return result;
}

//==============================================================================
void ModulationMatrix::registerTarget (std::shared_ptr<ModTarget> target)
{
    std::vector<std::shared_ptr<ModTarget>> one;
    one.push_back (std::move (target));
    registerTargets (std::move (one));
}

void ModulationMatrix::registerTargets (std::vector<std::shared_ptr<ModTarget>> newTargets)
{
    std::erase_if (newTargets, [] (const auto& t) { return t == nullptr; });

    if (newTargets.empty())
        return;

    {
        const juce::ScopedLock sl (lock);

        for (auto& target : newTargets)
            std::swap (targets[target->id], target);

        structureChanged();
    }
    // newTargets now holds the replaced ones, freed here outside the lock.
}

void ModulationMatrix::removeRoutesForTarget (const juce::String& targetId)
{
    removeRoutesForTargets (juce::StringArray (targetId));
}

void ModulationMatrix::removeRoutesForTargets (const juce::StringArray& targetIds)
{
    std::vector<std::shared_ptr<ModTarget>> removed;

    {
        const juce::ScopedLock sl (lock);
        std::erase_if (routes, [&] (const Route& r) { return targetIds.contains (r.targetId); });

        for (const auto& id : targetIds)
        {
            if (auto it = targets.find (id); it != targets.end())
            {
                removed.push_back (std::move (it->second));
                targets.erase (it);
            }
        }

        structureChanged();
    }
}

ModTarget* ModulationMatrix::getTarget (const juce::String& targetId) const
{
    const juce::ScopedLock sl (lock);
    auto it = targets.find (targetId);
    return it != targets.end() ? it->second.get() : nullptr;
}

std::shared_ptr<ModTarget> ModulationMatrix::getSharedTarget (const juce::String& targetId) const
{
    const juce::ScopedLock sl (lock);
    auto it = targets.find (targetId);
    return it != targets.end() ? it->second : nullptr;
}

juce::StringArray ModulationMatrix::getTargetIds() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray ids;

    for (const auto& [id, target] : targets)
        ids.add (id);

    return ids;
}

//==============================================================================
void ModulationMatrix::structureChanged()
{
    ++editCounter;
    rebuildRouteBindings();
}

void ModulationMatrix::rebuildRouteBindings()
{
    const auto count = editCounter.load();

    std::vector<ResolvedRoute> resolved;
    std::vector<std::shared_ptr<ModTarget>> bound;
    std::vector<AutomationLink> links;

    for (const auto& route : routes)
    {
        if (route.bypassed)
            continue;

        auto* source = findSourceLocked (route.sourceId);
        auto found = targets.find (route.targetId);

        if (source == nullptr || found == targets.end() || found->second == nullptr)
            continue;

        auto* target = found->second.get();
        resolved.push_back ({ route, source, target, false });

        if (std::none_of (bound.begin(), bound.end(), [target] (const auto& t) { return t.get() == target; }))
            bound.push_back (found->second);
    }

    // An automation source plays into (and records from) the target of its first route.
    for (auto* automation : automationSources)
    {
        AutomationLink link { automation, nullptr };

        for (auto& r : resolved)
        {
            if (r.source != automation)
                continue;

            const auto first =
                std::find_if (routes.begin(), routes.end(),
                              [automation] (const Route& route) { return route.sourceId == automation->id; });

            if (first != routes.end() && first->id == r.route.id)
            {
                r.drivesBase = true;
                link.target = r.target;
            }

            break;
        }

        links.push_back (link);
    }

    // Targets that lose their last route go back to their base; those that keep
    // one keep their offset until the next tick, so an edit elsewhere makes no step.
    for (const auto& previous : boundTargets)
    {
        if (std::any_of (bound.begin(), bound.end(), [&] (const auto& t) { return t == previous; }))
            continue;

        previous->setBound (false);
        previous->clearModulation();
    }

    for (const auto& t : bound)
        t->setBound (true);

    std::swap (resolvedRoutes, resolved);
    std::swap (boundTargets, bound);
    std::swap (automationLinks, links);
    lastBoundEditCount = count;
}

void ModulationMatrix::applyRoutes()
{
    jassert (lastBoundEditCount == editCounter.load()); // every edit resolves before it returns

    for (const auto& t : boundTargets)
        t->setModulationOffsetWithoutApplying (0.0f);

    for (const auto& r : resolvedRoutes)
    {
        if (r.drivesBase || r.route.bypassed || r.source == nullptr || r.target == nullptr)
            continue;

        auto v =
            r.route.rateMultiplier == 1.0f ? r.source->getValue() : r.source->getValueAtRate (r.route.rateMultiplier);

        if (! r.route.bipolar)
            v = (v + 1.0f) * 0.5f;

        const auto scaled = r.target->scaleModulation (applyCurve (r.route.curveType, v) * r.route.depth);

        if (std::isfinite (scaled))
            r.target->setModulationOffsetWithoutApplying (r.target->getModulationOffset() + scaled);
    }

    // Each routed target is handed its summed value once.
    for (const auto& t : boundTargets)
        t->applyValue();
}

//==============================================================================
void ModulationMatrix::captureBaseValues()
{
    const juce::ScopedLock sl (lock);

    for (const auto& binding : sourceParamBindings)
        if (binding.getter)
            binding.target->setBaseValue (binding.getter());
}

void ModulationMatrix::recordAutomationSources (double beat, double bpm)
{
    const juce::ScopedLock sl (lock);

    for (const auto& link : automationLinks)
    {
        link.source->setPosition (beat, bpm);

        if (link.target == nullptr)
            continue;

        const auto low = link.target->getMinimum();
        const auto range = link.target->getMaximum() - low;

        if (link.source->isRecording())
        {
            if (range > 0.0f)
                link.source->recordPoint (beat, (link.target->getBaseValue() - low) / range);
        }
        else if (link.source->getNumBreakpoints() > 0)
        {
            link.target->setBaseValue (low + range * link.source->getValue());
        }
    }
}

void ModulationMatrix::advance (double elapsedSeconds, double beat, double bpm)
{
    const juce::ScopedLock sl (lock);

    for (const auto& s : sources)
    {
        s->beatPosition = beat;
        s->bpm = bpm;
        s->advance (elapsedSeconds);
    }

    applyRoutes();

    for (const auto& s : sources)
        s->clearParamOffsets();

    // A source parameter moves by its target's clamped route sum, from the next tick on.
    for (const auto& binding : sourceParamBindings)
    {
        const auto d = binding.target->getModulatedValue() - binding.target->getBaseValue();

        if (d != 0.0f)
            binding.source->addParamOffset (binding.paramId, d);
    }
}

//==============================================================================
void ModulationMatrix::handleController (int controllerNumber, int value, int midiChannel)
{
    const juce::ScopedLock sl (lock);

    // A learning source takes the controller alone.
    for (auto* m : midiSources)
    {
        if (m->isLearning() && m->getMode() == MidiSource::controller)
        {
            m->handleController (controllerNumber, value, midiChannel);
            return;
        }
    }

    for (auto* m : midiSources)
        m->handleController (controllerNumber, value, midiChannel);
}

void ModulationMatrix::handleNoteOn (int noteNumber, float velocity, bool isNoteOn)
{
    const juce::ScopedLock sl (lock);

    for (auto* m : midiSources)
        m->handleNoteOn (noteNumber, velocity, isNoteOn);
}

void ModulationMatrix::handleChannelPressure (int pressure, int midiChannel)
{
    const juce::ScopedLock sl (lock);

    for (auto* m : midiSources)
        m->handleChannelPressure (pressure, midiChannel);
}

void ModulationMatrix::handlePitchWheel (int value, int midiChannel)
{
    const juce::ScopedLock sl (lock);

    for (auto* m : midiSources)
        m->handlePitchWheel (value, midiChannel);
}

void ModulationMatrix::handleMidiBytes (const juce::uint8* data, int size)
{
    if (data == nullptr || size < 2)
        return;

    const auto status = data[0] & 0xf0;
    const auto channel = (data[0] & 0x0f) + 1;
    const int first = data[1] & 0x7f;
    const int second = size > 2 ? data[2] & 0x7f : 0;

    switch (status)
    {
        case 0xb0:
            if (size > 2)
                handleController (first, second, channel);
            break;
        case 0xe0:
            if (size > 2)
                handlePitchWheel (first | (second << 7), channel);
            break;
        case 0xd0: handleChannelPressure (first, channel); break;
        case 0x90:
            if (size > 2 && second > 0)
                handleNoteOn (first, (float) second / 127.0f, true);
            break;
        default: break;
    }
}

void ModulationMatrix::handleOscMessage (const juce::String& address, float value)
{
    const juce::ScopedLock sl (lock);

    for (auto* o : oscSources)
    {
        if (o->isLearning())
        {
            o->handleOscMessage (address, value);
            return;
        }
    }

    for (auto* o : oscSources)
        o->handleOscMessage (address, value);
}

void ModulationMatrix::triggerEnvelopes (const juce::String& nodeId, bool gateOn)
{
    const juce::ScopedLock sl (lock);

    for (auto* e : envelopeSources)
        if (e->isTriggeredBy (nodeId))
            gateOn ? e->gateOn() : e->gateOff();
}

//==============================================================================
void ModulationMatrix::syncToTransport (double beat, double bpm)
{
    const juce::ScopedLock sl (lock);

    for (const auto& s : sources)
    {
        s->beatPosition = beat;
        s->bpm = bpm;
        s->syncToTransport();
    }
}

void ModulationMatrix::setRandomSeed (std::uint64_t seed)
{
    const juce::ScopedLock sl (lock);

    for (const auto& s : sources)
        s->setRandomSeed (seed ^ (std::uint64_t) s->id.toString().hashCode64());
}

void ModulationMatrix::resetAll()
{
    const juce::ScopedLock sl (lock);

    for (const auto& s : sources)
        s->reset();

    for (const auto& [id, target] : targets)
        target->clearModulation();
}

void ModulationMatrix::beginAutomationRecording()
{
    for (auto* a : automationSources)
        a->beginRecording();
}

void ModulationMatrix::endAutomationRecording()
{
    for (auto* a : automationSources)
        if (a->isRecording())
            a->endRecording();
}

void ModulationMatrix::keepAutomationRecordingRoom()
{
    for (auto* a : automationSources)
        a->keepRecordingRoom();
}

void ModulationMatrix::resetAutomationSources()
{
    const juce::ScopedLock sl (lock);

    for (auto* a : automationSources)
        a->reset();
}

//==============================================================================
juce::ValueTree ModulationMatrix::toValueTree() const
{
    juce::ValueTree tree (matrixTag);
    juce::ValueTree savedSources (sourcesTag), savedRoutes (routesTag);

    for (const auto& s : sources)
        savedSources.appendChild (s->toValueTree(), nullptr);

    for (const auto& r : routes)
    {
        juce::ValueTree route (routeTag);
        route.setProperty (idKey, r.id.toString(), nullptr);
        route.setProperty (sourceIdKey, r.sourceId.toString(), nullptr);
        route.setProperty (targetIdKey, r.targetId, nullptr);
        route.setProperty (depthKey, r.depth, nullptr);
        route.setProperty (bipolarKey, r.bipolar, nullptr);
        route.setProperty (rateKey, r.rateMultiplier, nullptr);
        route.setProperty (curveKey, (int) r.curveType, nullptr);
        route.setProperty (bypassedKey, r.bypassed, nullptr);
        savedRoutes.appendChild (route, nullptr);
    }

    tree.appendChild (savedSources, nullptr);
    tree.appendChild (savedRoutes, nullptr);
    return tree;
}

void ModulationMatrix::fromValueTree (const juce::ValueTree& tree)
{
    // Everything is read and built outside the lock; the clock waits only for the exchange.
    std::vector<std::unique_ptr<ModSource>> readSources;
    std::set<juce::Uuid> sourceIds;

    for (const auto& child : tree.getChildWithName (sourcesTag))
    {
        auto source = ModSourceFactory::create (ModSourceFactory::getKindForTypeName (child[sourceTypeKey].toString()));

        if (source == nullptr)
            continue; // an unknown kind

        source->fromValueTree (child);

        // Two sources under one id would share their "mod:" targets.
        if (source->id.isNull() || sourceIds.count (source->id) > 0)
        {
            KALVO_LOG_WARN ("Modulation source '%s' had %s id; it was given a new one", source->name.toRawUTF8(),
                            source->id.isNull() ? "no valid" : "a repeated");
            source->id = juce::Uuid();
        }

        sourceIds.insert (source->id);
        readSources.push_back (std::move (source));
    }

    std::vector<Route> readRoutes;
    std::set<juce::Uuid> routeIds;

    // A route is kept as stored: one whose source or target is missing stays in the
    // list (saved and shown) and acts once both exist.
    for (const auto& child : tree.getChildWithName (routesTag))
    {
        Route route;

        if (! ModSource::parseUuid (child[sourceIdKey].toString(), route.sourceId))
            route.sourceId = juce::Uuid::null();

        route.targetId = child[targetIdKey].toString();

        if (juce::Uuid id;
            ModSource::parseUuid (child[idKey].toString(), id) && ! id.isNull() && routeIds.count (id) == 0)
            route.id = id;

        routeIds.insert (route.id);
        route.depth = ModSource::readFinite (child, depthKey, 1.0f);
        route.bipolar = (bool) child.getProperty (bipolarKey, true);
        route.rateMultiplier = ModSource::readFinite (child, rateKey, 1.0f);
        route.curveType = curveTypeFromInt (SavedValues::readInt (child, curveKey, 0));
        route.bypassed = (bool) child.getProperty (bypassedKey, false);
        readRoutes.push_back (route);
    }

    std::vector<std::unique_ptr<ModSource>> replaced;
    std::vector<std::shared_ptr<ModTarget>> replacedTargets;

    {
        const juce::ScopedLock sl (lock);

        for (const auto& binding : sourceParamBindings)
            if (auto it = targets.find (binding.target->id); it != targets.end())
            {
                replacedTargets.push_back (std::move (it->second));
                targets.erase (it);
            }

        sourceParamBindings.clear();
        std::swap (replaced, sources);
        rebuildSourceIndex();

        for (auto& source : readSources)
        {
            // A colour is given from those read so far, as when they were added.
            adoptLocked (std::move (source), true);
        }

        routes = std::move (readRoutes);
        structureChanged();
    }
    // The replaced targets are freed here and the sources once their holders know, outside the lock.
    releaseSources (std::move (replaced));
}

} // namespace kalvo
