/*
 * Plays a Waveform node through one audio track per lane, each holding a looping clip of the
 * node's file. wireUpWaveform creates the tracks muted and tags them with the node's id and lane
 * number; the other methods find them again by these tags. updateWaveformRouting then decides from
 * the output connections whether they sound and where they go. updateWaveformClips adjusts
 * existing clips in place, including after a tempo change through syncWaveformTempo. Clips and
 * tracks of older projects carry no tags and are recognised by name.
 */
#include "core/project/KalvoProject.h"

#include "base/Logger.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/sampling/Waveform.h"
#include "core/tracks/NodeTrackPlugins.h"
#include "engine/plugins/VolumeAndPanPlugin.h"

#include <cmath>

namespace kalvo
{

const juce::Identifier KalvoProject::waveLaneProperty ("kalvoWaveLane");

namespace
{
// Given to a clip once, at its first setup, so that it goes on repeating during playback.
constexpr int laneClipLoops = 1000;
constexpr float silentDb = -100.0f;
constexpr int stretchingMode = 4; // the engine's default stretcher

// The track volume for a lane: a disabled lane is silent. Written as a negated comparison so that
// NaN also counts as silent. A scale of 1 gives 0 dB, 0.5 about -6 dB, and 0.000001 would be -120
// and is held at -100.
float laneGainDb (const WaveLane& lane)
{
    if (! lane.enabled || ! (lane.gainScale > 0.0f))
        return silentDb;

    return juce::jmax (silentDb, 20.0f * std::log10 (lane.gainScale));
}

// For a node "Pad", output routing 1 names the tracks "Pad L1", "Pad L2" and so on. Otherwise lane
// 0 is "Pad" and the next is "~Pad L2".
juce::String laneTrackName (const Waveform& node, int lane)
{
    const auto& n = node.name;

    if (node.outputRouting == 1)
        return n + " L" + juce::String (lane + 1);

    return lane == 0 ? n : "~" + n + " L" + juce::String (lane + 1);
}

// False for NaN, infinity, zero and negative values, so the result can be divided by.
bool isFinitePositive (double v) { return std::isfinite (v) && v > 0.0; }

// Older projects kept a node's lanes as clips named "_wf:" + name + ":L" + lane on other tracks.
juce::String olderClipPrefix (const Waveform& node) { return "_wf:" + node.name + ":"; }

/** The lane (0 to 3) of an older project's clip of the node, or -1 for any other clip. */
int olderClipLane (const engine::WaveAudioClip& clip, const Waveform& node)
{
    const auto prefix = olderClipPrefix (node) + "L";
    const auto name = clip.getName();

    if (! name.startsWith (prefix))
        return -1;

    const auto rest = name.substring (prefix.length());

    // Exactly one digit from 0 to 3 is accepted: "_wf:Pad:L2" is lane 2, while "_wf:Pad:L12" gives
    // -1.
    if (rest.length() != 1 || ! rest.containsOnly ("0123"))
        return -1;

    return rest.getIntValue();
}

/** Older files name a node's lane tracks without its id: the node's name, "~" + name + " L<n>"
    or name + " L<n>". A track of such a name that holds a plug-in of its own, or a clip
    of another name, is not one. */
bool isOlderLaneTrackOf (const engine::AudioTrack& track, const Waveform& node)
{
    // A track with an id tag belongs to a node by that id, so its name is no longer evidence.
    if (track.state.hasProperty (KalvoProject::nodeIdProperty))
        return false;

    const auto name = track.getName();

    if (name != node.name && ! name.startsWith (node.name + " L") && ! name.startsWith ("~" + node.name))
        return false;

    for (auto* plugin : track.pluginList)
        if (! NodeTrackPlugins::isProjectTrackPlugin (*plugin))
            return false;

    for (auto* clip : track.getClips())
        if (clip->getName() != node.name)
            return false;

    return true;
}

// Unlike laneGainDb this ignores whether the lane is enabled, because updateWaveformClips mutes
// the older clip itself in that case.
float clipGainDb (const WaveLane& lane)
{
    return lane.gainScale > 0.0f ? juce::jmax (silentDb, 20.0f * std::log10 (lane.gainScale)) : silentDb;
}
} // namespace

// The loop's end in beats; the loop's start is not subtracted.
double KalvoProject::waveformLoopLengthBeats (const Waveform& node) { return node.getLoopEndBeats(); }

//==============================================================================
juce::Array<engine::AudioTrack*> KalvoProject::getWaveformTracks (const Waveform& node) const
{
    juce::Array<engine::AudioTrack*> result;

    if (edit == nullptr)
        return result;

    // By the node's id, not its name: two nodes of one name never share tracks.
    engine::AudioTrack* byLane[Waveform::numLanes] = {};

    for (auto* track : edit->getAudioTracks())
    {
        if (track->state[nodeIdProperty].toString() != node.idString || ! track->state.hasProperty (waveLaneProperty))
            continue;

        const int lane = track->state[waveLaneProperty];

        // The lane number comes from stored state and indexes a fixed array, hence the range
        // check. If two tracks claim one lane, the first is kept.
        if (lane >= 0 && lane < Waveform::numLanes && byLane[lane] == nullptr)
            byLane[lane] = track;
    }

    for (auto* track : byLane)
        if (track != nullptr)
            result.add (track);

    return result;
}

bool KalvoProject::hasWaveformTracks (const Waveform& node) const { return ! getWaveformTracks (node).isEmpty(); }

void KalvoProject::setWaveformTracksMuted (const Waveform& node, bool muted)
{
    for (auto* track : getWaveformTracks (node))
        track->setMute (muted);
}

// Deletes both the tagged lane tracks and untagged ones that isOlderLaneTrackOf recognises, so
// that rewiring an older project does not leave two sets of tracks playing.
void KalvoProject::removeWaveformTracks (const Waveform& node)
{
    if (edit == nullptr)
        return;

    const auto tracks = edit->getAudioTracks();

    for (int i = tracks.size(); --i >= 0;)
        if ((tracks[i]->state[nodeIdProperty].toString() == node.idString
             && tracks[i]->state.hasProperty (waveLaneProperty))
            || isOlderLaneTrackOf (*tracks[i], node))
            edit->deleteTrack (tracks[i]);
}

void KalvoProject::removeWaveformClipsFromTrack (const Waveform& node, engine::AudioTrack& track)
{
    const auto prefix = olderClipPrefix (node);
    // Iterates over a copy of the list, because removeClip changes the track's own list.
    const auto clips = track.getClips();

    for (auto* clip : clips)
        if (clip->getName().startsWith (prefix))
            track.removeClip (clip);
}

//==============================================================================
void KalvoProject::applyClipTimeStretch (engine::WaveAudioClip& clip, const Waveform& node, int laneIndex,
                                         bool firstSetup)
{
    const auto& lane = node.lanes[(size_t) juce::jlimit (0, Waveform::numLanes - 1, laneIndex)];
    const auto tempo = editTempo.load();
    double ratio = 0.0;

    if (isFinitePositive (node.length) && isFinitePositive (node.lengthInSeconds) && isFinitePositive (tempo))
    {
        // The file's tempo follows from its length in beats and seconds: 8 beats in 4 s is 120
        // bpm. With the edit at 150 the ratio is 1.25, which the lane's own speed then multiplies.
        const auto fileTempo = node.length / node.lengthInSeconds * 60.0;
        const auto r = tempo / fileTempo;
        ratio = isFinitePositive (r) ? r : 0.0;
    }

    const auto speed = (double) lane.speedRatio * ratio;

    // With an unknown tempo or length the ratio is 0, and the clip keeps the speed it has.
    if (isFinitePositive (speed))
        clip.setSpeedRatio (speed);

    clip.setTimeStretchMode (node.timeStretchMode == 1 ? stretchingMode : 0);
    clip.setIsReversed (lane.direction == 1);

    if (firstSetup)
        clip.setNumberOfLoops (laneClipLoops);

    // The length may not be known yet, so the file is looked at once more before the warning is
    // logged.
    if (clip.getSourceLength() <= 0.0)
    {
        engine.getAudioFileManager().checkFileForChanges (clip.getSourceFile());

        if (clip.getSourceLength() <= 0.0)
            KALVO_LOG_WARN (
                "applyClipTimeStretch: source length unknown for '%s' (source='%s' -> '%s' exists=%d) - "
                "loop range not applied",
                clip.getName().toRawUTF8(), clip.state[engine::WaveAudioClip::sourceProperty].toString().toRawUTF8(),
                clip.getSourceFile().getFullPathName().toRawUTF8(), clip.getSourceFile().existsAsFile() ? 1 : 0);
    }

    if (node.length > 0.0 && node.lengthInSeconds > 0.0 && speed > 0.0)
    {
        // Seconds of played time per beat. For 8 beats in 4 s at speed 1.25 it is 0.4, so a loop
        // from beat 0 to 8 runs from 0 to 3.2 s.
        const auto toSeconds = node.lengthInSeconds / node.length / speed;
        const auto start = node.getLoopStartBeats() * toSeconds;
        const auto end = node.getLoopEndBeats() * toSeconds;
        // An end before the start is raised to it, so the range never has a negative length.
        clip.setLoopRange ({ start, juce::jmax (start, end) });
    }
}

// Builds the lane tracks from scratch, replacing any the node had. The tracks stay muted until
// updateWaveformRouting finds a connection that should sound, so callers run that afterwards. A
// node without an existing file gets its clock lane but no tracks.
void KalvoProject::wireUpWaveform (Waveform* node)
{
    if (node == nullptr)
        return;

    clock.assignNodeToLane (node, 0);

    if (edit == nullptr)
        return;

    // Must precede the clip setup, which derives the file's tempo from the node's length.
    node->snapLengthToTempo (baseTempo.load());

    if (! node->audioFile.existsAsFile())
    {
        // A known duration shows that the node once had a sample, so its absence is counted; a
        // node still empty is not.
        if (node->lengthInSeconds > 0.0)
            countUnrestoredSample();

        return;
    }

    KALVO_LOG_INFO ("wireUpWaveform: name=%s file=%s length=%.2f lengthSec=%.2f fileSize=%lld", node->name.toRawUTF8(),
                    node->audioFile.getFullPathName().toRawUTF8(), node->length, node->lengthInSeconds,
                    (long long) node->audioFile.getSize());

    {
        // Holds back playback reallocation while tracks are deleted and inserted. It ends with
        // this block, before the single rebuild below.
        const engine::TransportControl::ReallocationInhibitor inhibitor (edit->getTransport());
        removeWaveformTracks (*node);

        for (int i = 0; i < Waveform::numLanes; ++i)
        {
            auto* track = edit->insertNewAudioTrack();

            if (track == nullptr)
                continue;

            track->setName (laneTrackName (*node, i));
            tagTrackWithNode (*track, *node);
            // Together with the node tag, this is what getWaveformTracks looks for. A track
            // missing either would not be muted just below, nor routed or updated later.
            track->state.setProperty (waveLaneProperty, i, nullptr);

            if (auto clip = track->insertWaveClip (node->name, node->audioFile, 0.0, node->lengthInSeconds, 0.0, false))
            {
                applyClipTimeStretch (*clip, *node, i, true);
                const auto playing = clip->getSourceFile();
                const auto loop = clip->getLoopRange();

                // The engine plays the clip's own file: it keeps no proxy of it.
                KALVO_LOG_INFO ("wireUpWaveform: DIAG track='%s' playbackFile='%s' exists=%d audioFile='%s' "
                                "audioExists=%d usesProxy=%d tsMode=%d speedRatio=%.4f loopStart=%.4f loopLen=%.4f",
                                track->getName().toRawUTF8(), playing.getFullPathName().toRawUTF8(),
                                playing.existsAsFile() ? 1 : 0, playing.getFullPathName().toRawUTF8(),
                                playing.existsAsFile() ? 1 : 0, 0, clip->getTimeStretchMode(), clip->getSpeedRatio(),
                                loop.getStart(), loop.getLength());
                KALVO_LOG_INFO ("wireUpWaveform: track='%s' speed=%.3f looping=%d srcLen=%.3f clipLen=%.3f muted=%d",
                                track->getName().toRawUTF8(), clip->getSpeedRatio(), clip->isLooping() ? 1 : 0,
                                clip->getSourceLength(), clip->getLength(), track->isMuted() ? 1 : 0);
            }

            if (auto* volume = track->getVolumePlugin())
                volume->setVolumeDb (laneGainDb (node->lanes[(size_t) i]));
        }

        setWaveformTracksMuted (*node, true);
    }

    rebuildPlaybackGraph();
}

void KalvoProject::updateWaveformClips (Waveform* node)
{
    if (node == nullptr || edit == nullptr)
        return;

    // Clip settings reach the players through their shared state, and a new stretch
    // mode asks for a new graph by itself, so no rebuild (and no gap in the sound) here.
    for (auto* track : getWaveformTracks (*node))
    {
        const int lane = track->state[waveLaneProperty];
        track->setName (laneTrackName (*node, lane));

        if (auto* volume = track->getVolumePlugin())
            volume->setVolumeDb (laneGainDb (node->lanes[(size_t) lane]));

        // wireUpWaveform puts one clip on a lane track, so the first is the one to adjust. Passing
        // false leaves its loop count alone.
        if (! track->getClips().isEmpty())
            applyClipTimeStretch (*track->getClips().getFirst(), *node, lane, false);
    }

    for (auto* track : edit->getAudioTracks())
    {
        for (auto* clip : track->getClips())
        {
            // A clip of an older project may share its track with others, so gain and mute are set
            // on the clip rather than on the track.
            if (const auto lane = olderClipLane (*clip, *node); lane >= 0)
            {
                applyClipTimeStretch (*clip, *node, lane, false);
                clip->setGainDB (clipGainDb (node->lanes[(size_t) lane]));
                clip->setMuted (! node->lanes[(size_t) lane].enabled);
            }
        }
    }
}

// syncEditTempo calls this after storing editTempo, which the clips' speed and loop range are
// computed from.
void KalvoProject::syncWaveformTempo()
{
    for (auto& n : nodes)
        if (auto* waveform = kindCast<Waveform> (n.get()))
            updateWaveformClips (waveform);
}

// Chooses between mixer, effect and silence from the node's output connections. A mixer connection
// wins over an effect; of several effects, the last one in the list is taken. Clips that older
// projects placed on plug-in tracks are removed first, whatever the outcome.
void KalvoProject::updateWaveformRouting (Waveform* node)
{
    if (node == nullptr || edit == nullptr)
        return;

    for (const auto& n : nodes)
        if (auto* plugin = n->asPluginNode())
            if (auto* pluginTrack = plugin->getTrack())
                removeWaveformClipsFromTrack (*node, *pluginTrack);

    const auto tracks = getWaveformTracks (*node);

    if (node->outputConnections.empty())
    {
        setWaveformTracksMuted (*node, true);

        for (auto* track : tracks)
            outputRouting.applyTrackOutputRouting (track);

        return;
    }

    bool toMixer = false;
    PluginNode* effect = nullptr;

    for (const auto& c : node->outputConnections)
    {
        auto* target = findNode (c.targetId);

        if (target == nullptr)
            continue;

        if (isKind<MixerNode> (target))
            toMixer = true;
        else if (auto* plugin = target->asPluginNode(); plugin != nullptr && plugin->isEffect() && c.targetPort == 0)
            effect = plugin;
    }

    if (toMixer)
    {
        setWaveformTracksMuted (*node, false);

        for (auto* track : tracks)
            outputRouting.applyTrackOutputRouting (track);

        KALVO_LOG_INFO ("Waveform routing: '%s' -> Mixer, unmuted", node->name.toRawUTF8());
    }
    else if (effect != nullptr)
    {
        setWaveformTracksMuted (*node, false);

        if (auto* effectTrack = effect->getTrack())
        {
            for (auto* track : tracks)
                routeTrackTo (track, effectTrack);

            effectTrack->setMute (false);
        }
    }
    else
    {
        // Connections exist, but none leads to a mixer or into an effect's audio input, so the
        // lanes stay silent.
        setWaveformTracksMuted (*node, true);
    }

    // Lane tracks made anew (a reload, a bounce) take the node's Mixer channels again.
    syncMixerChannelsOf (*node);
    rebuildPlaybackGraph();
}

} // namespace kalvo
