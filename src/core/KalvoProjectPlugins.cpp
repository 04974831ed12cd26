/*
 * Creates plug-in nodes with their tracks, wires and mutes those tracks, and takes them down
 * again. Five load calls lead into createPluginNode, which resolves a description or built-in
 * type, makes a track, puts the plug-in on it and hands the node to the project. Wiring helpers
 * then route a source's track into an effect's track, while waitForLoadingPlugins and
 * prepareTracksForRebuild settle pending loads and mute states for a graph rebuild. Note delivery
 * uses the same plug-in and track bindings, so code that changes them on a node already in the
 * project holds the graph lock.
 */
#include "core/KalvoProject.h"

#include "composition/Generator.h"
#include "composition/MixerNode.h"
#include "composition/NodeType.h"
#include "composition/Pattern.h"
#include "composition/PluginNode.h"
#include "composition/Rhythm.h"
#include "composition/Transformer.h"
#include "base/Logger.h"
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

namespace kalvo
{

namespace
{
constexpr int editorWindowDelayMs = 500;
// Must not exceed the VST3 rank in formatPriority. With a lower rank there, the early exit in
// ensurePreferredVcvRackCandidate would never be taken and every VCV Rack request would scan the
// plug-in folders.
constexpr int bestVcvRackPriority = 600;
constexpr float holdingTrackVolumeDb = -100.0f;
// A walk visits depths 0 to 16 and turns back at 17, so a loop of MIDI effects, transformers or
// group ports cannot recurse without end.
constexpr int maxSilenceDepth = 16;

enum class DescriptionKind
{
    effect,
    midiEffect,
    instrument
};

// Ties the key a caller asks for to the engine type to create and the name given to track and
// node. For "eq" the node keeps internalType "eq" and is named "EQ".
struct BuiltInType
{
    const char* type; // the node's internalType
    const char* pluginType; // the engine's plug-in type
    const char* displayName;
};

// Types whose plug-in class is not registered with the engine yet fail with
// "Failed to create internal ..." and leave nothing behind.
constexpr BuiltInType builtInInstruments[] = {
    { "quadrel", engine::FourOscPlugin::xmlTypeName, "Quadrel" },
    { "marzel", engine::SamplerPlugin::xmlTypeName, "Marzel" },
    { "tabora", "kalvo_tabora", "Tabora" },
    { "lirune", "kalvo_lirune", "Lirune" },
    { "dromko", "kalvo_dromko", "Dromko" },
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

// N is deduced from the table, so an added row is searched without a count to update. The
// comparison is case-sensitive: "eq" is found among the effects, "EQ" is not.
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
    return d.name.containsIgnoreCase ("VCV Rack")
           || (d.manufacturerName.containsIgnoreCase ("VCV") && d.name.containsIgnoreCase ("Rack"))
           || d.fileOrIdentifier.containsIgnoreCase ("VCV Rack") || d.fileOrIdentifier.containsIgnoreCase ("vcvrack")
           || d.createIdentifierString().containsIgnoreCase ("vcvrack");
}

// Ranks VCV Rack entries of the same name by format. Other plug-ins rank 0, so for them the first
// qualifying entry in the list wins unless the caller names an available format.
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

// The kinds overlap: a description that is no instrument and has 0 inputs and 0 outputs passes
// both as effect and as midiEffect; with 2 outputs it passes as effect alone.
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

// An entry in the requested format ends the search at once. Otherwise the highest formatPriority
// wins, and the strict comparison keeps the earlier entry on a tie. With VCV Rack listed as VST
// and CLAP but requested as "VST3", 500 beats 300, so the CLAP entry is returned with a warning.
// On false, out is left as it was.
bool findPreferredDescription (const juce::KnownPluginList& list, const juce::String& name, const juce::String& format,
                               DescriptionKind kind, juce::PluginDescription& out)
{
    // chosen points into this local copy, so the description must be copied to out before the
    // function returns.
    const auto types = list.getTypes();
    const juce::PluginDescription* chosen = nullptr;

    for (const auto& d : types)
    {
        if (d.name != name || ! qualifies (d, kind))
            continue;

        if (format.isNotEmpty() && format.equalsIgnoreCase (d.pluginFormatName))
        {
            out = d;
            return true;
        }

        if (chosen == nullptr || formatPriority (d) > formatPriority (*chosen))
            chosen = &d;
    }

    if (chosen == nullptr)
        return false;

    if (format.isNotEmpty())
        KALVO_LOG_WARN ("Requested '%s' as %s but only %s is available", name.toRawUTF8(), format.toRawUTF8(),
                        chosen->pluginFormatName.toRawUTF8());

    out = *chosen;
    return true;
}

// Looks for one file name directly inside the format's default folders and adds what it finds to
// the known list. A format that is not registered gives false, just as a file that is not there
// does.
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

// Must run before the description search, since it may extend the list that is searched. A listed
// VST3 entry ends it early; a listed CLAP entry ranks 500, below 600, and still leads to a scan.
void ensurePreferredVcvRackCandidate (engine::PluginManager& manager, const juce::String& name)
{
    if (! name.containsIgnoreCase ("VCV Rack"))
        return;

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

    auto found = scanPreferredCandidate (manager, "VST3", name + ".vst3");
    // The scan stands to the left of ||, so it runs even after an earlier hit. With the operands
    // swapped, a VST3 hit would short-circuit the CLAP and VST scans.
    found = scanPreferredCandidate (manager, "CLAP", name + ".clap") || found;
    found = scanPreferredCandidate (manager, "VST", name + ".dll") || found;

    if (found)
        manager.knownPluginList.scanFinished();
}

// An effect inserted here sits ahead of the track's volume and meter. A list of volume, meter
// gives 0; reverb, volume, meter gives 1; a list with neither gives its length, which appends.
int indexBeforeTrackDefaults (const engine::AudioTrack& track)
{
    auto index = 0;

    for (auto* p : track.pluginList)
    {
        if (dynamic_cast<engine::VolumeAndPanPlugin*> (p) != nullptr
            || dynamic_cast<engine::LevelMeterPlugin*> (p) != nullptr)
            break;

        ++index;
    }

    return index;
}
}

//==============================================================================
struct KalvoProject::PluginRequest
{
    enum class Kind
    {
        instrument,
        effect,
        midiEffect,
        internalInstrument,
        internalEffect
    };

    Kind kind;
    // For the two internal kinds name holds the built-in type key and format is empty. For the
    // others an empty format means no preference.
    juce::String name, format;
};

PluginNode* KalvoProject::asPluginNode (const CompositionNode* node)
{
    // Casts constness away so that const and non-const callers share one test; a const caller
    // therefore gets a node it could modify. Null gives null, so the result of findNode can be
    // passed straight in.
    return dynamic_cast<PluginNode*> (const_cast<CompositionNode*> (node));
}

bool KalvoProject::pluginNodeSendsMidiOut (const PluginNode* node)
{
    return node != nullptr && ! node->midiEffect && node->producesMidi();
}

// The node gets the event in either case. True tells the router to carry the same event on to the
// node's outputs, which holds for a MIDI effect unless its hosting is receivesNotesItself.
bool KalvoProject::deliverNoteToPluginNode (PluginNode& node, const NoteEvent& event)
{
    node.receiveNoteEvent (event);
    return node.midiEffect && node.midiEffectHosting != PluginNode::receivesNotesItself;
}

engine::AudioTrack* KalvoProject::findOwnTrackOfNode (const CompositionNode& node) const
{
    if (auto* plugin = asPluginNode (&node))
        return plugin->getTrack();

    return nullptr;
}

engine::AudioTrack* KalvoProject::getFirstAudioTrack() const
{
    return edit != nullptr && edit->getNumAudioTracks() > 0 ? edit->getAudioTracks().getFirst() : nullptr;
}

bool KalvoProject::isAudioEffectInput (const PluginNode& target, int targetPort) const
{
    // Port 0 of an effect is its audio input; its sidechain and MIDI inputs follow.
    return target.effect && ! target.midiEffect && targetPort == 0;
}

//==============================================================================
bool KalvoProject::wirePluginSource (PluginNode& source, CompositionNode& target)
{
    // Shifts the port numbers of the extra output pairs: with MIDI out, port 1 is MIDI and pairs
    // start at 2; without it, pairs start at 1.
    const auto m = pluginNodeSendsMidiOut (&source) ? 1 : 0;

    if (m == 1)
    {
        for (const auto& c : source.outputConnections)
        {
            if (c.targetId == target.getId() && c.sourcePort == 1)
            {
                // The MIDI tap that carries the plug-in's MIDI is placed here once
                // node track plug-ins are part of the project.
                KALVO_LOG_INFO ("Wired MIDI out: %s -> %s", source.name.toRawUTF8(), target.name.toRawUTF8());
                return false;
            }
        }
    }

    auto mainSeen = false, pairSeen = false;

    for (const auto& c : source.outputConnections)
    {
        if (c.targetId != target.getId())
            continue;

        if (c.sourcePort == 0)
            mainSeen = true;
        else if (c.sourcePort >= 1 + m)
            pairSeen = true; // extra output pairs play on split tracks once splits exist
    }

    // A target fed by extra pairs alone must not draw the source's main track to it, so the
    // routing below is not reached.
    if (pairSeen && ! mainSeen)
        return false;

    auto* effect = asPluginNode (&target);

    // The tracks below matter for audio going into an effect. Any other target, or a MIDI effect
    // as source, returns true with no track touched.
    if (source.midiEffect || effect == nullptr || ! effect->effect)
        return true;

    {
        // A tick may be delivering notes to either node.
        const juce::ScopedLock sl (getGraphLock());

        // A node with a plug-in but no track takes the track its plug-in sits on, so that the
        // routing below can have both ends. A track already set is kept.
        for (auto* node : { &source, effect })
            if (node->getTrack() == nullptr && node->getPlugin() != nullptr)
                if (auto* owner = node->getPlugin()->getOwnerTrack())
                    node->setTrack (owner);
    }

    auto* sourceTrack = source.getTrack();
    auto* effectTrack = effect->getTrack();

    if (sourceTrack != nullptr && effectTrack != nullptr)
    {
        routeTrackTo (sourceTrack, effectTrack);

        // A mixer directly behind the effect makes the chain audible, so both tracks are unmuted.
        // If the effect reaches a mixer through further nodes, the mute states are not changed
        // here.
        for (const auto& c : effect->outputConnections)
        {
            if (dynamic_cast<MixerNode*> (findNode (c.targetId)) != nullptr)
            {
                sourceTrack->setMute (false);
                effectTrack->setMute (false);
                break;
            }
        }

        rebuildPlaybackGraph();
    }

    return true;
}

void KalvoProject::reparkInstrumentTrack (CompositionNode& feeder)
{
    auto* instrument = asPluginNode (&feeder);

    if (instrument == nullptr || instrument->effect || instrument->midiEffect || instrument->getTrack() == nullptr)
        return;

    // A remaining output into an effect keeps the present routing. With none left, the track goes
    // back to its ordinary output and is muted unless a path still leads to a mixer.
    for (const auto& c : instrument->outputConnections)
        if (auto* target = asPluginNode (findNode (c.targetId)))
            if (target->effect)
                return;

    applyTrackOutputRouting (instrument->getTrack());
    instrument->getTrack()->setMute (! hasPathToMixer (instrument));
}

void KalvoProject::silenceUnwiredNotes (CompositionNode& source, CompositionNode& target)
{
    // Notes that were sounding would otherwise never get their note-offs.
    if (! producesNotes (source))
        return;

    // Held over the whole walk, so that a delivery needing the same lock cannot slip a note in
    // between two resets.
    const juce::ScopedLock sl (getGraphLock());
    silenceNotesReachedFrom (target, 0);
}

bool KalvoProject::producesNotes (const CompositionNode& node)
{
    return dynamic_cast<const Pattern*> (&node) != nullptr || dynamic_cast<const Rhythm*> (&node) != nullptr
           || dynamic_cast<const Generator*> (&node) != nullptr || dynamic_cast<const Transformer*> (&node) != nullptr;
}

// A node is reset before the nodes behind it, so note-offs that a transformer releases reach the
// next node ahead of that node's own reset.
void KalvoProject::silenceNotesReachedFrom (CompositionNode& node, int depth)
{
    if (depth > maxSilenceDepth)
        return;

    auto* plugin = asPluginNode (&node);
    auto* transformer = dynamic_cast<Transformer*> (&node);

    if (plugin != nullptr)
        plugin->reset();
    else if (transformer != nullptr)
        transformer->reset(); // its held notes and pending note-offs go out first

    // Instruments and audio effects end the walk, as routed notes go no further than them. Ports
    // and lanes are ignored, so nodes the sounding notes had not reached can be reset too.
    const auto passesNotesOn = (plugin != nullptr && plugin->midiEffect) || transformer != nullptr
                               || node.getType() == NodeType::groupInput || node.getType() == NodeType::groupOutput;

    if (! passesNotesOn)
        return;

    for (const auto& c : node.outputConnections)
        if (auto* next = findNode (c.targetId))
            silenceNotesReachedFrom (*next, depth + 1);
}

//==============================================================================
bool KalvoProject::waitForLoadingPlugins (bool& forced)
{
    // True means wait: an external plug-in is still initialising and polls remain. False means go
    // on. forced is written just when the polls have run out, so the caller must set it to false
    // beforehand.
    for (auto& node : nodes)
    {
        auto* plugin = asPluginNode (node.get());
        auto* external = plugin != nullptr ? dynamic_cast<engine::ExternalPlugin*> (plugin->getPlugin()) : nullptr;

        if (external == nullptr)
            continue;

        if (external->isInitialisingAsync())
        {
            // The count goes back to 0 when this call starts the timer, not on later calls during
            // the same wait; otherwise maxRebuildPolls would never be reached.
            if (! isTimerRunning())
            {
                rebuildPollCount = 0;
                rebuildWait = RebuildWait::plugin;
                KALVO_LOG_INFO ("Plugin '%s' still loading async  -  polling for completion", plugin->name.toRawUTF8());
                startTimer (rebuildPollMs);
            }

            if (rebuildPollCount < maxRebuildPolls)
                return true;

            KALVO_LOG_WARN ("Plugin '%s' async init timed out after %d polls  -  forcing graph rebuild",
                            plugin->name.toRawUTF8(), rebuildPollCount);
            forced = true;
            return false;
        }

        plugin->refreshMidiCapabilities();

        // An instance that failed to load is logged but does not hold the rebuild back.
        if (external->getAudioPluginInstance() == nullptr)
            KALVO_LOG_WARN ("Plugin '%s' async init completed but instance is null", plugin->name.toRawUTF8());
    }

    return false;
}

// Brings mute, volume and output back in line with the connections, with separate rules for MIDI
// effects, audio effects and instruments.
void KalvoProject::prepareTracksForRebuild()
{
    for (auto& node : nodes)
    {
        auto* plugin = asPluginNode (node.get());

        if (plugin == nullptr)
            continue;

        auto* track = plugin->getTrack();

        if (plugin->midiEffect)
        {
            auto* holding = dynamic_cast<engine::AudioTrack*> (plugin->holdingTrack);

            // With a host instrument set and the holding track equal to the node's current track,
            // the track is left alone, volume included. In the other combinations a holding track
            // of this edit is unmuted and turned down to -100 dB.
            if (isEditTrack (holding) && (plugin->hostInstrumentNodeId.isNull() || holding != track))
            {
                // The holding track keeps running, silently.
                holding->setMute (false);

                if (auto* volume = holding->getVolumePlugin())
                    volume->setVolumeDb (holdingTrackVolumeDb);
            }

            continue;
        }

        if (track == nullptr)
            continue;

        if (plugin->effect)
        {
            const auto feedsMixer = std::any_of (
                plugin->outputConnections.begin(), plugin->outputConnections.end(),
                [this] (const Connection& c) { return dynamic_cast<MixerNode*> (findNode (c.targetId)) != nullptr; });

            // No input and no mixer directly behind the effect mutes it; an input together with a
            // path to a mixer unmutes it. Cases in between, such as an input without a path, keep
            // their mute state.
            if (plugin->inputConnections.empty() && ! feedsMixer && ! track->isMuted())
            {
                KALVO_LOG_WARN ("Effect '%s' track was unexpectedly unmuted with no connections  -  re-muting",
                                plugin->name.toRawUTF8());
                track->setMute (true);
            }
            else if (! plugin->inputConnections.empty() && hasPathToMixer (plugin))
            {
                track->setMute (false);
            }

            continue;
        }

        auto decidedByEffect = false;

        for (const auto& c : plugin->outputConnections)
        {
            auto* target = asPluginNode (findNode (c.targetId));

            // The first output into an effect's audio input settles the matter: wirePluginSource
            // points such a track at the effect's track, and ordinary routing must not be laid
            // over that. Sidechain and MIDI inputs do not count.
            if (target != nullptr && target->effect && isAudioEffectInput (*target, c.targetPort))
            {
                if (hasPathToMixer (plugin))
                    track->setMute (false);

                decidedByEffect = true;
                break;
            }
        }

        // Reached by instruments that feed no effect's audio input. A track whose output already
        // goes to a device is left as it is.
        if (! decidedByEffect && hasPathToMixer (plugin) && ! track->getOutput().outputsToDevice())
            applyTrackOutputRouting (track);
    }
}

void KalvoProject::logPluginDiagnostics() const
{
    for (auto& node : nodes)
    {
        auto* plugin = asPluginNode (node.get());

        if (plugin == nullptr)
            continue;

        auto* track = plugin->getTrack();
        auto* external = dynamic_cast<engine::ExternalPlugin*> (plugin->getPlugin());
        auto* instance = external != nullptr ? external->getAudioPluginInstance() : nullptr;

        KALVO_LOG_INFO (
            "  Plugin '%s': track=%s, hasInstance=%s, enabled=%s, isSynth=%s, muted=%s, output='%s'",
            plugin->name.toRawUTF8(), track != nullptr ? track->getName().toRawUTF8() : "null",
            yesNo (instance != nullptr), yesNo (plugin->getPlugin() != nullptr && plugin->getPlugin()->isEnabled()),
            yesNo (external != nullptr && external->isSynth()), yesNo (track != nullptr && track->isMuted()),
            track != nullptr ? track->getOutput().getDescriptiveOutputName().toRawUTF8() : "n/a");

        if (instance != nullptr)
            KALVO_LOG_INFO (
                "    Plugin instance: acceptsMidi=%s, producesMidi=%s, outCh=%d, sampleRate=%.0f, latency=%d",
                yesNo (instance->acceptsMidi()), yesNo (instance->producesMidi()),
                instance->getTotalNumOutputChannels(), instance->getSampleRate(), instance->getLatencySamples());
    }
}

void KalvoProject::applyPendingPluginGainPan()
{
    for (auto& node : nodes)
        if (auto* plugin = asPluginNode (node.get()))
            plugin->applyPendingGainPan();
}

void KalvoProject::showDueEditorWindows()
{
    const auto now = juce::Time::getMillisecondCounter();

    // A due request is erased whether or not its window could be shown, so a plug-in that has gone
    // is not looked for again.
    std::erase_if (pendingEditorWindows,
                   [this, now] (const PendingEditorWindow& w)
                   {
                       // The signed difference survives the wrap of the 32-bit counter. With now
                       // at 4294967196 and dueMs wrapped round to 100 it gives -200, so the
                       // request waits, where comparing the plain values would call it due.
                       if ((juce::int32) (now - w.dueMs) < 0)
                           return false;

                       // Only the very plug-in, and only while it is still on a track of this edit.
                       if (auto hosted = edit != nullptr ? edit->findPluginForID (w.pluginID) : nullptr;
                           hosted != nullptr && hosted.get() == w.plugin)
                           hosted->windowState.showWindowExplicitly();

                       return true;
                   });
}

void KalvoProject::setSongPluginInputQueue (const juce::Uuid& nodeId, std::shared_ptr<SongMidiInputQueue> queue)
{
    const juce::ScopedLock sl (getGraphLock());

    // The lambda reads the clock when it is called, not now, and captures this, so the project
    // must outlive the binding. If the id matches no plug-in node, nothing is bound.
    if (auto* plugin = asPluginNode (findNode (nodeId)))
        plugin->clearTrackBinding (std::move (queue), [this] { return clock.getPosition(); });
}

//==============================================================================
void KalvoProject::releasePluginNodeBindings()
{
    const juce::ScopedLock sl (getGraphLock());

    for (auto& node : nodes)
    {
        if (auto* plugin = asPluginNode (node.get()))
        {
            // The reset comes while plug-in and track are still bound. Afterwards the node lets go
            // of both, but nothing is deleted from the edit here.
            plugin->reset();
            plugin->setPlugin (nullptr);
            plugin->setTrack (nullptr);
            plugin->holdingTrack = nullptr;
        }
    }
}

void KalvoProject::removePluginNodeTracks (CompositionNode* node)
{
    auto* plugin = asPluginNode (node);

    if (plugin == nullptr)
        return;

    engine::AudioTrack* track = nullptr;
    auto* holding = dynamic_cast<engine::AudioTrack*> (plugin->holdingTrack);
    // Holds a reference past the unbinding below, so that the plug-in still exists when
    // deleteFromParent is called on it.
    engine::Plugin::Ptr hosted (plugin->getPlugin());

    {
        // Unbound under the lock first: a tick may be delivering notes into the track.
        const juce::ScopedLock sl (getGraphLock());
        plugin->reset();
        track = plugin->getTrack();

        // A node that was never given its track falls back on the one its plug-in sits on; without
        // this the track would not be found for deletion.
        if (track == nullptr && hosted != nullptr)
            track = hosted->getOwnerTrack();

        plugin->setTrack (nullptr);
        plugin->holdingTrack = nullptr;
    }

    // Tracks that play into the effect's track need another output before that track goes.
    if (plugin->effect && ! plugin->midiEffect)
        rerouteTracksFeeding (track);

    if (hosted != nullptr)
        hosted->deleteFromParent();

    deleteTrackIfUnused (track);

    // While a MIDI effect sits on its own holding track both pointers are equal, and a second call
    // would work on a track that may already be deleted.
    if (plugin->midiEffect && holding != track)
        deleteTrackIfUnused (holding);
}

//==============================================================================
CompositionNode* KalvoProject::loadPluginAsNode (const juce::String& name, const juce::String& format)
{
    // The five load functions differ in the request kind alone. The result is null on failure,
    // otherwise a node that belongs to the project.
    return createPluginNode ({ PluginRequest::Kind::instrument, name, format });
}

CompositionNode* KalvoProject::loadEffectAsNode (const juce::String& name, const juce::String& format)
{
    return createPluginNode ({ PluginRequest::Kind::effect, name, format });
}

CompositionNode* KalvoProject::loadMidiEffectAsNode (const juce::String& name, const juce::String& format)
{
    return createPluginNode ({ PluginRequest::Kind::midiEffect, name, format });
}

CompositionNode* KalvoProject::loadInternalPluginAsNode (const juce::String& type)
{
    return createPluginNode ({ PluginRequest::Kind::internalInstrument, type, {} });
}

CompositionNode* KalvoProject::loadInternalEffectAsNode (const juce::String& type)
{
    return createPluginNode ({ PluginRequest::Kind::internalEffect, type, {} });
}

// The order of the stages keeps failures from leaving anything behind: unknown names are refused
// before a track exists, a plug-in that cannot be made takes its track with it, and a node that
// addNode refuses takes both. Routing, muting and the graph rebuild follow once the node is in the
// project.
CompositionNode* KalvoProject::createPluginNode (const PluginRequest& request)
{
    using Kind = PluginRequest::Kind;

    // notFound and notCreated are printf formats that must hold exactly one %s; noTrack is printed
    // as plain text.
    struct Texts
    {
        const char* notFound;
        const char* noTrack;
        const char* notCreated;
    };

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

    // at throws for a kind without a row, so a new Kind needs an entry in the map above.
    const auto& text = texts.at (request.kind);
    const auto isInternal = request.kind == Kind::internalInstrument || request.kind == Kind::internalEffect;
    const auto isEffect = request.kind == Kind::effect || request.kind == Kind::internalEffect;

    if (edit == nullptr)
    {
        KALVO_LOG_ERROR ("No edit available");
        return nullptr;
    }

    // What to create.
    juce::PluginDescription description;
    juce::String pluginType (engine::ExternalPlugin::xmlTypeName), trackName = request.name;

    if (isInternal)
    {
        const auto* builtIn = request.kind == Kind::internalInstrument ? findBuiltIn (builtInInstruments, request.name)
                                                                       : findBuiltIn (builtInEffects, request.name);
        if (builtIn == nullptr)
        {
            KALVO_LOG_ERROR (text.notFound, request.name.toRawUTF8());
            return nullptr;
        }

        pluginType = builtIn->pluginType;
        trackName = builtIn->displayName;
        KALVO_LOG_INFO (request.kind == Kind::internalInstrument ? "Loading internal plugin: %s (%s)"
                                                                 : "Loading internal effect: %s (%s)",
                        trackName.toRawUTF8(), pluginType.toRawUTF8());
    }
    else
    {
        auto& manager = engine.getPluginManager();
        ensurePreferredVcvRackCandidate (manager, request.name);

        const auto kind = request.kind == Kind::instrument ? DescriptionKind::instrument
                          : request.kind == Kind::effect   ? DescriptionKind::effect
                                                           : DescriptionKind::midiEffect;

        // Searched before any track exists, so that a missing plug-in leaves none behind.
        if (! findPreferredDescription (manager.knownPluginList, request.name, request.format, kind, description))
        {
            KALVO_LOG_ERROR (text.notFound, request.name.toRawUTF8());
            return nullptr;
        }

        if (request.kind == Kind::midiEffect)
            trackName = request.name + " [MIDI FX]";
    }

    // Its track.
    edit->ensureNumberOfAudioTracks (edit->getNumAudioTracks() + 1);
    auto* track = edit->getAudioTracks().getLast();

    if (track == nullptr)
    {
        KALVO_LOG_ERROR ("%s", text.noTrack);
        return nullptr;
    }

    track->setName (trackName);

    if (request.kind == Kind::effect)
        KALVO_LOG_INFO ("Loading effect: %s onto track: %s", request.name.toRawUTF8(), track->getName().toRawUTF8());

    if (request.kind == Kind::midiEffect)
    {
        // The same state prepareTracksForRebuild sets again later: turned down instead of muted.
        track->setMute (false);

        if (auto* volume = track->getVolumePlugin())
            volume->setVolumeDb (holdingTrackVolumeDb);
    }

    if (request.kind == Kind::instrument)
    {
        auto& devices = engine.getDeviceManager();
        KALVO_LOG_INFO ("  DeviceManager: sampleRate=%.0f, blockSize=%d", devices.getSampleRate(),
                        devices.getBlockSize());
    }

    // For a built-in type the description is still default-constructed and pluginType selects what
    // is made. For a scanned plug-in the type is the general external one and the description
    // selects.
    auto plugin = edit->getPluginCache().createNewPlugin (pluginType, description);

    if (plugin == nullptr)
    {
        KALVO_LOG_ERROR (text.notCreated, (isInternal ? trackName : request.name).toRawUTF8());
        // A track without its plug-in would stay in the edit as an orphan.
        edit->deleteTrack (track);
        return nullptr;
    }

    // Effects go just ahead of volume and meter, instruments and MIDI effects to the very front,
    // so the track's volume still acts on what the new plug-in puts out.
    track->pluginList.insertPlugin (plugin, isEffect ? indexBeforeTrackDefaults (*track) : 0);

    auto* external = dynamic_cast<engine::ExternalPlugin*> (plugin.get());

    if (external != nullptr)
        plugin->setEnabled (true);

    // Factory presets and effect defaults of the built-in types are applied here
    // once the built-in instrument state is part of the project.

    auto node = std::make_unique<PluginNode>();
    node->effect = isEffect;
    node->midiEffect = request.kind == Kind::midiEffect;

    // A built-in instrument has its internalType filled in before setPlugin runs, a built-in
    // effect afterwards. Keep this order in mind if setPlugin is made to look at the type.
    if (request.kind == Kind::internalInstrument)
    {
        node->internalType = request.name;
        node->setPlugin (plugin);
    }
    else
    {
        node->setPlugin (plugin);

        if (request.kind == Kind::internalEffect)
            node->internalType = request.name;
    }

    node->setTrack (track);
    node->setName (isInternal ? trackName : request.name);
    node->posX = isEffect ? 650.0f : 500.0f;
    node->posY = 150.0f;

    if (node->midiEffect)
    {
        // At creation the holding track and the node's track are the same; other methods compare
        // the two later.
        node->holdingTrack = track;
        node->holdingTrackName = track->getName();
    }

    // Needs the node object, so it must come before the move into addNode, which leaves node
    // empty.
    tagTrackWithNode (*track, *node);

    auto* added = addNode (std::move (node));

    // Without a node in the project nothing would remove this plug-in and track later, so both are
    // taken out here.
    if (added == nullptr)
    {
        plugin->deleteFromParent();
        edit->deleteTrack (track);
        return nullptr;
    }

    clock.assignNodeToLane (added, 0);

    switch (request.kind)
    {
        case Kind::instrument:
            applyTrackOutputRouting (track);
            track->setMute (false);
            rebuildPlaybackGraph();
            break;

        case Kind::effect:
        case Kind::internalEffect:
            // An effect starts muted because nothing feeds it yet; wiring it or a later
            // prepareTracksForRebuild can unmute it.
            track->setMute (true);

            // The comparison keeps the track from being routed into itself. Without a master track
            // the output stays as it was created.
            if (auto* master = getMasterTrack(); master != nullptr && master != track)
                track->getOutput().setOutputToTrack (master);

            rebuildPlaybackGraph();
            break;

        case Kind::midiEffect: rebuildPlaybackGraph(); break;

        case Kind::internalInstrument: edit->getTransport().ensureContextAllocated (true); break;
    }

    // Editor windows are queued for external instruments and effects, not for MIDI effects or
    // built-in types. A VCV Rack loaded in a format other than VST3 gets none.
    if (external != nullptr && (request.kind == Kind::instrument || request.kind == Kind::effect))
    {
        // Hosted plug-in parameters become modulation targets here once the
        // modulation matrix is part of the project.

        if (! isVcvRackDescription (description) || description.pluginFormatName.equalsIgnoreCase ("VST3"))
        {
            // Shown from the idle tick, so that a project that goes first takes the request with it.
            pendingEditorWindows.push_back (
                { plugin->itemID, plugin.get(),
                  juce::Time::getMillisecondCounter() + (juce::uint32) editorWindowDelayMs });
        }
    }

    // Kept apart from the first switch so that mute, processing and output are logged as that
    // switch left them. For an instrument, hasInstance=no beside asyncInit=yes is normal: it is
    // still loading, and waitForLoadingPlugins polls for it.
    switch (request.kind)
    {
        case Kind::instrument:
            KALVO_LOG_INFO ("Plugin loaded as node: %s (format=%s)", request.name.toRawUTF8(),
                            description.pluginFormatName.toRawUTF8());
            KALVO_LOG_INFO ("  Track: '%s', muted=%s, processing=%s, output='%s'", track->getName().toRawUTF8(),
                            yesNo (track->isMuted()), yesNo (track->isProcessing()),
                            track->getOutput().getOutputName().toRawUTF8());

            if (external != nullptr)
                KALVO_LOG_INFO (
                    "  ExternalPlugin: isSynth=%s, enabled=%s, hasInstance=%s, asyncInit=%s, desc.isInstrument=%s",
                    yesNo (external->isSynth()), yesNo (external->isEnabled()),
                    yesNo (external->getAudioPluginInstance() != nullptr), yesNo (external->isInitialisingAsync()),
                    yesNo (description.isInstrument));
            break;

        case Kind::effect:
            KALVO_LOG_INFO ("Effect loaded as standalone node: %s on track '%s' (format=%s)", request.name.toRawUTF8(),
                            track->getName().toRawUTF8(), description.pluginFormatName.toRawUTF8());
            break;

        case Kind::midiEffect: KALVO_LOG_INFO ("MIDI effect loaded as node: %s", request.name.toRawUTF8()); break;

        case Kind::internalInstrument:
            KALVO_LOG_INFO ("Internal plugin loaded as node: %s", trackName.toRawUTF8());
            break;

        case Kind::internalEffect:
            KALVO_LOG_INFO ("Internal effect loaded as node: %s on track '%s'", trackName.toRawUTF8(),
                            track->getName().toRawUTF8());
            break;
    }

    return added;
}

} // namespace kalvo
