/*
 * Connects a graph node to one plug-in and its track: it derives the node's name, ports and
 * parameters from the plug-in and passes gain, pan, bypass, samples and lyric states on to it.
 * Modulation takes two routes out of advance. Gain and pan are left in atomics that
 * applyPendingGainPan later takes to the track's volume plug-in, while instrument values go
 * straight to the targets that bindInstrumentTargets collected. setPlugin reads internalType,
 * effect and the bypass state, so these must be set before it is called. Port numbers are computed
 * on each query from the MIDI flags and the output channel count, so they can shift when the
 * plug-in changes.
 */
#include "composition/plugins/PluginNode.h"

#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/presets/InternalPluginHelpers.h"
#include "audio/tabora/TaboraPlugin.h"
#include "base/MessageThread.h"
#include "composition/nodes/ClockDemand.h"
#include "composition/nodes/NodeType.h"
#include "composition/nodes/PortType.h"
#include "base/ContentAddressedFile.h"
#include "base/Logger.h"
#include "base/RegularFile.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "composition/io/SongMidiInputQueue.h"

#include <cmath>
#include <limits>
#include <span>

namespace kalvo
{

namespace
{
// Offsets of this magnitude or less count as no modulation, so rounding residue does not keep the
// node asking for clock steps.
constexpr float modulationThreshold = 1.0e-7f;
// NaN marks an empty pending slot, because every finite number, 0 included, could be a real gain
// or pan. NaN never compares equal to itself, so test for it with std::isfinite and not with ==.
constexpr float noPendingValue = std::numeric_limits<float>::quiet_NaN();

// One row of the tables below. The id does double duty: it names the node's parameter and is also
// the key looked up in the plug-in, so changing it on one side breaks the link.
struct ExposedParameter
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
};

const ExposedParameter liruneParameters[] = {
    { "formantShift", "Formant Shift", -1.0f, 1.0f, 0.0f },
    { "breathiness", "Breathiness", 0.0f, 1.0f, 0.1f },
    { "vibrato", "Vibrato", 0.0f, 1.0f, 0.3f },
    { "vibratoRate", "Vibrato Rate", 0.5f, 12.0f, 5.0f },
    { "phonemeSpeed", "Phoneme Speed", 0.1f, 4.0f, 1.0f },
    { "vowelBlend", "Vowel Blend", 0.0f, 1.0f, 0.5f },
};

const ExposedParameter taboraParameters[] = {
    { "osc1Morph", "Osc1 Morph", 0.0f, 1.0f, 0.0f },
    { "osc1Level", "Osc1 Level", 0.0f, 1.0f, 1.0f },
    { "osc1Pan", "Osc1 Pan", -1.0f, 1.0f, 0.0f },
    { "osc2Morph", "Osc2 Morph", 0.0f, 1.0f, 0.5f },
    { "osc2Level", "Osc2 Level", 0.0f, 1.0f, 0.0f },
    { "osc2Pan", "Osc2 Pan", -1.0f, 1.0f, 0.0f },
    { "filterFreq", "Filter Freq", 20.0f, 20000.0f, 8000.0f },
    { "filterReso", "Filter Reso", 0.0f, 1.0f, 0.0f },
    { "filterEnvAmount", "Filter Env", 0.0f, 1.0f, 0.3f },
    { "ampAttack", "Amp Attack", 0.001f, 5.0f, 0.01f },
    { "ampDecay", "Amp Decay", 0.001f, 5.0f, 0.1f },
    { "ampSustain", "Amp Sustain", 0.0f, 1.0f, 0.8f },
    { "ampRelease", "Amp Release", 0.001f, 10.0f, 0.3f },
    { "lfoRate", "LFO Rate", 0.01f, 30.0f, 2.0f },
    { "lfoDepth", "LFO Depth", 0.0f, 1.0f, 0.0f },
    { "chorusMix", "Chorus Mix", 0.0f, 1.0f, 0.3f },
    { "reverbMix", "Reverb Mix", 0.0f, 1.0f, 0.3f },
    { "reverbSize", "Reverb Size", 0.0f, 1.0f, 0.5f },
    { "masterLevel", "Master Level", 0.0f, 1.0f, 0.7f },
};

const ExposedParameter dromkoParameters[] = {
    { "masterLevel", "Master Level", 0.0f, 1.0f, 0.8f },
};

// Takes the length from the array type, so a table can gain or lose rows without a separate count
// to update.
template <size_t N>
std::span<const ExposedParameter> spanOf (const ExposedParameter (&table)[N])
{
    return { table, N };
}

// The spans point at arrays with static storage and stay valid for the whole run. An internal type
// without a table gives an empty span, so callers simply loop zero times.
std::span<const ExposedParameter> getExposedParameters (const juce::String& internalType)
{
    if (internalType == "lirune")
        return spanOf (liruneParameters);
    if (internalType == "tabora")
        return spanOf (taboraParameters);
    if (internalType == "dromko")
        return spanOf (dromkoParameters);
    return {};
}

// NaN would slip through juce::jlimit because its comparisons are all false, so non-finite input
// is caught first. With the gain range -60..6 and fallback 0, an input of 9 gives 6, but infinity
// gives 0 and not 6.
float clampOrDefault (float value, float minimum, float maximum, float fallback)
{
    return std::isfinite (value) ? juce::jlimit (minimum, maximum, value) : fallback;
}
}

PluginNode::PluginNode()
    : CompositionNode (NodeType::plugin), pendingGainDb (noPendingValue), pendingPan (noPendingValue)
{
    gainParameter = addParameter ("gain", "Gain", minGainDb, maxGainDb, 0.0f);
    panParameter = addParameter ("pan", "Pan", -1.0f, 1.0f, 0.0f);
    name = "Plugin";
}

PluginNode::~PluginNode() { clearTrackBinding ({}, {}); }

bool PluginNode::isInternalEffectType (const juce::String& type)
{
    return InternalPluginHelpers::isInternalEffectType (type);
}

//==============================================================================
void PluginNode::setPlugin (engine::Plugin::Ptr newPlugin)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    // Setting the same plug-in again skips the assignment, but everything below still runs, so a
    // repeated call refreshes what was derived from it.
    if (plugin != newPlugin)
        plugin = std::move (newPlugin);

    if (plugin != nullptr)
    {
        // The bypass state belongs to the node, so a replacement plug-in has to be told about it.
        if (effect)
            plugin->setEnabled (! bypassed);

        if (internalType.isEmpty())
            setName (plugin->getName());

        // The identifier is left alone when the plug-in is null. isPluginMissing relies on that to
        // tell a node whose plug-in is absent from one that never named any.
        if (auto* external = kindCast<engine::ExternalPlugin> (plugin.get()))
            pluginIdentifier = external->getPluginDescription().createIdentifierString();
        else
            pluginIdentifier = plugin->getPluginType();

        // Must come before bindInstrumentTargets, which looks up the node parameters added here
        // and drops every id it cannot find.
        appendExposedParameters();
        KALVO_LOG_INFO ("PluginNode set to: %s", name.toRawUTF8());
    }

    // Also runs for a null plug-in, which leaves the target list empty.
    bindInstrumentTargets();

    refreshMidiCapabilities();
}

void PluginNode::appendExposedParameters()
{
    // A replaced plug-in calls this again: each parameter is added once.
    for (const auto& p : getExposedParameters (internalType))
        if (findParameter (p.id) == nullptr)
            addParameter (p.id, p.name, p.minimum, p.maximum, p.defaultValue);
}

void PluginNode::bindInstrumentTargets()
{
    // The built-in instrument's own class, for the internal type that names it.
    const char* expectedType = internalType == "tabora"   ? TaboraPlugin::xmlTypeName
                               : internalType == "lirune" ? LirunePlugin::xmlTypeName
                               : internalType == "dromko" ? DromkoPlugin::xmlTypeName
                                                          : nullptr;
    auto* instrument = kindCast<BuiltInPlugin> (plugin.get());

    std::vector<InstrumentTarget> targets;

    // Both the internal type and the plug-in's real type must agree; otherwise the list stays
    // empty and no instrument value is modulated.
    if (expectedType != nullptr && instrument != nullptr && instrument->getPluginType() == expectedType)
    {
        for (const auto& p : getExposedParameters (internalType))
        {
            InstrumentTarget target;
            target.nodeParameter = findParameterHandle (p.id);
            target.pluginParameter = instrument->getAutomatableParameterByID (p.id);
            // A plain setting is looked up only when the plug-in has no automatable parameter of
            // that id. Each stored target therefore has exactly one destination, and
            // applyInstrumentModulation may use setting whenever pluginParameter is null.
            target.setting = target.pluginParameter == nullptr ? instrument->findFloatSetting (p.id) : nullptr;

            if (target.nodeParameter.isValid() && (target.pluginParameter != nullptr || target.setting != nullptr))
                targets.push_back (target);
        }
    }

    const ScopedGraphLock sl (*this); // advance reads the targets on the clock thread
    // The list is built before the lock and swapped in under it, which keeps the locked time
    // short. The old list is destroyed after the lock is released, since locals are destroyed in
    // reverse order.
    instrumentTargets.swap (targets);
    // An offset set before this rebind does not raise the generation again, so the flag makes the
    // next advance look at the new targets anyway.
    modulationSeen = true;
    ClockDemand::changed();
}

void PluginNode::setTrack (engine::AudioTrack* newTrack)
{
    if (newTrack != track)
    {
        clearTrackBinding ({}, {});
        track = newTrack;
    }

    missingTrackReport.clear();
}

// Only a hosted plug-in with a live instance can report that it produces MIDI. One that is still
// loading gives false, so this must be called again once the instance exists. The result also
// moves ports: see getFirstExtraOutputPort.
void PluginNode::refreshMidiCapabilities()
{
    bool produces = false;

    if (auto* external = kindCast<engine::ExternalPlugin> (plugin.get()))
        if (auto* instance = external->getAudioPluginInstance())
            produces = instance->producesMidi();

    producesMidiFlag.store (produces, std::memory_order_relaxed);
    acceptsMidiInputFlag.store (plugin != nullptr && plugin->takesMidiInput(), std::memory_order_relaxed);
}

bool PluginNode::isPluginMissing() const
{
    if (plugin == nullptr)
        return pluginIdentifier.isNotEmpty();

    if (auto* external = kindCast<engine::ExternalPlugin> (plugin.get()))
        return external->getAudioPluginInstance() == nullptr && ! external->isInitialisingAsync();

    return false;
}

juce::String PluginNode::getPluginName() const
{
    return plugin != nullptr ? plugin->getName() : juce::String ("No Plugin");
}

juce::String PluginNode::getPluginFormatName() const
{
    if (internalType.isNotEmpty())
        return {};

    if (auto* external = kindCast<engine::ExternalPlugin> (plugin.get()))
    {
        const auto format = external->getPluginDescription().pluginFormatName;
        return format == "AudioUnit" ? juce::String ("AU") : format;
    }

    return {};
}

// For a hosted plug-in the description decides and the effect field is ignored. The port queries
// and setBypassed read the field itself.
bool PluginNode::isEffect() const
{
    if (internalType.isEmpty())
        if (auto* external = kindCast<engine::ExternalPlugin> (plugin.get()))
            return ! external->getPluginDescription().isInstrument;

    return effect;
}

void PluginNode::setBypassed (bool shouldBeBypassed)
{
    // A node that is not an effect never becomes bypassed, whatever is asked for.
    bypassed = effect && shouldBeBypassed;

    if (effect && plugin != nullptr)
        plugin->setEnabled (! bypassed);
}

// The file is checked before it is copied, and the sample list changes only after the store has
// accepted the content, so a refused file leaves the slot's previous sample in place.
juce::String PluginNode::setCustomSample (int slot, const juce::File& file)
{
    const auto refuse = [this, &file] (const juce::String& reason)
    {
        KALVO_LOG_WARN ("%s: the sample %s is not kept: %s", name.toRawUTF8(), file.getFullPathName().toRawUTF8(),
                        reason.toRawUTF8());
        return "The sample " + file.getFileName() + " was not loaded: " + reason;
    };

    if (const auto refusal = RegularFile::checkReadable (file, maxCustomSampleBytes); refusal.isNotEmpty())
        return refuse (refusal);

    StoredSampleRef stored;
    if (! SampleStateIO::importSampleFile (file, stored))
        return refuse ("it could not be copied into the sample store");

    for (auto& sample : customSamples)
    {
        if (sample.slot == slot)
        {
            // Replaces the whole entry, so a slot appears once in the list. The data text is left
            // empty because the bytes are now in the sample store.
            sample = { slot, file.getFileName(), {}, stored };
            return {};
        }
    }

    customSamples.push_back ({ slot, file.getFileName(), {}, stored });
    return {};
}

juce::String PluginNode::makeSafeSampleFileName (const juce::String& sampleName)
{
    // Whatever a file says, the sample lands directly in its folder.
    return ContentAddressedFile::makePlainFileName (sampleName);
}

//==============================================================================
int PluginNode::getExtraOutputPairCount() const
{
    if (plugin == nullptr || midiEffect)
        return 0;

    // Channels are summed over all output buses. Three stereo buses give 6 channels, so 6 / 2 - 1
    // = 2 extra pairs. A mono output gives 0 - 1, raised to 0, and an odd last channel forms no
    // pair. A hosted plug-in without an instance counts as 0 channels.
    int channels = 0;

    if (auto* external = kindCast<engine::ExternalPlugin> (plugin.get()))
    {
        if (auto* instance = external->getAudioPluginInstance())
            for (int bus = 0; bus < instance->getBusCount (false); ++bus)
                channels += instance->getChannelCountOfBus (false, bus);
    }
    else
    {
        channels = plugin->getNumOutputChannelsGivenInputs (2);
    }

    const auto extra = juce::jmax (0, channels / 2 - 1);

    // The port queries call this often, so it logs only when the count differs from the last one.
    // The starting value of -1 makes the first call log even for 0 channels.
    if (channels != lastReportedOutputChannels)
    {
        lastReportedOutputChannels = channels;
        KALVO_LOG_INFO ("Hosted plugin '%s' reports %d output channels (%d extra pairs)", name.toRawUTF8(), channels,
                        extra);

        const auto firstExtraPort = getFirstExtraOutputPort();
        // Pairs count from 1: with the first extra port at 2, a connection from port 3 uses pair 3
        // - 2 + 1 = 2. The connections are only read here, never removed.
        int highestPatchedPair = 0;

        for (const auto& c : outputConnections)
            if (c.sourcePort >= firstExtraPort)
                highestPatchedPair = juce::jmax (highestPatchedPair, c.sourcePort - firstExtraPort + 1);

        if (extra < highestPatchedPair)
            KALVO_LOG_WARN ("Hosted plugin '%s' no longer offers pair %d, which is patched. "
                            "Keeping the patch; it reconnects if the pair returns.",
                            name.toRawUTF8(), highestPatchedPair);
    }

    return extra;
}

// Port 0 is the main output. Port 1 is "MIDI out" when the node is not a MIDI effect and its
// plug-in produces MIDI, which pushes the extra pairs up to start at 2.
int PluginNode::getFirstExtraOutputPort() const noexcept { return (midiEffect || ! producesMidi()) ? 1 : 2; }

// The null test must stay ahead of the call into the plug-in. An effect with extra output pairs
// gets neither a sidechain nor a MIDI input port.
bool PluginNode::canSidechain() const
{
    return effect && ! midiEffect && plugin != nullptr && getExtraOutputPairCount() == 0 && plugin->canSidechain();
}

bool PluginNode::hasMidiInputPort() const
{
    return effect && ! midiEffect && plugin != nullptr && getExtraOutputPairCount() == 0 && acceptsMidiInput();
}

int PluginNode::getOutputType() const { return midiEffect ? portMidi : portAudio; }

int PluginNode::getInputType() const { return (effect && ! midiEffect) ? portAudio : portMidi; }

int PluginNode::getOutputPortType (int port) const
{
    // Has to be tested first: with a MIDI output the extra pairs start at 2, so port 1 would
    // otherwise be given the main output's type.
    if (port == 1 && ! midiEffect && producesMidi())
        return portMidi;

    if (port < getFirstExtraOutputPort())
        return getOutputType();

    // The port is not compared with the current pair count, so a patched port keeps its audio type
    // while its pair is gone.
    return portAudio;
}

juce::String PluginNode::getOutputPortName (int port) const
{
    if (port == 1 && ! midiEffect && producesMidi())
        return "MIDI out";

    const auto firstExtraPort = getFirstExtraOutputPort();

    if (port < firstExtraPort)
        return (port == 0 && getExtraOutputPairCount() > 0) ? juce::String ("Out 1/2 (main)") : juce::String();

    // The main pair is 1/2, so the first extra port (n = 0) is "Out 3/4". With a MIDI output, port
    // 3 has n = 3 - 2 = 1 and is "Out 5/6".
    const auto n = port - firstExtraPort;
    return "Out " + juce::String (2 * n + 3) + "/" + juce::String (2 * n + 4);
}

int PluginNode::getInputPortType (int port) const
{
    if (hasMidiInputPort() && port == getMidiInputPort())
        return portMidi;

    return getInputType();
}

juce::String PluginNode::getInputPortName (int port) const
{
    // The MIDI port is 2 beside a sidechain port and 1 without one, so port 1 never matches both
    // this test and the next.
    if (hasMidiInputPort() && port == getMidiInputPort())
        return "MIDI in";

    if (port == 1 && canSidechain())
        return "Sidechain in";

    return {};
}

// An audio effect with a MIDI input port accepts both types; an instrument or MIDI effect accepts
// MIDI alone.
bool PluginNode::acceptsInputType (int portType) const
{
    return portType == getInputType() || (portType == portMidi && hasMidiInputPort());
}

// The internal type is tested by itself because getNumStates gives 1 while no voice is bound or it
// has a single state.
bool PluginNode::acceptsSequencer() const { return internalType == "lirune" || getNumStates() > 1; }

//==============================================================================
LirunePlugin* PluginNode::getLirunePlugin() const
{
    return internalType == "lirune" ? kindCast<LirunePlugin> (plugin.get()) : nullptr;
}

int PluginNode::getNumStates() const
{
    auto* voice = getLirunePlugin();
    return voice != nullptr ? voice->getNumLyricStates() : 1;
}

int PluginNode::getActiveState() const
{
    auto* voice = getLirunePlugin();
    return voice != nullptr ? voice->getActiveLyricState() : 0;
}

void PluginNode::setActiveState (int index)
{
    // No lock: a sequencer step on the clock thread switches at once.
    if (auto* voice = getLirunePlugin())
        voice->setActiveLyricState (index);
}

int PluginNode::addState()
{
    const ScopedGraphLock sl (*this);
    auto* voice = getLirunePlugin();

    if (voice == nullptr)
        return -1;

    const int before = voice->getNumLyricStates();
    const int after = voice->addLyricState();
    // The new state's index comes from the count: growing from 3 to 4 returns 3. An unchanged
    // count means nothing was added and gives -1.
    return after > before ? after - 1 : -1;
}

int PluginNode::duplicateState (int index)
{
    const ScopedGraphLock sl (*this);
    auto* voice = getLirunePlugin();

    if (voice == nullptr)
        return -1;

    // duplicateLyricState takes no index, so the state to copy must be made the active one first.
    voice->setActiveLyricState (index);
    const int before = voice->getNumLyricStates();
    const int after = voice->duplicateLyricState();
    return after > before ? after - 1 : -1;
}

void PluginNode::removeState (int index)
{
    const ScopedGraphLock sl (*this);

    if (auto* voice = getLirunePlugin())
        voice->removeLyricState (index);
}

//==============================================================================
engine::VolumeAndPanPlugin* PluginNode::findVolumePlugin() const
{
    return track != nullptr ? track->getVolumePlugin() : nullptr;
}

// The value is kept in the node and in its parameter, which is the base that modulation offsets
// are added to. Without a track, only these copies change.
void PluginNode::setNodeGainDb (float gainDb)
{
    nodeGainDb = clampOrDefault (gainDb, minGainDb, maxGainDb, 0.0f);
    getParameter (gainParameter)->setValue (nodeGainDb);

    if (auto* volume = findVolumePlugin())
        volume->setVolumeDb (nodeGainDb);
}

void PluginNode::setNodePan (float pan)
{
    nodePan = clampOrDefault (pan, -1.0f, 1.0f, 0.0f);
    getParameter (panParameter)->setValue (nodePan);

    if (auto* volume = findVolumePlugin())
        volume->setPan (nodePan);
}

// The exchange takes each value and empties its slot in one step, so a value that advance stores
// meanwhile waits for the next call. The node's own gain and pan stay as they were, and values
// taken while there is no volume plug-in are dropped.
void PluginNode::applyPendingGainPan()
{
    const auto gain = pendingGainDb.exchange (noPendingValue);
    const auto pan = pendingPan.exchange (noPendingValue);

    if (! std::isfinite (gain) && ! std::isfinite (pan))
        return;

    if (auto* volume = findVolumePlugin())
    {
        if (std::isfinite (gain))
            volume->setVolumeDb (gain);

        if (std::isfinite (pan))
            volume->setPan (pan);
    }
}

void PluginNode::advance (double deltaBeats)
{
    // The generation is read before the parameters. If an offset is set while they are being
    // examined, the stored number is already out of date and the next step looks again.
    if (const auto generation = NodeParameter::getOffsetGeneration();
        modulationSeen || generation != lookedAtOffsetGeneration)
    {
        lookedAtOffsetGeneration = generation;
        modulationSeen = applyModulation();
    }

    if (onLoopEnd != nullptr && pluginLoopLength > 0.0)
    {
        loopAccumulator += deltaBeats;

        if (loopAccumulator >= pluginLoopLength)
        {
            // Subtracting the length, not zeroing, keeps the loop in time: with a length of 4,
            // reaching 4.15 leaves 0.15 for the next round.
            loopAccumulator -= pluginLoopLength;
            onLoopEnd();
        }
    }
}

bool PluginNode::wantsClockSteps() const noexcept
{
    // Must cover every reason advance has to do work; a condition left out here could leave that
    // work waiting for a step that was never requested.
    return modulationSeen || NodeParameter::getOffsetGeneration() != lookedAtOffsetGeneration || onLoopEnd != nullptr;
}

bool PluginNode::applyModulation() noexcept
{
    bool seen = false;

    // Looked at without a track too: one bound later gets an offset set before it.
    auto computePending = [this, &seen] (ParameterHandle handle, std::atomic<float>& pending)
    {
        if (auto* p = getParameter (handle))
        {
            const auto offset = p->getModulationOffset();

            if (std::abs (offset) > modulationThreshold)
            {
                seen = true;

                if (track != nullptr)
                {
                    // The value is stored before the flag is raised with release order.
                    // takeAnyPendingGainPan reads the flag with acquire order, so whoever sees it
                    // raised also sees the value.
                    pending.store (p->sanitise (p->getValue() + offset), std::memory_order_relaxed);
                    anyPendingGainPan.store (true, std::memory_order_release);
                }
            }
        }
    };

    computePending (gainParameter, pendingGainDb);
    computePending (panParameter, pendingPan);

    // The call stands on the left of the || on purpose: the other way round, a modulated gain or
    // pan would skip the instrument's parameters.
    return applyInstrumentModulation() || seen;
}

bool PluginNode::applyInstrumentModulation() noexcept
{
    bool seen = false;

    for (auto& target : instrumentTargets)
    {
        // Used without a null test because bindInstrumentTargets stores only targets with a valid
        // handle.
        const auto* p = getParameter (target.nodeParameter);
        const float offset = p->getModulationOffset();

        if (std::abs (offset) > modulationThreshold)
        {
            seen = true;

            const float value = p->sanitise (p->getValue() + offset);

            if (target.pluginParameter != nullptr)
            {
                // The plug-in parameter takes an offset and not a value, so it gets the distance
                // from its current value: a wanted 10000 against a current 8000 gives 2000.
                target.pluginParameter->setModulationOffset (value - target.pluginParameter->getCurrentValue());
                // Remembers that the plug-in holds an offset, so the zero is written once when
                // modulation ends and not on every later step.
                target.offsetApplied = true;
            }
            else
            {
                target.setting->store (value, std::memory_order_relaxed);
            }
        }
        else if (target.offsetApplied)
        {
            // Modulation has ended: the parameter plays its own value again.
            target.pluginParameter->setModulationOffset (0.0f);
            target.offsetApplied = false;
        }
    }

    return seen;
}

} // namespace kalvo
