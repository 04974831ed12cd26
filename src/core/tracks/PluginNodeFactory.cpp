/*
 * Turns a request for a plug-in into a track, a plug-in on that track and a graph node bound to
 * both, and undoes those bindings again. create passes one Resolved record through resolve,
 * createTrack, createPlugin and adopt, where a null or false result ends the request; a hosted
 * effect is the one kind whose track is made before resolve. insertInternalEffect shares the type
 * lookup but works on the host node's existing track. Editor windows are queued with a due time by
 * adopt's last step and stay queued until a call of showDueEditorWindows finds them due.
 */
#include "core/tracks/PluginNodeFactory.h"

#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/presets/InternalPluginHelpers.h"
#include "audio/tabora/TaboraPlugin.h"
#include "base/Logger.h"
#include "composition/plugins/PluginNode.h"
#include "composition/clock/PolyrhythmClock.h"
#include "composition/nodes/NodeCreator.h"
#include "composition/nodes/NodeGraph.h"
#include "core/project/KalvoProject.h"
#include "core/project/PlaybackRebuildRequester.h"
#include "core/project/ProjectModulation.h"
#include "core/routing/OutputRouting.h"
#include "core/tracks/NodeTracks.h"
#include "engine/plugins/ChorusPlugin.h"
#include "engine/plugins/CompressorPlugin.h"
#include "engine/plugins/DelayPlugin.h"
#include "engine/plugins/EqualiserPlugin.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/FourOscPlugin.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/LowPassPlugin.h"
#include "engine/plugins/PhaserPlugin.h"
#include "engine/plugins/ReverbPlugin.h"
#include "engine/plugins/SamplerPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

#include <map>

namespace kalvo
{

namespace
{
constexpr int editorWindowDelayMs = 500;
// Equals the VST3 score in formatPriority; a cached match with this score makes a disk scan
// needless, so the two numbers have to change together.
constexpr int bestVcvRackPriority = 600;

// What a scanned description has to be, tested by qualifies. The built-in kinds never reach this
// test, because resolve answers them from the tables below.
enum class DescriptionKind
{
    effect,
    midiEffect,
    instrument
};

// One row of the built-in tables: the key a request carries in its name, the type handed to the
// plug-in cache, and the name shown on track and node.
struct BuiltInType
{
    const char* type; // the node's internalType
    const char* pluginType; // the engine's plug-in type
    const char* displayName;
};

// Types whose plug-in class the engine does not know fail with
// "Failed to create internal ..." and leave their empty track behind.
constexpr BuiltInType builtInInstruments[] = {
    { "quadrel", engine::FourOscPlugin::xmlTypeName, "Quadrel" },
    { "marzel", engine::SamplerPlugin::xmlTypeName, "Marzel" },
    { "tabora", TaboraPlugin::xmlTypeName, "Tabora" },
    { "lirune", LirunePlugin::xmlTypeName, "Lirune" },
    { "dromko", DromkoPlugin::xmlTypeName, "Dromko" },
};

constexpr BuiltInType builtInEffects[] = {
    { "reverb", engine::ReverbPlugin::xmlTypeName, "Reverb" },
    { "delay", engine::DelayPlugin::xmlTypeName, "Delay" },
    { "eq", engine::EqualiserPlugin::xmlTypeName, "EQ" },
    { "compressor", engine::CompressorPlugin::xmlTypeName, "Compressor" },
    { "chorus", engine::ChorusPlugin::xmlTypeName, "Chorus" },
    { "phaser", engine::PhaserPlugin::xmlTypeName, "Phaser" },
    { "filter", engine::LowPassPlugin::xmlTypeName, "Multimode Filter" },
    { "utility", "kalvo_utility", "Utility" },
};

// Linear search with an exact, case-sensitive match, so "Reverb" does not find "reverb". The
// result points into a constexpr table and stays valid; an unknown type gives null.
template <size_t N>
const BuiltInType* findBuiltIn (const BuiltInType (&table)[N], const juce::String& type)
{
    for (const auto& entry : table)
        if (type == entry.type)
            return &entry;

    return nullptr;
}

const char* yesNo (bool b) { return b ? "yes" : "no"; }

//==============================================================================
bool isVcvRackDescription (const juce::PluginDescription& d)
{
    // Any one of these tests is enough, since a description may carry the product name in its
    // name, its maker, its file path or its identifier string.
    return d.name.containsIgnoreCase ("VCV Rack")
           || (d.manufacturerName.containsIgnoreCase ("VCV") && d.name.containsIgnoreCase ("Rack"))
           || d.fileOrIdentifier.containsIgnoreCase ("VCV Rack") || d.fileOrIdentifier.containsIgnoreCase ("vcvrack")
           || d.createIdentifierString().containsIgnoreCase ("vcvrack");
}

// Ranks the formats of VCV Rack against each other. Every other plug-in scores 0, so for those the
// order of the known list decides in findPreferredDescription.
int formatPriority (const juce::PluginDescription& d)
{
    if (! isVcvRackDescription (d))
        return 0;

    const auto& f = d.pluginFormatName;

    if (f.equalsIgnoreCase ("VST3"))
        return 600;
    if (f.equalsIgnoreCase ("CLAP"))
        return 500;
    if (f.equalsIgnoreCase ("VST"))
        return 300;
    if (f.equalsIgnoreCase ("AudioUnit"))
        return 100;
    return 0;
}

// The kinds overlap: a non-instrument with 0 inputs and 0 outputs qualifies both as an effect and
// as a MIDI effect, while one with 2 outputs qualifies as an effect only.
bool qualifies (const juce::PluginDescription& d, DescriptionKind kind)
{
    switch (kind)
    {
        case DescriptionKind::instrument: return d.isInstrument;
        case DescriptionKind::effect: return ! d.isInstrument;
        case DescriptionKind::midiEffect:
            return ! d.isInstrument && d.numInputChannels == 0 && d.numOutputChannels == 0;
    }

    return false;
}

// Picks the description for an exact plug-in name. An entry in the requested format wins at once;
// otherwise the highest formatPriority does, and false means that no entry had both the name and
// the kind. `out` is written only on success.
bool findPreferredDescription (const juce::KnownPluginList& list, const juce::String& name, const juce::String& format,
                               DescriptionKind kind, juce::PluginDescription& out)
{
    // Held in a local for the whole search because `chosen` points into it.
    const auto types = list.getTypes();
    const juce::PluginDescription* chosen = nullptr;

    for (const auto& d : types)
    {
        if (d.name != name || ! qualifies (d, kind))
            continue;

        // An empty format states no wish, so it must not match here and the choice falls to the
        // ranking below.
        if (format.isNotEmpty() && format.equalsIgnoreCase (d.pluginFormatName))
        {
            out = d;
            return true;
        }

        // The strict comparison keeps the earlier entry on a tie. With VCV Rack listed as VST
        // (300) and then VST3 (600) the second replaces the first; two formats of any other
        // plug-in both score 0 and the first listed stays.
        if (chosen == nullptr || formatPriority (d) > formatPriority (*chosen))
            chosen = &d;
    }

    if (chosen == nullptr)
        return false;

    // A format that was asked for and found has already returned above, so reaching this point
    // with one means that another format stands in for it. The load goes on with the substitute.
    if (format.isNotEmpty())
        KALVO_LOG_WARN ("Requested '%s' as %s but only %s is available", name.toRawUTF8(), format.toRawUTF8(),
                        chosen->pluginFormatName.toRawUTF8());

    out = *chosen;
    return true;
}

// Looks for one file name directly in each default folder of one format and adds what it holds to
// the known plug-in list. Returns false when the format is not registered or no folder yields a
// plug-in; the search goes on after a hit, so copies in several folders are all listed.
bool scanPreferredCandidate (engine::PluginManager& manager, const juce::String& formatName,
                             const juce::String& fileName)
{
    juce::AudioPluginFormat* format = nullptr;

    for (auto* f : manager.pluginFormatManager.getFormats())
    {
        if (f->getName().equalsIgnoreCase (formatName))
        {
            format = f;
            break;
        }
    }

    if (format == nullptr)
        return false;

    auto found = false;
    const auto folders = format->getDefaultLocationsToSearch();

    for (int i = 0; i < folders.getNumPaths(); ++i)
    {
        const auto candidate = folders[i].getChildFile (fileName);

        if (! candidate.exists() || ! format->fileMightContainThisPluginType (candidate.getFullPathName()))
            continue;

        juce::OwnedArray<juce::PluginDescription> typesFound;
        // The `true` lets the list skip a file it already knows and that has not changed, so
        // repeated requests do not load the same binary again.
        manager.knownPluginList.scanAndAddFile (candidate.getFullPathName(), true, typesFound, *format);

        if (! typesFound.isEmpty())
        {
            KALVO_LOG_INFO ("Scanned preferred external plugin candidate: %s (%s, found=%d)",
                            candidate.getFullPathName().toRawUTF8(), format->getName().toRawUTF8(), typesFound.size());
            found = true;
        }
    }

    return found;
}

// Gives the search in resolve a better VCV Rack entry to find, by scanning when the list lacks one
// in the top format. It returns nothing, as the later search reads the same list. Names without
// "VCV Rack" cost no disk access.
void ensurePreferredVcvRackCandidate (engine::PluginManager& manager, const juce::String& name)
{
    if (! name.containsIgnoreCase ("VCV Rack"))
        return;

    // Starts below every score, so any match raises it. A list with just the VST entry ends at
    // 300, under 600, and the scan runs.
    auto best = -1;
    auto anyMatch = false;

    for (const auto& d : manager.knownPluginList.getTypes())
    {
        if (d.name != name)
            continue;

        anyMatch = true;
        best = std::max (best, formatPriority (d));

        if (best >= bestVcvRackPriority)
            return;
    }

    KALVO_LOG_INFO ("VCV Rack requested without cached preferred format (%s); scanning installed VST3/CLAP candidates",
                    anyMatch ? "only lower-priority match found" : "no matching plugin cached");

    // File names come from the requested name: "VCV Rack 2" looks for "VCV Rack 2.vst3", then
    // ".clap" and ".dll".
    auto found = scanPreferredCandidate (manager, "VST3", name + ".vst3");
    // The scan stands left of the || so that it runs even when an earlier format was found;
    // swapped, short-circuiting would skip it.
    found = scanPreferredCandidate (manager, "CLAP", name + ".clap") || found;
    found = scanPreferredCandidate (manager, "VST", name + ".dll") || found;

    if (found)
        manager.knownPluginList.scanFinished();
}

// The insert position that puts an effect after the plug-ins already on the track but ahead of its
// volume and meter. For [reverb, volume, meter] this is 1, for an empty list 0, and without a
// volume or meter it is the list's size, which appends.
int indexBeforeTrackDefaults (const engine::AudioTrack& track)
{
    auto index = 0;

    for (auto* p : track.pluginList)
    {
        if (isKind<engine::VolumeAndPanPlugin> (p) || isKind<engine::LevelMeterPlugin> (p))
            break;

        ++index;
    }

    return index;
}
}


//==============================================================================
namespace
{
using Kind = PluginNodeFactory::Kind;

/** The error texts of each kind of request. */
struct Texts
{
    // notFound and notCreated are used as format strings with one name argument, so each needs
    // exactly one %s; noTrack is printed as plain text.
    const char* notFound;
    const char* noTrack;
    const char* notCreated;
};

// Built once and returned by reference. at() throws for a kind without a row, so a new Kind needs
// its texts here as well.
const Texts& textsFor (Kind kind)
{
    static const std::map<Kind, Texts> texts {
        { Kind::instrument,
          { "Plugin not found: %s", "Failed to create track for plugin", "Failed to create plugin: %s" } },
        { Kind::effect,
          { "Effect not found: %s", "Failed to create track for effect", "Failed to create effect: %s" } },
        { Kind::midiEffect,
          { "MIDI effect not found: %s", "Failed to create holding track for MIDI effect",
            "Failed to create MIDI effect: %s" } },
        { Kind::internalInstrument,
          { "Unknown internal plugin type: %s", "Failed to create track for internal plugin",
            "Failed to create internal plugin: %s" } },
        { Kind::internalEffect,
          { "Unknown internal effect type: %s", "Failed to create track for internal effect",
            "Failed to create internal effect: %s" } },
    };

    return texts.at (kind);
}

bool isInternal (Kind kind) { return kind == Kind::internalInstrument || kind == Kind::internalEffect; }
// A MIDI effect is not an effect in this sense: its plug-in goes to the front of the track, its
// node stays without the effect flag, and its removal reroutes no other tracks.
bool isEffect (Kind kind) { return kind == Kind::effect || kind == Kind::internalEffect; }
}

//==============================================================================
PluginNodeFactory::PluginNodeFactory (NodeGraph& g, NodeTracks& t, NodeCreator& c, PlaybackRebuildRequester& r,
                                      OutputRouting& o, PolyrhythmClock& k, ProjectModulation& m)
    : graph (g), tracks (t), creator (c), rebuilds (r), outputRouting (o), clock (k), modulation (m)
{
}

PluginNodeFactory::~PluginNodeFactory() = default;

// Returns the new node, or null after a failure.
CompositionNode* PluginNodeFactory::create (const Request& request)
{
    // Has to come first, because createTrack and createPlugin dereference the edit without a test
    // of their own.
    if (tracks.getEdit() == nullptr)
    {
        KALVO_LOG_ERROR ("No edit available");
        return nullptr;
    }

    Resolved resolved;
    engine::AudioTrack* track = nullptr;

    // An effect's track comes before its search: one named after it stays when the plug-in is not known.
    if (request.kind == Kind::effect)
    {
        // createTrack reads its name from here, and resolve has not filled it in yet. resolve
        // later sets the same value for this kind.
        resolved.trackName = request.name;
        track = createTrack (request, resolved);

        if (track == nullptr)
            return nullptr;
    }

    if (! resolve (request, resolved))
        return nullptr;

    if (track == nullptr)
        track = createTrack (request, resolved);
    else
        KALVO_LOG_INFO ("Loading effect: %s onto track: %s", request.name.toRawUTF8(), track->getName().toRawUTF8());

    if (track == nullptr)
        return nullptr;

    auto plugin = createPlugin (request, resolved, *track);

    if (plugin == nullptr)
        return nullptr;

    auto* node = adopt (request, resolved, *track, plugin);

    if (node != nullptr)
        logLoaded (request, resolved, *track, *plugin);

    return node;
}

// Adds a built-in effect to the track the host node already plays on, with a node of its own, so
// two nodes then share one track. That track's name, mute state and output are left as they are.
CompositionNode* PluginNodeFactory::insertInternalEffect (PluginNode& host, const juce::String& type)
{
    // A request with no format, made so that resolve and textsFor can be used as they are for
    // create.
    const Request request { Kind::internalEffect, type, {} };
    Resolved resolved;
    auto* track = host.getTrack();

    if (tracks.getEdit() == nullptr || ! resolve (request, resolved))
        return nullptr;

    // Tested after resolve so that the message can show the effect's display name instead of its
    // type key.
    if (track == nullptr)
    {
        KALVO_LOG_ERROR ("%s has no track for %s", host.name.toRawUTF8(), resolved.trackName.toRawUTF8());
        return nullptr;
    }

    auto plugin = tracks.getEdit()->getPluginCache().createNewPlugin (resolved.pluginType, {});

    if (plugin == nullptr)
    {
        KALVO_LOG_ERROR (textsFor (request.kind).notCreated, resolved.trackName.toRawUTF8());
        return nullptr;
    }

    track->pluginList.insertPlugin (plugin, indexBeforeTrackDefaults (*track));
    InternalPluginHelpers::loadStartUpSound (plugin.get(), type);

    auto node = std::make_unique<PluginNode>();
    node->effect = true;
    node->setPlugin (plugin);
    node->internalType = type;
    node->setTrack (track);
    node->setName (resolved.trackName);
    auto* added = creator.addNode (std::move (node));

    // Only the plug-in is taken out again; the track belongs to the host and must survive, unlike
    // in adopt, where it was made for this request.
    if (added == nullptr)
    {
        plugin->deleteFromParent();
        return nullptr;
    }

    clock.assignNodeToLane (added, 0);
    rebuilds.rebuildPlaybackGraph();
    KALVO_LOG_INFO ("Inserted internal effect: %s on track: %s", resolved.trackName.toRawUTF8(),
                    track->getName().toRawUTF8());
    return added;
}

// Fills in the plug-in type, the track name and, for a hosted plug-in, the description. False
// means unknown or not installed, and the error has been logged.
bool PluginNodeFactory::resolve (const Request& request, Resolved& resolved)
{
    // The default fits the hosted kinds; the built-in branch replaces it with the type from its
    // table.
    resolved.pluginType = engine::ExternalPlugin::xmlTypeName;
    resolved.trackName = request.name;

    if (isInternal (request.kind))
    {
        const auto* builtIn = request.kind == Kind::internalInstrument ? findBuiltIn (builtInInstruments, request.name)
                                                                       : findBuiltIn (builtInEffects, request.name);
        if (builtIn == nullptr)
        {
            KALVO_LOG_ERROR (textsFor (request.kind).notFound, request.name.toRawUTF8());
            return false;
        }

        resolved.pluginType = builtIn->pluginType;
        resolved.trackName = builtIn->displayName;
        KALVO_LOG_INFO (request.kind == Kind::internalInstrument ? "Loading internal plugin: %s (%s)"
                                                                 : "Loading internal effect: %s (%s)",
                        resolved.trackName.toRawUTF8(), resolved.pluginType.toRawUTF8());
        return true;
    }

    auto& manager = tracks.getEngine().getPluginManager();
    // Must run before the search below, since it may add entries to the list that is searched.
    ensurePreferredVcvRackCandidate (manager, request.name);

    const auto kind = request.kind == Kind::instrument ? DescriptionKind::instrument
                      : request.kind == Kind::effect   ? DescriptionKind::effect
                                                       : DescriptionKind::midiEffect;

    // An instrument or MIDI effect is searched before its track exists: one that is missing leaves none.
    if (! findPreferredDescription (manager.knownPluginList, request.name, request.format, kind, resolved.description))
    {
        KALVO_LOG_ERROR (textsFor (request.kind).notFound, request.name.toRawUTF8());
        return false;
    }

    // Marks the holding track only: "Arp" gives a track "Arp [MIDI FX]", while adopt names the
    // node "Arp".
    if (request.kind == Kind::midiEffect)
        resolved.trackName = request.name + " [MIDI FX]";

    return true;
}

// Adds a track at the end of the edit and names it from resolved.trackName, which has to be set
// before the call.
engine::AudioTrack* PluginNodeFactory::createTrack (const Request& request, const Resolved& resolved)
{
    auto& edit = *tracks.getEdit();
    // Asks for one more track than there are, so 4 become 5, and the last one is taken as the new
    // track.
    edit.ensureNumberOfAudioTracks (edit.getNumAudioTracks() + 1);
    auto* track = edit.getAudioTracks().getLast();

    if (track == nullptr)
    {
        KALVO_LOG_ERROR ("%s", textsFor (request.kind).noTrack);
        return nullptr;
    }

    track->setName (resolved.trackName);

    // routeAdoptedTrack leaves the mute state and output of a MIDI effect's track alone, so its
    // mute and volume are settled here.
    if (request.kind == Kind::midiEffect)
    {
        track->setMute (false);

        if (auto* volume = track->getVolumePlugin())
            volume->setVolumeDb (holdingTrackVolumeDb);
    }

    if (request.kind == Kind::instrument)
    {
        auto& devices = tracks.getEngine().getDeviceManager();
        KALVO_LOG_INFO ("  DeviceManager: sampleRate=%.0f, blockSize=%d", devices.getSampleRate(),
                        devices.getBlockSize());
    }

    return track;
}

// Creates the plug-in and puts it on the track. For the built-in kinds the description is still a
// default one and the type alone selects the plug-in.
engine::Plugin::Ptr PluginNodeFactory::createPlugin (const Request& request, const Resolved& resolved,
                                                     engine::AudioTrack& track)
{
    auto& edit = *tracks.getEdit();
    auto plugin = edit.getPluginCache().createNewPlugin (resolved.pluginType, resolved.description);

    if (plugin == nullptr)
    {
        // The track stays in the edit, empty; the next load of the project lets it go.
        KALVO_LOG_ERROR (textsFor (request.kind).notCreated,
                         (isInternal (request.kind) ? resolved.trackName : request.name).toRawUTF8());
        return nullptr;
    }

    // Effects go behind what is on the track but before its volume and meter; instruments and MIDI
    // effects go to the front.
    track.pluginList.insertPlugin (plugin, isEffect (request.kind) ? indexBeforeTrackDefaults (track) : 0);

    if (isKind<engine::ExternalPlugin> (plugin.get()))
        plugin->setEnabled (true);

    // Takes the type key, such as "quadrel", not the display name.
    if (isInternal (request.kind))
        InternalPluginHelpers::loadStartUpSound (plugin.get(), request.name);

    return plugin;
}

// Builds the node around the track and plug-in and hands its ownership to the graph. From the move
// into addNode on, the node may be reached only through `added`.
CompositionNode* PluginNodeFactory::adopt (const Request& request, const Resolved& resolved, engine::AudioTrack& track,
                                           engine::Plugin::Ptr plugin)
{
    auto node = std::make_unique<PluginNode>();
    node->effect = isEffect (request.kind);
    node->midiEffect = request.kind == Kind::midiEffect;

    // A built-in instrument's type is known before its plug-in is bound.
    if (request.kind == Kind::internalInstrument)
        node->internalType = request.name;

    node->setPlugin (plugin);

    if (request.kind == Kind::internalEffect)
        node->internalType = request.name;

    node->setTrack (&track);
    node->setName (isInternal (request.kind) ? resolved.trackName : request.name);
    // The effect flag decides: built-in and hosted effects start at x 650, while instruments and
    // MIDI effects start at 500.
    node->posX = node->effect ? 650.0f : 500.0f;
    node->posY = 150.0f;

    if (node->midiEffect)
    {
        node->holdingTrack = &track;
        node->holdingTrackName = track.getName();
    }

    // Needs the node itself, so it comes before the node is moved away. The tag lets a track be
    // found again by its node's id.
    KalvoProject::tagTrackWithNode (track, *node);

    auto* added = creator.addNode (std::move (node));

    if (added == nullptr)
    {
        // The graph took no node, so plug-in and track, both made for this request, go as well.
        // The `plugin` reference keeps the object alive during its own removal.
        plugin->deleteFromParent();
        tracks.getEdit()->deleteTrack (&track);
        return nullptr;
    }

    clock.assignNodeToLane (added, 0);
    routeAdoptedTrack (request, track);

    // A hosted plug-in still loading gets its parameter targets once it is ready.
    if (auto* external = kindCast<engine::ExternalPlugin> (plugin.get());
        external != nullptr && external->isInitialisingAsync())
        modulation.deferredRegisterPluginTargetsWhenReady (added->getId(),
                                                           ProjectModulation::deferredRegistrationAttempts);

    // Built-in kinds and MIDI effects open no editor window by themselves.
    if (request.kind == Kind::instrument || request.kind == Kind::effect)
        showEditorSoon (resolved, plugin);

    return added;
}

// Sets the output, the mute state and the playback of a newly adopted track by kind. It runs after
// addNode, so the rebuild already sees the node in the graph.
void PluginNodeFactory::routeAdoptedTrack (const Request& request, engine::AudioTrack& track)
{
    switch (request.kind)
    {
        case Kind::instrument:
            outputRouting.applyTrackOutputRouting (&track);
            track.setMute (false);
            rebuilds.rebuildPlaybackGraph();
            break;

        case Kind::effect:
        case Kind::internalEffect:
            track.setMute (true);

            // Without a master track the output stays as it was, and the master is never routed
            // into itself.
            if (auto* master = outputRouting.getMasterTrack(); master != nullptr && master != &track)
                track.getOutput().setOutputToTrack (master);

            rebuilds.rebuildPlaybackGraph();
            break;

        case Kind::midiEffect: rebuilds.rebuildPlaybackGraph(); break;

        // The one kind that does not request a rebuild; it asks the transport for its playback
        // context instead.
        case Kind::internalInstrument: tracks.getEdit()->getTransport().ensureContextAllocated (true); break;
    }
}

// Queues the window instead of opening it. Built-in plug-ins are skipped, and so is VCV Rack in
// any format other than VST3.
void PluginNodeFactory::showEditorSoon (const Resolved& resolved, engine::Plugin::Ptr plugin)
{
    if (! isKind<engine::ExternalPlugin> (plugin.get()))
        return;

    const auto& description = resolved.description;

    if (isVcvRackDescription (description) && ! description.pluginFormatName.equalsIgnoreCase ("VST3"))
        return;

    // The raw pointer serves as an identity to compare later and is not dereferenced, as the
    // plug-in may be gone by then. The id is what finds it again.
    pendingEditorWindows.push_back (
        { plugin->itemID, plugin.get(), juce::Time::getMillisecondCounter() + (juce::uint32) editorWindowDelayMs });
}

// Opens the windows whose delay has passed. An entry leaves the queue once it is due, whether or
// not its plug-in was still there, so each is tried once.
void PluginNodeFactory::showDueEditorWindows()
{
    const auto now = juce::Time::getMillisecondCounter();
    auto* edit = tracks.getEdit();

    std::erase_if (pendingEditorWindows,
                   [edit, now] (const PendingEditorWindow& w)
                   {
                       // The signed difference keeps working when the 32-bit millisecond counter
                       // wraps. With a due time of 100 just after the wrap and a current value 100
                       // before it, the difference is -200 and the entry waits; a plain now <
                       // dueMs would call it due.
                       if ((juce::int32) (now - w.dueMs) < 0)
                           return false;

                       // Only the very plug-in, and only while it is still on a track of this edit.
                       if (auto hosted = edit != nullptr ? edit->findPluginForID (w.pluginID) : nullptr;
                           hosted != nullptr && hosted.get() == w.plugin)
                           hosted->windowState.showWindowExplicitly();

                       return true;
                   });
}

// Writes to the log and changes nothing. It runs after adopt, so mute state and output show the
// finished routing.
void PluginNodeFactory::logLoaded (const Request& request, const Resolved& resolved, engine::AudioTrack& track,
                                   engine::Plugin& plugin) const
{
    const auto& description = resolved.description;

    switch (request.kind)
    {
        case Kind::instrument:
        {
            KALVO_LOG_INFO ("Plugin loaded as node: %s (format=%s)", request.name.toRawUTF8(),
                            description.pluginFormatName.toRawUTF8());
            KALVO_LOG_INFO ("  Track: '%s', muted=%s, processing=%s, output='%s'", track.getName().toRawUTF8(),
                            yesNo (track.isMuted()), yesNo (track.isProcessing()),
                            track.getOutput().getOutputName().toRawUTF8());

            // Reports asyncInit beside hasInstance because a plug-in that is still loading may
            // have no instance yet.
            if (auto* external = kindCast<engine::ExternalPlugin> (&plugin))
                KALVO_LOG_INFO (
                    "  ExternalPlugin: isSynth=%s, enabled=%s, hasInstance=%s, asyncInit=%s, desc.isInstrument=%s",
                    yesNo (external->isSynth()), yesNo (external->isEnabled()),
                    yesNo (external->getAudioPluginInstance() != nullptr), yesNo (external->isInitialisingAsync()),
                    yesNo (description.isInstrument));
            break;
        }

        case Kind::effect:
            KALVO_LOG_INFO ("Effect loaded as standalone node: %s on track '%s' (format=%s)", request.name.toRawUTF8(),
                            track.getName().toRawUTF8(), description.pluginFormatName.toRawUTF8());
            break;

        case Kind::midiEffect: KALVO_LOG_INFO ("MIDI effect loaded as node: %s", request.name.toRawUTF8()); break;

        case Kind::internalInstrument:
            KALVO_LOG_INFO ("Internal plugin loaded as node: %s", resolved.trackName.toRawUTF8());
            break;

        case Kind::internalEffect:
            KALVO_LOG_INFO ("Internal effect loaded as node: %s on track '%s'", resolved.trackName.toRawUTF8(),
                            track.getName().toRawUTF8());
            break;
    }
}

//==============================================================================
void PluginNodeFactory::releaseBindings()
{
    const juce::ScopedLock sl (graph.getGraphLock());

    for (auto& node : graph.getNodes())
    {
        if (auto* plugin = node->asPluginNode())
        {
            plugin->reset();
            plugin->setPlugin (nullptr);
            plugin->setTrack (nullptr);
            plugin->holdingTrack = nullptr;
        }
    }
}

// Takes a node's plug-in off its track and deletes the tracks left without other use. The node
// itself stays, unbound, for the caller.
void PluginNodeFactory::removeTracksOf (PluginNode& node)
{
    engine::AudioTrack* track = nullptr;
    // Read before the block below clears the node's pointers; the same goes for `hosted`, whose
    // counted reference keeps the plug-in alive until the end of the method.
    auto* holding = kindCast<engine::AudioTrack> (node.holdingTrack);
    engine::Plugin::Ptr hosted (node.getPlugin());

    {
        // Unbound under the lock first: a tick may be delivering notes into the track.
        const juce::ScopedLock sl (graph.getGraphLock());
        node.reset();
        track = node.getTrack();

        // A node that has lost its track pointer can still name the track through its plug-in,
        // which is possible only while the plug-in is on that track.
        if (track == nullptr && hosted != nullptr)
            track = hosted->getOwnerTrack();

        node.setTrack (nullptr);
        node.holdingTrack = nullptr;
    }

    // Other tracks may send their output into an effect's track, so they are led elsewhere before
    // that track can be deleted.
    if (node.effect && ! node.midiEffect)
        outputRouting.rerouteTracksFeeding (track);

    // Has to precede deleteTrackIfUnused, which keeps a track that still holds a plug-in other
    // than the project's own.
    if (hosted != nullptr)
        hosted->deleteFromParent();

    tracks.deleteTrackIfUnused (track);

    // adopt makes both pointers the same track, which the call above has already handled and
    // perhaps deleted; a second call is made only for a different holding track.
    if (node.midiEffect && holding != track)
        tracks.deleteTrackIfUnused (holding);
}

} // namespace kalvo
