/*
 * Walks the open project and gives the registry a binding for the values it finds, with callbacks
 * that read and set most of them. registerAll runs the passes in turn: nodes, mixers, modulation,
 * tempo. Values backed by an engine parameter go through addNative, which also lists them in
 * nativeTargets; mixer channel and mastering values get an applyValue callback instead, and the
 * IDs of their tracks go into targetTracks under the address key. Both lists only grow during a
 * pass, so clear has to run before registerAll is called again. Callbacks outlive the pass, so
 * those that reach into the project test its alive token first.
 */
#include "song/bridge/SongTargetRegistration.h"

#include "audio/mastering/MasteringChainPlugin.h"
#include "audio/MixerChannelPlugin.h"
#include "audio/mastering/MasteringParameterTable.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/modulation/ModulationMatrix.h"
#include "engine/AudioTrack.h"
#include "engine/Edit.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "song/modulation/DetachedModulationAutomation.h"
#include "song/parameters/SongParameterIds.h"
#include "song/bridge/SongProjectAccess.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
// Floor for both gain conversions below, so silence has a finite dB value instead of minus
// infinity.
constexpr float silentDb = -100.0f;
// Upper limit on the labels copied into one spec, whatever number a plug-in reports.
constexpr int maxChoiceStates = 65536;
constexpr int maxMixerPort = MixerChannelPlugin::numInputs - 1;
constexpr float minTempoBpm = 20.0f, maxTempoBpm = 300.0f;

float dBToGain (float dB) noexcept { return MixerChannelPlugin::gainForDecibels (dB); }
// A gain of 0.5 gives about -6.02 dB; zero and negative gains skip the logarithm and give the
// floor.
float gainToDb (float gain) noexcept { return gain > 0.0f ? std::max (silentDb, 20.0f * std::log10 (gain)) : silentDb; }

juce::String groupOf (const CompositionNode& node)
{
    return node.displayName.isNotEmpty() ? node.displayName : node.name;
}

/** The last volume-and-pan plug-in on a track, or null. */
engine::VolumeAndPanPlugin* lastVolumePlugin (const engine::AudioTrack* track)
{
    // Each match overwrites the one before, so the plug-in nearest the end of the list wins.
    engine::VolumeAndPanPlugin* found = nullptr;

    if (track != nullptr)
        for (auto* p : track->pluginList)
            if (auto* v = kindCast<engine::VolumeAndPanPlugin> (p))
                found = v;

    return found;
}

/** Bus sends in our engine are in dB: the registry's linear gain 0..1 maps to
    20 log10 of it, -100 dB for silence. */
float sendGainToDb (float gain) noexcept
{
    return gain > 0.0f ? std::max (20.0f * std::log10 (gain), silentDb) : silentDb;
}
// Exactly -100 dB and anything lower become 0, so silence survives the round trip: gain 0 is sent
// as -100 dB and read back as 0, while 0 dB reads back as 1.
float sendDbToGain (float dB) noexcept { return dB > silentDb ? std::pow (10.0f, dB / 20.0f) : 0.0f; }
}

SongParameterSpec makeParameterSpec (const ParameterAddress& address, const juce::String& name,
                                     const juce::String& group, float minimum, float maximum, float defaultValue,
                                     int category)
{
    SongParameterSpec spec;
    // The occurrence is dropped before the address is stored. Keys in targetTracks are made from
    // this stored address, so a lookup needs a key without an occurrence too.
    spec.address = address.withoutOccurrence();
    spec.name = name;
    spec.group = group;
    spec.range = { minimum, maximum };
    spec.defaultValue = defaultValue;
    spec.category = category;
    return spec;
}

SongTargetRegistration::SongTargetRegistration (SongProjectAccess& p, SongParameterRegistry& r)
    : project (p), registry (r)
{
}

SongTargetRegistration::~SongTargetRegistration() = default;

// Touches only this object's own lists. Bindings already in the registry stay there, and their
// callbacks keep their own references to plug-ins and parameters.
void SongTargetRegistration::clear()
{
    nativeTargets.clear();
    targetTracks.clear();
    masteringPlugin = nullptr;
}

MasteringChainPlugin* SongTargetRegistration::getMasteringPlugin() const noexcept
{
    return kindCast<MasteringChainPlugin> (masteringPlugin.get());
}

juce::Array<engine::AudioTrack*> SongTargetRegistration::findTargetTracks (const juce::String& key) const
{
    juce::Array<engine::AudioTrack*> tracks;
    const auto found = targetTracks.find (key);
    auto* edit = project.getEdit();

    if (found == targetTracks.end() || edit == nullptr)
        return tracks;

    // Tracks are stored by ID and looked up on each call, so one that has left the edit is skipped
    // rather than reached through a stale pointer. Two IDs that lead to the same track yield it
    // once.
    for (const auto& id : found->second)
        if (auto* track = kindCast<engine::AudioTrack> (edit->findTrackForID (id)))
            tracks.addIfNotAlreadyThere (track);

    return tracks;
}

void SongTargetRegistration::registerAll()
{
    registerNodes();

    for (const auto& node : project.getNodes())
        if (auto* mixer = kindCast<MixerNode> (node.get()))
            registerMixer (*mixer);

    {
        // The detached copy is needed only while its specs are read, so the block ends its life
        // before the tempo is registered. These bindings get no callbacks here.
        DetachedModulationAutomation modulation (project.getModulationMatrix());

        for (const auto& spec : modulation.getSpecs())
            registry.registerBinding (spec);
    }

    auto tempo = makeParameterSpec (SongParameterIds::tempoAddress(), "Tempo", "Song", minTempoBpm, maxTempoBpm,
                                    (float) project.getTempo(), ParameterCategory::songControl);
    tempo.unit = "BPM";
    tempo.recordable = false;
    tempo.textFunction = [] (float v) { return juce::String (v, 1) + " BPM"; };

    // The project is captured by reference, so the token must be tested before it is used; once
    // the project is gone the tempo reads as 0.
    if (auto binding = registry.registerBinding (tempo))
        binding->getValue = [&access = project, token = project.getAliveToken()]
        { return token.expired() ? 0.0f : (float) access.getTempo(); };

    // Has to come last: the bindings made by the passes above must exist, with their getValue
    // callbacks set, before their values can be cached.
    registry.refreshCachedValues();
}

//==============================================================================
ParameterBindingPtr SongTargetRegistration::addNative (SongParameterSpec spec, engine::Plugin::Ptr plugin,
                                                       engine::AutomatableParameter::Ptr parameter,
                                                       std::function<float (float)> toNative,
                                                       std::function<float (float)> fromNative)
{
    if (plugin == nullptr || parameter == nullptr)
        return {};

    // Several tracks can feed one mixer channel, each with its own send plug-in for the same
    // address. The first call registers the binding and later ones find it, so a channel fed by
    // two tracks ends up with one binding and two native targets. The callbacks set below are
    // replaced each time and so refer to the parameter of the latest call.
    auto binding = registry.findBinding (spec.address);

    if (binding == nullptr)
        binding = registry.registerBinding (spec);

    if (binding == nullptr)
        return {};

    // An empty converter means that the registry and the parameter use the same scale, and the
    // value passes through unchanged.
    const auto to = [toNative] (float v) { return toNative ? toNative (v) : v; };
    const auto from = [fromNative] (float v) { return fromNative ? fromNative (v) : v; };
    const auto token = project.getAliveToken();

    binding->getValue = [token, parameter, from]
    { return token.expired() ? 0.0f : from (parameter->getCurrentExplicitValue()); };
    binding->applyNativeValue = [token, parameter, to] (float v)
    {
        if (! token.expired())
            parameter->setParameter (to (v), juce::sendNotificationSync);
    };
    // Returns NaN, not 0, when there is nothing to read, since 0 is a valid value for many
    // parameters. Besides the token it checks that the plug-in still lists this very parameter
    // object under its ID, because a plug-in may have rebuilt its parameters while the binding
    // held the old one.
    binding->getLiveValue = [token, plugin, parameter, from]
    {
        if (token.expired() || plugin->getAutomatableParameterByID (parameter->paramID) != parameter)
            return std::numeric_limits<float>::quiet_NaN();

        return from (parameter->getCurrentValue());
    };
    // Cached at once, so the binding has a usable value before the refresh at the end of
    // registerAll.
    binding->cachedValue = binding->getValue();

    NativeParameterTarget target;
    target.binding = binding;
    target.plugin = plugin;
    target.parameter = parameter;
    target.toNative = toNative;
    nativeTargets.push_back (std::move (target));
    return binding;
}

void SongTargetRegistration::registerNodes()
{
    const auto token = project.getAliveToken();

    for (const auto& nodePtr : project.getNodes())
    {
        auto& node = *nodePtr;
        const auto owner = node.getId();
        const auto group = groupOf (node);
        auto* pluginNode = node.asPluginNode();
        engine::Plugin::Ptr plugin = pluginNode != nullptr ? pluginNode->getPlugin() : nullptr;

        for (const auto& p : node.parameters)
        {
            auto spec = makeParameterSpec ({ owner, p.id }, p.name, group, p.minimum, p.maximum, p.getValue(),
                                           ParameterCategory::graphParameter);
            // Null unless the node is a plug-in node whose track holds a volume plug-in. In that
            // case the node's gain and pan are played by that track plug-in and not by the node's
            // own parameter.
            auto* volume = pluginNode != nullptr ? lastVolumePlugin (pluginNode->getTrack()) : nullptr;

            if (volume != nullptr && (p.id == "gain" || p.id == "pan"))
            {
                spec.category = ParameterCategory::mixControl;

                if (p.id == "gain")
                {
                    spec.unit = "dB";
                    // The spec is in dB but the parameter holds a fader position, hence the pair
                    // of converters; pan needs none.
                    addNative (spec, volume, volume->volParam, engine::decibelsToVolumeFaderPosition,
                               engine::volumeFaderPositionToDB);
                }
                else
                {
                    addNative (spec, volume, volume->panParam, {}, {});
                }

                continue;
            }

            if (plugin != nullptr && plugin->getAutomatableParameterByID (p.id) != nullptr)
            {
                // The plug-in owns this value, so the node's plain ID only becomes another name
                // for the plug-in address, which the loop over the plug-in's parameters registers
                // further down. A binding of its own would give one value two addresses that could
                // be automated separately.
                registry.addAlias ({ owner, p.id }, { owner, SongParameterIds::plugin (p.id) });
                continue;
            }

            if (auto binding = registry.registerBinding (spec))
                binding->getValue = [&access = project, token, owner, id = p.id]
                {
                    if (token.expired())
                        return 0.0f;

                    // Finds the node and its parameter again by ID on each call. The node may have
                    // been deleted since registration, so a captured pointer could dangle; a
                    // missing node or parameter reads as 0.
                    const auto* n = access.findNode (owner);
                    const auto* parameter = n != nullptr ? n->findParameter (id) : nullptr;
                    return parameter != nullptr ? parameter->getValue() : 0.0f;
                };
        }

        if (plugin != nullptr)
        {
            for (auto* parameter : plugin->getAutomatableParameters())
            {
                const auto id = parameter->paramID;

                // Nodes with an internal type also accept the plain parameter ID. Gain and pan are
                // left out because those plain addresses may already be bound to the track's
                // volume plug-in by the loop above.
                if (pluginNode->internalType.isNotEmpty() && id != "gain" && id != "pan")
                    registry.addAlias ({ owner, id }, { owner, SongParameterIds::plugin (id) });

                const auto range = parameter->getValueRange();
                auto spec = makeParameterSpec ({ owner, SongParameterIds::plugin (id) }, parameter->getParameterName(),
                                               group, range.start, range.end, parameter->getCurrentExplicitValue(),
                                               ParameterCategory::mixControl);
                // makeParameterSpec sets only the two ends, so the parameter's whole range object
                // replaces that range.
                spec.range = range;
                spec.unit = parameter->getLabel();

                if (parameter->isDiscrete())
                {
                    const auto& labels = parameter->getStateLabels();
                    // Exactly two labels make a toggle and any other number a choice. Each label
                    // is paired with its index, so three labels get the values 0, 1 and 2.
                    spec.kind = labels.size() == 2 ? ParameterValueKind::toggle : ParameterValueKind::choice;

                    for (int i = 0; i < std::min (labels.size(), maxChoiceStates); ++i)
                    {
                        spec.choices.add (labels[i]);
                        spec.choiceValues.push_back ((float) i);
                    }
                }

                // Looks the plug-in up again through the node, so the text comes from the instance
                // loaded now. If the node, plug-in or parameter is gone, the number is shown with
                // two decimals, for example 0.50.
                spec.textFunction = [&access = project, token, owner, id] (float v)
                {
                    const auto* n = token.expired() ? nullptr : access.findNode (owner);
                    const auto* pn = n != nullptr ? n->asPluginNode() : nullptr;
                    const auto* current = pn != nullptr ? pn->getPlugin() : nullptr;
                    const auto param = current != nullptr ? current->getAutomatableParameterByID (id) : nullptr;
                    return param != nullptr ? param->valueToString (v) : juce::String (v, 2);
                };

                addNative (spec, plugin, parameter, {}, {});
            }
        }

        // A node with a single state has nothing to choose. With three states the range is 0 to 2;
        // the binding can be addressed, but is marked as neither automatable nor recordable.
        if (node.getNumStates() > 1)
        {
            auto spec = makeParameterSpec ({ owner, SongParameterIds::nodeState }, "State", group, 0.0f,
                                           (float) (node.getNumStates() - 1), (float) node.getActiveState(),
                                           ParameterCategory::songControl);
            spec.kind = ParameterValueKind::choice;
            spec.automatable = false;
            spec.recordable = false;
            registry.registerBinding (spec);
        }
    }
}

//==============================================================================
void SongTargetRegistration::registerMixer (MixerNode& mixer)
{
    const auto owner = mixer.getId();
    const auto token = project.getAliveToken();
    using ChannelPlugins = std::vector<juce::ReferenceCountedObjectPtr<engine::Plugin>>;

    for (const auto& input : mixer.inputConnections)
    {
        const auto port = input.targetPort;

        // The port later indexes the plug-in's inputs array, so anything outside it must be
        // dropped here.
        if (port < 0 || port > maxMixerPort)
            continue;

        const auto state = mixer.getChannelState (port);
        // Addresses use the channel ID, while the callbacks below capture the port number. They
        // stay matched only as long as the channel keeps its port, so a move calls for a new
        // registration.
        const auto channelId = mixer.getChannelId (port);
        const auto group = "Mixer / " + (state.name.isNotEmpty() ? state.name : "Channel " + juce::String (port + 1));

        ChannelPlugins plugins;
        std::vector<engine::EditItemID> tracks;
        const auto sources = project.resolveMixerChannelSources (input);

        for (const auto& [source, pair] : sources)
        {
            auto* track = project.findTrackForNodeOutput (source, pair);

            if (auto* channelPlugin = project.getMixerChannelPlugin (track))
            {
                plugins.emplace_back (channelPlugin);

                // Sources can share a track, and its ID is listed once. The plug-in list may
                // repeat an entry, which only stores the same value twice.
                if (std::find (tracks.begin(), tracks.end(), track->itemID) == tracks.end())
                    tracks.push_back (track->itemID);
            }
        }

        // Beyond this point the list has at least one plug-in, which the call to front() below
        // relies on. A channel without sources on a track gets no bindings.
        if (plugins.empty())
            continue;

        // The captured list holds counted references, so the plug-ins stay alive as long as a
        // callback that copies it. A channel fed by several tracks has its input on each of them,
        // and a write must reach them all to keep them equal.
        const auto forEach = [plugins, port] (auto&& write)
        {
            for (const auto& p : plugins)
                write (static_cast<MixerChannelPlugin&> (*p).inputs[(size_t) port]);
        };
        const auto first = [plugins, port]() -> MixerChannelPlugin::Input&
        { return static_cast<MixerChannelPlugin&> (*plugins.front()).inputs[(size_t) port]; };
        // Reads the value stored in the Mixer node, which song automation written to the plug-ins
        // does not pass through. getValue therefore reports the user's setting, while getLiveValue
        // reads the first plug-in and reports what plays now.
        const auto channelState = [&access = project, token, owner, port] (auto&& read) -> float
        {
            const auto* n = token.expired() ? nullptr : kindCast<MixerNode> (access.findNode (owner));
            return n != nullptr ? read (n->getChannelState (port)) : 0.0f;
        };

        const auto add = [&] (const juce::String& control, const juce::String& name, float minimum, float maximum,
                              float value, int kind, const juce::String& unit)
        {
            auto spec = makeParameterSpec ({ owner, SongParameterIds::channel (channelId, control) }, name, group,
                                           minimum, maximum, value, ParameterCategory::mixControl);
            spec.primaryMixControl = true;
            spec.kind = kind;
            spec.unit = unit;
            auto binding = registry.registerBinding (spec);

            // The tracks are listed only once the registry has accepted the spec, so no track is
            // named for an address without a binding.
            if (binding != nullptr)
                targetTracks[spec.address.toKey()] = tracks;

            return binding;
        };

        if (auto b = add (SongParameterIds::volumeDb, "Volume", MixerNode::minVolumeDb, MixerNode::maxVolumeDb,
                          state.volumeDb, ParameterValueKind::continuous, "dB"))
        {
            // The gain is worked out once, outside the loop, and the same number is stored in
            // every plug-in.
            b->applyValue = [forEach] (float dB) { forEach ([g = dBToGain (dB)] (auto& in) { in.gain.store (g); }); };
            b->getValue = [channelState]
            { return channelState ([] (const MixerChannelState& s) { return s.volumeDb; }); };
            b->getLiveValue = [first, token]
            { return token.expired() ? std::numeric_limits<float>::quiet_NaN() : gainToDb (first().gain.load()); };
        }

        if (auto b = add (SongParameterIds::pan, "Pan", -1.0f, 1.0f, state.pan, ParameterValueKind::continuous, {}))
        {
            b->applyValue = [forEach] (float pan) { forEach ([pan] (auto& in) { in.pan.store (pan); }); };
            b->getValue = [channelState] { return channelState ([] (const MixerChannelState& s) { return s.pan; }); };
            b->getLiveValue = [first, token]
            { return token.expired() ? std::numeric_limits<float>::quiet_NaN() : first().pan.load(); };
        }

        if (auto b = add (SongParameterIds::muted, "Mute", 0.0f, 1.0f, state.muted ? 1.0f : 0.0f,
                          ParameterValueKind::toggle, {}))
        {
            // Automation may deliver values between 0 and 1; 0.5 and above mutes, anything below
            // does not.
            b->applyValue = [forEach] (float v) { forEach ([m = v >= 0.5f] (auto& in) { in.muted.store (m); }); };
            b->getValue = [channelState]
            { return channelState ([] (const MixerChannelState& s) { return s.muted ? 1.0f : 0.0f; }); };
            b->getLiveValue = [first, token] {
                return token.expired() ? std::numeric_limits<float>::quiet_NaN() : (first().muted.load() ? 1.0f : 0.0f);
            };
        }

        for (const auto& [source, pair] : sources)
        {
            auto* track = project.findTrackForNodeOutput (source, pair);

            if (track == nullptr)
                continue;

            for (auto* p : track->pluginList)
            {
                auto* send = kindCast<engine::AuxSendPlugin> (p);
                // Plug-ins that are not sends get -1 and fall out with the sends to other buses;
                // only buses 0 and 1 have a send level in the channel state.
                const auto bus = send != nullptr ? send->getBusNumber() : -1;

                if (bus != 0 && bus != 1)
                    continue;

                auto spec = makeParameterSpec (
                    { owner, SongParameterIds::channel (channelId, SongParameterIds::busSend (bus)) },
                    "Bus " + juce::String (bus + 1) + " send", group, 0.0f, 1.0f,
                    bus == 0 ? state.bfx1Send : state.bfx2Send, ParameterCategory::mixControl);
                spec.primaryMixControl = true;
                // Sends are engine parameters, so they become native targets and do not appear in
                // targetTracks. A registry value of 0.5 is set as about -6.02 dB.
                addNative (spec, send, send->gainParam, sendGainToDb, sendDbToGain);
            }
        }
    }

    for (int bus = 0; bus < MixerNode::numBusReturns; ++bus)
    {
        auto* volume = lastVolumePlugin (project.getBusReturnTrack (bus));

        if (volume == nullptr)
            continue;

        auto spec =
            makeParameterSpec ({ owner, SongParameterIds::busReturnVolume (bus) }, "Volume",
                               "Mixer / Bus " + juce::String (bus + 1), MixerNode::minVolumeDb, MixerNode::maxVolumeDb,
                               mixer.getBusReturn (bus).volumeDb, ParameterCategory::mixControl);
        spec.unit = "dB";
        spec.primaryMixControl = true;
        addNative (spec, volume, volume->volParam, engine::decibelsToVolumeFaderPosition,
                   engine::volumeFaderPositionToDB);
    }

    auto* chain = project.getMasteringChainPlugin();
    auto* masterTrack = project.getMasterTrack();

    // Leaves the whole method, so anything that does not depend on the mastering chain has to be
    // registered above this point.
    if (chain == nullptr)
        return;

    if (masteringPlugin.get() != chain)
        masteringPlugin = chain;

    const auto state = chain->getState();
    const auto& table = mastering::parameterSpecs();
    const juce::ReferenceCountedObjectPtr<engine::Plugin> chainRef (chain);

    // The table index is captured by the callbacks and passed to the chain as its parameter
    // number, so table and chain must keep the same order.
    for (size_t j = 0; j < table.size(); ++j)
    {
        const auto& entry = table[j];
        auto spec = makeParameterSpec ({ owner, SongParameterIds::mastering (entry.id) }, entry.name, "Mastering",
                                       entry.minimum, entry.maximum, entry.get (state), ParameterCategory::mixControl);
        spec.unit = entry.unit;
        spec.primaryMixControl = true;

        // A discrete entry with a maximum of 1 is an on/off switch; one that reaches 2 or more is
        // a choice.
        if (entry.discrete)
            spec.kind = entry.maximum <= 1.0f ? ParameterValueKind::toggle : ParameterValueKind::choice;

        if (entry.unit == "Hz" && entry.minimum > 0.0f)
        {
            // Puts the geometric mean at the middle of the control, so that equal travel covers
            // roughly equal ratios. For 20 to 20000 Hz the centre is about 632 Hz, which lies at
            // 0.031 of the linear range, and the skew becomes ln 0.5 / ln 0.031, about 0.199. A
            // minimum of 0 is excluded above because the centre would be 0 too, and its logarithm
            // has no finite value.
            const auto centre = std::sqrt (entry.minimum * entry.maximum);
            spec.range.skew = std::log (0.5f) / std::log ((centre - entry.minimum) / (entry.maximum - entry.minimum));
            spec.range.symmetricSkew = false;
        }

        auto binding = registry.registerBinding (spec);

        if (binding == nullptr)
            continue;

        binding->applyValue = [chainRef, j] (float v)
        { static_cast<MasteringChainPlugin&> (*chainRef).setParameterOverride (j, v); };
        binding->getValue = [chainRef, j]
        { return mastering::parameterSpecs()[j].get (static_cast<MasteringChainPlugin&> (*chainRef).getState()); };
        binding->getLiveValue = [chainRef, j, token]
        {
            return token.expired() ? std::numeric_limits<float>::quiet_NaN()
                                   : static_cast<MasteringChainPlugin&> (*chainRef).getParameterValue (j);
        };

        // Without a master track the binding still exists and can be read, but no track is listed
        // to carry its automation.
        if (masterTrack != nullptr)
            targetTracks[spec.address.toKey()].push_back (masterTrack->itemID);
    }
}

} // namespace kalvo::song
