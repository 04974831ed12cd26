/*
 * Plays a song document's automation on the edit and puts the edit back afterwards. activate first
 * asks for the control streams and fails while they render, so it has to be called again once they
 * are ready. It then takes two routes: native targets get their parameter's own curve rewritten,
 * and bindings that can apply values are gathered into one plan per track, played by a plug-in
 * there. Both routes share one override per parameter, which holds its live value. release undoes
 * an activation, refresh also registers the targets anew, and reset also removes the plug-ins.
 */
#include "song/bridge/SongParameterBridge.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "engine/AudioTrack.h"
#include "engine/Edit.h"
#include "song/bridge/AutomationTargetBuilder.h"
#include "song/bridge/NativeAutomationRewrite.h"
#include "song/parameters/ParameterState.h"
#include "song/playback/SongAutomationPlugin.h"
#include "song/bridge/SongAutomationPreparation.h"
#include "song/document/SongDocument.h"
#include "song/bridge/SongProjectAccess.h"
#include "song/bridge/SongTargetRegistration.h"

#include <map>

namespace kalvo::song
{

namespace
{
constexpr size_t fingerprintBytes = 256;

void writeUuid (juce::OutputStream& out, const juce::Uuid& id) { out.write (id.getRawData(), 16); }

void writeLaneFingerprint (juce::OutputStream& out, const SongAutomationLane& lane)
{
    writeUuid (out, lane.id);
    out.writeString (lane.address.parameterId);
    writeUuid (out, lane.address.occurrenceId);
    out.writeBool (lane.enabled);
    writeEnvelopeFingerprint (out, lane.envelopes);
}
}

struct SongParameterBridge::Impl
{
    Impl (SongParameterBridge& b, SongProjectAccess& p, SongParameterRegistry& r)
        : bridge (b), project (p), registry (r), registration (p, r),
          preparation (p,
                       [this]
                       {
                           // Looked up at call time, so the handler can be set or replaced after
                           // construction.
                           if (bridge.onPreparationFinished)
                               bridge.onPreparationFinished();
                       })
    {
    }

    /** Every use of the project checks this first: the access object dies with the project. */
    bool projectAlive() const { return ! projectToken.expired(); }

    RuntimeParameterOverridePtr overrideFor (const ParameterAddress& canonical)
    {
        return overrideFor (canonical.withoutOccurrence().toKey());
    }

    // Creates the entry on first use and keeps it until reset, so a value held before an
    // activation reaches the target built later.
    RuntimeParameterOverridePtr overrideFor (const juce::String& canonicalKey)
    {
        auto& entry = overrides[canonicalKey];

        if (entry == nullptr)
            entry = std::make_shared<RuntimeParameterOverride>();

        return entry;
    }

    /** The target of a binding, or nothing when the song gives it no content. */
    std::optional<AutomationTarget> buildTarget (const AutomationTargetBuilder& builder,
                                                 const ParameterBindingPtr& binding)
    {
        const auto key = registry.resolve (binding->spec.address).withoutOccurrence().toKey();
        const auto& streams = preparation.getControlStreams();
        const auto stream = streams.find (key);

        // A control stream alone is enough: a parameter with no entries in the document can still
        // be moved by modulation. Leaving here also avoids creating an override for a parameter
        // the song does not touch.
        if (stream == streams.end() && ! builder.hasEntries (key))
            return std::nullopt;

        auto target = builder.build (binding, overrideFor (key), stream != streams.end() ? stream->second : nullptr);

        if (! target.hasContent())
            return std::nullopt;

        return target;
    }

    std::vector<ParameterAddress> mixControlAddresses() const
    {
        std::vector<ParameterAddress> addresses;

        for (const auto& spec : registry.getSpecs())
            if (spec.category == ParameterCategory::mixControl)
                addresses.push_back (spec.address);

        return addresses;
    }

    // Collects the inputs of an activation as bytes, which activate compares to skip repeated
    // work. The document's lists and the bindings are preceded by their length, so an item moving
    // from the end of one list to the start of the next changes the bytes.
    juce::MemoryBlock activationFingerprintOf (const SongDocument& document) const
    {
        juce::MemoryOutputStream out (fingerprintBytes);
        out.writeBool (document.enabled);
        out.writeDouble (document.tempo);
        out.writeDouble (document.getContentEndBeat());
        // A new render raises the generation, say from 4 to 5, and so forces a new activation for
        // an unchanged document.
        out.writeInt64 ((juce::int64) preparation.getGeneration());

        out.writeInt64 ((juce::int64) document.parts.size());

        for (const auto& part : document.parts)
        {
            writeUuid (out, part.id);
            writeUuid (out, part.endpointNodeId);
        }

        out.writeInt64 ((juce::int64) document.clips.size());

        for (const auto& clip : document.clips)
        {
            writeUuid (out, clip.id);
            writeUuid (out, clip.partId);
            writeUuid (out, clip.recipeId);
            out.writeDouble (clip.startBeat);
            out.writeDouble (clip.lengthBeats);
            out.writeDouble (clip.sourceOffsetBeats);
            out.writeBool (clip.loop);
            out.writeBool (clip.muted);
            out.writeBool (clip.live);
        }

        out.writeInt64 ((juce::int64) document.recipes.size());

        for (const auto& recipe : document.recipes)
        {
            writeUuid (out, recipe.id);
            out.writeDouble (recipe.lengthBeats);
            // Of the recipe's graph this child alone counts; edits elsewhere in the graph do not
            // change the fingerprint here.
            recipe.graph.getChildWithName (songRuntimeParametersType).writeToStream (out);
            out.writeInt64 ((juce::int64) recipe.automation.size());

            for (const auto& lane : recipe.automation)
                writeLaneFingerprint (out, lane);
        }

        out.writeInt64 ((juce::int64) document.automation.size());

        for (const auto& lane : document.automation)
            writeLaneFingerprint (out, lane);

        out.writeInt64 ((juce::int64) registry.getBindings().size());

        for (const auto& binding : registry.getBindings())
        {
            writeUuid (out, binding->spec.address.ownerId);
            out.writeString (binding->spec.address.parameterId);
            writeUuid (out, binding->spec.address.occurrenceId);
            out.writeBool (binding->alive.load());
            out.writeFloat (binding->cachedValue.load());
        }

        // A parameter that its plug-in has replaced or removed must lead to a new activation too,
        // which then skips it.
        for (const auto& native : registration.getNativeTargets())
            out.writeBool (native.isParameterCurrent());

        return out.getMemoryBlock();
    }

    /** Every installed plug-in stops applying; every retained plan's targets
        get their base values back; the mastering chain's overrides go. */
    void retirePlans()
    {
        // The plug-ins stop first; one still active could write an automation value over the base
        // values applied below.
        for (const auto& plugin : installedPlugins)
            if (auto* p = kindCast<SongAutomationPlugin> (plugin.get()))
                p->setActive (false);

        for (const auto& plan : retainedPlans)
        {
            std::vector<BindingValue> values;

            for (const auto& target : plan->targets)
                values.push_back ({ target.binding, target.baseValue });

            applyTargetValues (values);
        }

        retainedPlans.clear();

        if (auto* chain = registration.getMasteringPlugin())
            chain->clearParameterOverrides();
    }

    void restoreNativeCurves()
    {
        for (auto& native : registration.getNativeTargets())
            if (native.backedUp)
                NativeAutomation::restore (native);
    }

    /** The song automation plug-in first on a track, installing one when there is none. */
    juce::Result pluginFor (engine::AudioTrack& track, SongAutomationPlugin*& result)
    {
        // An instance already on the track is reused wherever it stands; a new one goes to index
        // 0, ahead of the track's other plug-ins.
        engine::Plugin::Ptr plugin = track.pluginList.findFirstPluginOfType (SongAutomationPlugin::xmlTypeName);

        if (plugin == nullptr)
        {
            plugin = track.edit.getPluginCache().createNewPlugin (SongAutomationPlugin::xmlTypeName, {});

            if (plugin == nullptr)
                return juce::Result::fail (pluginCreationText);

            if (! isKind<SongAutomationPlugin> (plugin.get()))
                return juce::Result::fail (wrongPluginText); // never put on the track

            track.pluginList.insertPlugin (plugin, 0);
        }

        result = kindCast<SongAutomationPlugin> (plugin.get());
        return result != nullptr ? juce::Result::ok() : juce::Result::fail (wrongPluginText);
    }

    // Applies the document or, when a plug-in cannot be installed, takes plans and curves back.
    // The steps before the native targets change nothing in the edit, so a failure there leaves
    // the previous activation playing.
    juce::Result activate (const SongDocument& document)
    {
        if (! projectAlive())
            return juce::Result::fail (projectGoneText);

        preparation.prepare (document, mixControlAddresses());

        if (preparation.isPreparing())
            return juce::Result::fail (preparingText);

        if (preparation.getLastError().isNotEmpty())
            return juce::Result::fail (preparation.getLastError());

        auto fingerprint = activationFingerprintOf (document);

        if (fingerprint == activationFingerprint)
            return juce::Result::ok();

        // Emptied before the work starts: if a later step fails, the next call with the same
        // document must not be taken for already done.
        activationFingerprint.reset();

        for (const auto& lane : document.automation)
        {
            const auto binding = registry.findBinding (lane.address);

            if (binding != nullptr && binding->alive.load() && ! lane.address.occurrenceId.isNull()
                && binding->spec.primaryMixControl)
                return juce::Result::fail (sharedParameterLaneText);
        }

        auto* edit = project.getEdit();
        const AutomationTargetBuilder builder (document, registry);

        for (auto& native : registration.getNativeTargets())
        {
            if (native.binding == nullptr || ! native.binding->alive.load() || ! native.isParameterCurrent())
                continue;

            // A target that lost its content, for instance because its last lane was deleted, gets
            // the user's curve back.
            const auto target = buildTarget (builder, native.binding);

            if (target.has_value() && edit != nullptr)
                NativeAutomation::write (native, *target, document, preparation.getGeneration(), *edit);
            else if (native.backedUp)
                NativeAutomation::restore (native);
        }

        // Plans per track, in the edit's track order.
        std::vector<std::pair<engine::AudioTrack*, std::shared_ptr<ParameterRuntimePlan>>> plans;

        for (const auto& binding : registry.getBindings())
        {
            if (! binding->alive.load() || ! binding->applyValue)
                continue;

            const auto key = binding->spec.address.toKey();

            if (! registration.hasTargetTracks (key))
                continue;

            const auto target = buildTarget (builder, binding);

            if (! target.has_value())
                continue;

            for (auto* track : registration.findTargetTracks (key))
            {
                auto found =
                    std::find_if (plans.begin(), plans.end(), [track] (const auto& p) { return p.first == track; });

                // The first target on a track opens its plan and later ones join it: three
                // bindings on track A and one on B give two plans, with three targets and one.
                if (found == plans.end())
                    found = plans.insert (plans.end(), { track, std::make_shared<ParameterRuntimePlan>() });

                found->second->targets.push_back (*target);
            }
        }

        if (edit != nullptr)
        {
            const auto order = edit->getAudioTracks();
            // Tracks missing from the edit get index -1 and come first, in the order they were
            // found.
            std::stable_sort (plans.begin(), plans.end(),
                              [&order] (const auto& a, const auto& b)
                              { return order.indexOf (a.first) < order.indexOf (b.first); });
        }

        // The old plans go after the new targets are built and before a new plan is set. If this
        // ran later, their base values would overwrite the new automation, and the plans just
        // retained would be dropped with them.
        retirePlans();

        for (const auto& [track, plan] : plans)
        {
            SongAutomationPlugin* plugin = nullptr;

            if (auto result = pluginFor (*track, plugin); result.failed())
            {
                // Nothing this call applied stays behind: plans and curves go back.
                retirePlans();
                restoreNativeCurves();
                return result;
            }

            // Prepared before the hand-over, since playback may read the plan from then on.
            plan->prepareForPlayback();
            plugin->setPlan (plan);
            // A disabled song still gets its plans, but the plug-in stays inactive.
            plugin->setActive (document.enabled);
            retainedPlans.push_back (plan);

            if (std::find (installedPlugins.begin(), installedPlugins.end(), plugin) == installedPlugins.end())
                installedPlugins.push_back (plugin);
        }

        if (edit != nullptr)
        {
            // Saved by the first activation only. A second one would read the true set below and
            // lose a user's false. The copy in the edit's state lets restorePersisted put the flag
            // back when this object is gone.
            if (! readFlagSaved)
            {
                readFlagBefore = edit->isReadingAutomation();
                readFlagSaved = true;
                edit->state.setProperty (NativeAutomation::originalReadProperty, readFlagBefore, nullptr);
            }

            edit->setReadingAutomation (true);
            edit->restartPlayback(); // the rewritten curves play from the next block on
        }

        activationFingerprint = std::move (fingerprint);
        return juce::Result::ok();
    }

    // Undoes an activation but keeps registrations, overrides and installed plug-ins, so the next
    // one can reuse them. Cancelling the render needs no project and is done even when the project
    // is gone.
    void release()
    {
        activationFingerprint.reset();
        preparation.cancel();

        if (! projectAlive())
            return;

        retirePlans();
        restoreNativeCurves();

        if (auto* edit = project.getEdit(); edit != nullptr && readFlagSaved)
        {
            edit->setReadingAutomation (readFlagBefore);
            edit->state.removeProperty (NativeAutomation::originalReadProperty, nullptr);
            readFlagSaved = false;
        }
    }

    void reset()
    {
        // Comes first because restoring the curves needs the native targets held by registration,
        // which is cleared below.
        release();
        preparation.shutdown();
        registry.clear();
        registration.clear();
        retainedPlans.clear();

        // The plug-ins sit in the edit, so they are taken off their tracks only while the project
        // is there; otherwise just the references are dropped.
        if (projectAlive())
            for (const auto& plugin : installedPlugins)
                plugin->deleteFromParent();

        installedPlugins.clear();
        overrides.clear();
    }

    // The order matters. release needs the old registrations, so it runs before they are cleared.
    // Curves left over from an earlier bridge are restored before registerAll, so that the new
    // targets start from the user's curves and values. Forgetting the result makes the next
    // prepare render for the new targets.
    void refresh()
    {
        release();
        registry.clear();
        registration.clear();
        preparation.forgetResult();

        if (! projectAlive())
            return;

        if (auto* edit = project.getEdit())
            NativeAutomation::restorePersisted (*edit);

        registration.registerAll();
    }

    // Puts a live value over the automation, or lifts it when there is none. NaN and infinity
    // count as no value, so passing NaN releases the override and lets the curve play again.
    void applyLiveValue (const ParameterAddress& address, std::optional<float> plainValue)
    {
        const auto canonical = registry.resolve (address).withoutOccurrence();
        const auto binding = registry.findBinding (canonical);

        if (binding == nullptr || ! binding->alive.load())
            return;

        auto held = overrideFor (canonical);
        const auto hasValue = plainValue.has_value() && std::isfinite (*plainValue);

        if (hasValue)
            held->hold (binding->convertTo0to1 (*plainValue));
        else
            held->letGo();

        for (auto& native : registration.getNativeTargets())
        {
            if (! native.backedUp || native.binding == nullptr || ! native.isParameterCurrent()
                || native.binding->spec.address.ownerId != canonical.ownerId
                || native.binding->spec.address.parameterId != canonical.parameterId)
                continue;

            // The bypass comes before the value; the curve could otherwise move the parameter
            // straight back.
            setCurveBypass (native, hasValue);

            if (hasValue)
                native.parameter->setParameter (native.convertToNative (*plainValue), juce::sendNotificationSync);
        }
    }

    static void setCurveBypass (NativeParameterTarget& native, bool bypassed)
    {
        auto& curve = native.parameter->getCurve();

        // An equal flag is enough to return only if the saved state has the property too;
        // otherwise it is written out once.
        if (curve.isBypassed() == bypassed
            && native.parameter->getCurveState().hasProperty (engine::AutomationCurve::bypassProperty))
            return;

        curve.setBypass (bypassed);
        native.parameter->curveHasChanged();
    }

    // The entries are let go of, not erased: targets in running plans share them, and a new entry
    // under the same key would no longer reach those plans.
    void clearOverrides()
    {
        for (auto& [key, held] : overrides)
            held->letGo();

        for (auto& native : registration.getNativeTargets())
            if (native.backedUp && native.isParameterCurrent())
                setCurveBypass (native, false);
    }

    // Members are initialised in this order: projectToken reads project, and registration and
    // preparation take project and registry, so these have to stay above them.
    SongParameterBridge& bridge;
    SongProjectAccess& project;
    const std::weak_ptr<int> projectToken = project.getAliveToken();
    SongParameterRegistry& registry;
    SongTargetRegistration registration;
    SongAutomationPreparation preparation;

    std::map<juce::String, RuntimeParameterOverridePtr> overrides;
    juce::MemoryBlock activationFingerprint;
    std::vector<engine::Plugin::Ptr> installedPlugins;
    // Plans of the current activation, kept for the base values that retirePlans puts back.
    std::vector<std::shared_ptr<const ParameterRuntimePlan>> retainedPlans;
    bool readFlagBefore = false, readFlagSaved = false;
};

//==============================================================================
SongParameterBridge::SongParameterBridge (SongProjectAccess& project, SongParameterRegistry& registry)
    : impl (std::make_unique<Impl> (*this, project, registry))
{
}

// Without this reset the rewritten curves, the automation read flag and the installed plug-ins
// would stay in the edit; Impl has no destructor that puts them back.
SongParameterBridge::~SongParameterBridge()
{
    reset();
    impl.reset();
}

void SongParameterBridge::refresh() { impl->refresh(); }

void SongParameterBridge::prepare (const SongDocument& document)
{
    impl->preparation.prepare (document, impl->mixControlAddresses());
}

juce::Result SongParameterBridge::activate (const SongDocument& document) { return impl->activate (document); }
void SongParameterBridge::release() { impl->release(); }
void SongParameterBridge::reset() { impl->reset(); }

// Also reaches plug-ins that the latest activation gave no plan, as the list is not shortened
// before reset.
void SongParameterBridge::releaseRetiredPlans()
{
    for (const auto& plugin : impl->installedPlugins)
        if (auto* p = kindCast<SongAutomationPlugin> (plugin.get()))
            p->releaseRetiredPlans();
}

bool SongParameterBridge::isPreparing() const noexcept { return impl->preparation.isPreparing(); }
juce::String SongParameterBridge::getLastError() const { return impl->preparation.getLastError(); }

void SongParameterBridge::applyLiveValue (const ParameterAddress& address, std::optional<float> plainValue)
{
    impl->applyLiveValue (address, plainValue);
}

void SongParameterBridge::clearOverrides() { impl->clearOverrides(); }

// Reads with find rather than overrideFor, so asking creates no entry. The held 0..1 value is
// converted back to the parameter's plain unit; without a live value the result is empty.
std::optional<float> SongParameterBridge::getLiveValue (const ParameterAddress& address) const
{
    const auto canonical = impl->registry.resolve (address).withoutOccurrence();
    const auto binding = impl->registry.findBinding (canonical);
    const auto found = impl->overrides.find (canonical.toKey());

    if (binding == nullptr || found == impl->overrides.end())
        return std::nullopt;

    const auto held = found->second->get();
    return held.has_value() ? std::optional<float> (binding->convertFrom0to1 (*held)) : std::nullopt;
}

juce::Array<engine::AudioTrack*> SongParameterBridge::getTargetTracks (const ParameterAddress& address) const
{
    if (! impl->projectAlive())
        return {};

    return impl->registration.findTargetTracks (address.withoutOccurrence().toKey());
}

const std::vector<NativeParameterTarget>& SongParameterBridge::getNativeTargets() const noexcept
{
    return impl->registration.getNativeTargets();
}

juce::Array<engine::Plugin*> SongParameterBridge::getInstalledPlugins() const
{
    juce::Array<engine::Plugin*> plugins;

    for (const auto& p : impl->installedPlugins)
        plugins.add (p.get());

    return plugins;
}

} // namespace kalvo::song
