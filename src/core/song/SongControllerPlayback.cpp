/*
 * Starts and stops song playback and turns the document's clips into schedules for the player
 * plug-ins on the tracks. refreshMidiInputRouting places those plug-ins and ends in
 * publishPlaybackSchedules, which fills the part players through buildPartSchedules. startPlayback
 * either goes straight to beginPlayback or sets pendingStart, and the start then happens once
 * preparation is over. The player maps, keyed by part or node id, are shared by all of this, and
 * plug-ins carry their role in their state so that they can be found again. A publish that meets a
 * part without a player goes through routing once, guarded by the publishing flag.
 */
#include "core/song/SongControllerImpl.h"

#include "audio/samples/GranularPlugin.h"
#include "audio/samples/SlicerPlugin.h"
#include "composition/io/AudioInputNode.h"
#include "composition/io/MidiOutputNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "core/project/KalvoProject.h"
#include "song/playback/SongMidiChaseState.h"
#include "song/playback/SongMidiOutputPlugin.h"

#include <array>
#include <bitset>
#include <set>
#include <cmath>

namespace kalvo::song
{

namespace
{
// Keeps the pass loop in buildPartSchedules moving when a performance has length 0. A looped clip
// of 4 beats then takes 3840 passes instead of never ending.
constexpr double minLoopBeats = 1.0 / 960.0;
// Absorbs rounding in beat sums, so that an event on a pass boundary falls to the pass that starts
// there and not to the one that ends.
constexpr double eventTolerance = 1.0e-9;
constexpr int sustainController = 64;

const juce::Identifier tempoProperty ("tempo");

// The part id is in the key so that two parts playing the same file get a reader each, while the
// segments of one part share theirs.
juce::String audioReaderKey (const juce::Uuid& partId, const juce::File& file)
{
    return juce::String::toHexString (partId.getRawData(), 16, 0) + ":" + file.getFullPathName();
}

bool isAudioEndpoint (const CompositionNode* node)
{
    return isKind<SampleSourceNode> (node) || isKind<AudioInputNode> (node);
}

// A plug-in without the property counts as "midi", whatever its kind. Searches for a part player
// therefore cast to SongPlaybackPlugin first, while a test against "input" works on any plug-in.
juce::String roleOf (const engine::Plugin& plugin)
{
    return plugin.state.getProperty (SongPlaybackPlugin::songRoleProperty, "midi").toString();
}

/** Appends, at the pass start, the MIDI state the performance's events before it leave
    in force. A note the pass itself ends at its start is not struck again: it would
    sound for no time at all, or, sorted after its note-off, until the song ends. */
void appendChase (std::vector<SongMidiEvent>& out, const std::vector<SongMidiEvent>& events, double base,
                  double winStart)
{
    // One bit per note and channel for notes whose note-off falls on the pass start.
    std::array<std::bitset<128>, 16> endsAtStart;

    for (const auto& event : events)
    {
        const auto t = base + event.beat;

        // Relies on the events being in beat order, as does the event loop in buildPartSchedules.
        if (t > winStart + eventTolerance)
            break;

        // Passing true also counts a note-on with velocity 0 as a note-off. A note from beat 0 to
        // 4 in a clip with source offset 4 is caught here, because its end is the clip's first
        // moment.
        if (t >= winStart - eventTolerance && event.message.isNoteOff (true))
            endsAtStart[(size_t) (event.message.getChannel() - 1)].set ((size_t) event.message.getNoteNumber());
    }

    // The chase works in performance beats: with a base of 14 and a pass start of 16 it asks for
    // the state at beat 2.
    for (const auto& m : chaseSongEvents (events, winStart - base))
    {
        // Messages without a channel report 0, which would index before the array, so the channel
        // is tested first. Aftertouch of an ending note is dropped with the note.
        const bool ofEndingNote = (m.isNoteOnOrOff() || m.isAftertouch()) && m.getChannel() >= 1
                                  && endsAtStart[(size_t) (m.getChannel() - 1)].test ((size_t) m.getNoteNumber());

        if (! ofEndingNote)
            out.push_back ({ winStart, m });
    }
}
}

//==============================================================================
juce::String SongController::startPlayback (double beat)
{
    auto& d = *impl;

    if (! isSongModeEnabled())
        setSongModeEnabled (true);

    if (d.document.clips.empty())
    {
        d.pendingStart = false;
        d.statusMessage = "Add a state or scene to the song before playback.";
        d.notifyChanged();
        return d.statusMessage;
    }

    // Does at once what the timer would do on its next tick, so that the tempo is current before
    // the checks below.
    if (std::abs (d.document.tempo - getProjectTempo()) > 0.001)
    {
        d.document.tempo = getProjectTempo();
        d.document.beatsPerBar = getProjectBeatsPerBar();
        d.markEveryRecipeChanged();
        scheduleUpdate();
    }

    // A negative beat means "from the current position". NaN fails the comparison, so it needs the
    // second test.
    if (beat < 0.0 || ! std::isfinite (beat))
        beat = getCurrentBeat();

    d.pendingStartBeat = beat;

    // A start at or past the end goes back to the beginning: beat 32 of a 32-beat song becomes 0.
    if (d.songEndBeat() <= d.pendingStartBeat)
        d.pendingStartBeat = 0.0;

    // Problems are not returned here, because the scheduled pass may still solve them. The caller
    // gets an empty string, and updatePreparationStatus later starts playback or puts the reason
    // in the status message.
    if (d.checkPlayable().isNotEmpty() || isPreparing())
    {
        d.pendingStart = true;
        scheduleUpdate();
        d.statusMessage = "Preparing song before playback";
        d.notifyChanged();
        return {};
    }

    return d.beginPlayback (d.pendingStartBeat);
}

double SongController::Impl::songEndBeat() const { return document.getLengthBeats(); }

juce::String SongController::Impl::beginPlayback (double beat)
{
    if (! document.enabled)
    {
        pendingStart = false;
        return "Song playback is off.";
    }

    // Adds missing players and publishes the schedules, which checkPlayable depends on. It can
    // also set off new preparation, hence the test that follows.
    owner.refreshMidiInputRouting();

    if (owner.isPreparing())
    {
        pendingStart = true;
        statusMessage = "Preparing song before playback";
        return {};
    }

    const auto reason = checkPlayable();
    // Cleared before the reason is examined, so that a start that fails is not tried again by
    // itself.
    pendingStart = false;

    if (reason.isNotEmpty())
    {
        statusMessage = reason;
        notifyChanged();
        return reason;
    }

    for (auto& [id, player] : partPlayers)
        player->requestReset();

    for (auto& [key, recorder] : recorders)
        recorder.resetIfIdle();

    // The old value is put back afterwards, so a nested call does not clear the flag while an
    // outer one is still starting.
    const auto wasStarting = startingPlayback;
    startingPlayback = true;
    project.playHostAligned (std::max (beat, 0.0));
    startTimerIfIdle();
    statusMessage = "Playing song";
    startingPlayback = wasStarting;
    notifyChanged();
    return {};
}

// Returns the first obstacle, or an empty string when the song can play. Clips that would not be
// heard cannot block the start.
juce::String SongController::Impl::checkPlayable() const
{
    if (! document.enabled)
        return "Song playback is off.";

    if (bridge->isPreparing())
        return "Preparing song automation";

    if (const auto error = bridge->getLastError(); error.isNotEmpty())
        return error;

    if (document.clips.empty())
        return "Add a state or scene to the song before playback.";

    // As soon as one part is soloed, the parts without solo fall silent and their clips are
    // skipped below.
    const bool anySolo = std::any_of (document.parts.begin(), document.parts.end(), [] (auto& p) { return p.solo; });

    for (const auto& clip : document.clips)
    {
        const auto* part = document.findPart (clip.partId);

        // A clip with no part is not skipped, so that the next test can report it.
        if (clip.muted || (part != nullptr && (part->muted || (anySolo && ! part->solo))))
            continue;

        const auto label = clip.name.isNotEmpty() ? clip.name : juce::String ("This clip");

        if (part == nullptr || project.findNode (part->endpointNodeId) == nullptr)
            return label + " has no available output. Reconnect its part before playback.";

        if (partPlayers.count (part->id) == 0)
            return "Could not prepare playback for " + part->name + ". Reconnect its output and try again.";

        // Live clips need an output and a player, both checked above, but no performance.
        if (clip.live)
            continue;

        if (clip.status == SongClipStatus::captureRequired)
            return label + ": "
                   + (clip.diagnostic.isNotEmpty()
                          ? clip.diagnostic
                          : juce::String ("Use Record to Song or Freeze Audio before playback."));

        if (clip.status == SongClipStatus::updateFailed)
            return label + ": "
                   + (clip.diagnostic.isNotEmpty()
                          ? clip.diagnostic
                          : juce::String ("Preparation failed. Edit the clip or choose a new variation to retry."));

        // A clip that is still updating passes as long as it has its earlier performance.
        if (clip.performance == nullptr)
            return label + " has no prepared performance. Edit the clip or choose a new variation to retry.";
    }

    return {};
}

void SongController::stopPlayback()
{
    auto& d = *impl;

    // Stopping during a recording goes through commitRecording, and nothing below runs.
    if (d.recording)
    {
        commitRecording();
        return;
    }

    // Read before the transport stops, so the recorders end at the beat where playback was.
    const auto beat = getCurrentBeat();

    for (auto& [key, recorder] : d.recorders)
        recorder.stop (beat);

    const auto wasStopping = d.stoppingPlayback;
    d.stoppingPlayback = true;
    d.pendingStart = false;
    d.project.stop();
    d.stoppingPlayback = wasStopping;
    d.updateAutomationRecorders();
}

void SongController::setPlaybackPosition (double beat)
{
    // NaN also ends up as 0 here, because the comparison is false; std::max with beat first would
    // let it through.
    impl->project.resetToBeat (beat > 0.0 ? beat : 0.0);

    for (auto& [id, player] : impl->partPlayers)
        player->requestReset();
}

//==============================================================================
void SongController::Impl::publishPlaybackSchedules (bool routingOnly)
{
    if (! document.enabled)
        return;

    // The automation has to be ready before schedules are replaced. While it is preparing, or
    // after an error, the players keep the schedules they have.
    bridge->prepare (document);

    if (bridge->isPreparing())
    {
        statusMessage = "Preparing song automation";
        return;
    }

    if (const auto error = bridge->getLastError(); error.isNotEmpty())
    {
        statusMessage = error;
        return;
    }

    // Routing ends with its own full publish, so schedules are rebuilt through that nested call.
    if (routingOnly)
    {
        owner.refreshMidiInputRouting();
        return;
    }

    const bool missingPlayer = std::any_of (document.parts.begin(), document.parts.end(),
                                            [this] (auto& p) { return partPlayers.count (p.id) == 0; });

    // The nested publish inside the routing call sees the flag and carries on even if a part still
    // has no player, for example because its endpoint is gone. Without the flag the two methods
    // would call each other forever.
    if (missingPlayer && ! publishing)
    {
        publishing = true;
        owner.refreshMidiInputRouting();
        publishing = false;
        return;
    }

    // All schedules of one publish carry the same number.
    ++scheduleGeneration;

    std::set<juce::String> audioKeys;

    for (const auto& clip : document.clips)
        if (clip.performance != nullptr && clip.performance->audioFile != juce::File())
            audioKeys.insert (audioReaderKey (clip.partId, clip.performance->audioFile));

    // Drops readers whose part and file no longer occur in a clip; muted clips still count.
    // Segments share ownership, so a reader in use by a schedule outlives its cache entry.
    for (auto it = audioReaderCache.begin(); it != audioReaderCache.end();)
        it = audioKeys.count (it->first) != 0 ? std::next (it) : audioReaderCache.erase (it);

    applyPartAudibility();

    for (const auto& part : document.parts)
        if (auto it = partPlayers.find (part.id); it != partPlayers.end())
            buildPartSchedules (part, *it->second);

    // A failure here changes the status message alone; the schedules set above stay.
    if (const auto result = bridge->activate (document); result.failed())
        statusMessage = result.getErrorMessage();

    applyTransportLoop();
}

// Lays the part's clips out on the song's time line, pass by pass, as MIDI events, audio segments
// or live ranges, then hands the schedule over to the player. Looping is unrolled here.
void SongController::Impl::buildPartSchedules (const SongPart& part, SongPlaybackPlugin& player)
{
    auto schedule = std::make_unique<SongPlaybackSchedule>();
    schedule->generation = scheduleGeneration;
    schedule->endBeat = songEndBeat();
    schedule->valid = true;
    schedule->audioPart = isAudioEndpoint (project.findNode (part.endpointNodeId));
    // Stays at -1 when the transport is stopped or no prepared clip of this part lies under the
    // playhead.
    double switchBeat = -1.0;
    const bool playing = project.isPlaying();
    const auto current = playing ? owner.getCurrentBeat() : 0.0;
    // Velocity of each sounding note by channel, 0 for none; used to end notes that a pass cuts
    // off.
    std::array<std::array<juce::uint8, 128>, 16> held {};

    for (const auto& clip : document.clips)
    {
        if (clip.partId != part.id || clip.muted)
            continue;

        if (clip.live)
        {
            schedule->liveRanges.push_back ({ clip.startBeat, clip.getEndBeat() });
            continue;
        }

        if (clip.performance == nullptr)
            continue;

        const auto& performance = *clip.performance;
        const auto loopLength = std::max (performance.lengthBeats, minLoopBeats);

        if (playing && current >= clip.startBeat && current < clip.getEndBeat())
        {
            // Finds the next pass boundary after the playhead. For a clip at 16 with offset 2, a
            // loop of 4 and the playhead at 21: floor (7 / 4) + 1 = 2, and 2 * 4 + 16 - 2 = 22.
            auto next =
                (std::floor ((current - clip.startBeat + clip.sourceOffsetBeats) / loopLength) + 1.0) * loopLength
                + clip.startBeat - clip.sourceOffsetBeats;
            // Capped at the clip's end; where clips overlap, the latest boundary wins.
            switchBeat = std::max (switchBeat, std::min (next, clip.getEndBeat()));
        }

        // Rendered audio carries the tempo it was made at, written by onBuildFinished; a
        // performance without one uses the document's.
        const auto tempo = (double) performance.controls.getProperty (tempoProperty, document.tempo);
        const AudioReaderEntry* audio = nullptr;

        // Audio that cannot be read leaves the clip its MIDI (a rendered one has none).
        if (performance.audioFile != juce::File())
        {
            const auto key = audioReaderKey (part.id, performance.audioFile);
            auto entry = audioReaderCache.find (key);

            if (entry == audioReaderCache.end())
            {
                std::shared_ptr<engine::AudioFileCache::Reader> reader (
                    project.getEngine().getAudioFileManager().cache.createReader (performance.audioFile));

                // Files with more than two channels, or without a reader, stay out of the cache
                // and are tried again at the next publish. Braced values are evaluated left to
                // right, so the sample rate is read before the reader is moved.
                if (reader != nullptr && reader->getNumChannels() <= 2)
                    entry =
                        audioReaderCache
                            .insert ({ key, { reader->getSampleRate(), performance.numSamples, std::move (reader) } })
                            .first;
            }

            if (entry != audioReaderCache.end())
                audio = &entry->second;
        }

        const auto offset = clip.sourceOffsetBeats;
        // A looped clip begins at the last loop boundary at or before its offset: offset 10 with a
        // loop of 4 gives 8. An unlooped clip makes a single pass from 0.
        auto pos = clip.loop ? std::floor (offset / loopLength) * loopLength : 0.0;

        // For a clip at 16, 8 beats long, with offset 2 and a loop of 4, the bases are 14, 18 and
        // 22 and the windows 16 to 18, 18 to 22 and 22 to 24.
        while (pos - offset < clip.lengthBeats)
        {
            const auto base = clip.startBeat + pos - offset;
            const auto winStart = std::max (base, clip.startBeat);
            const auto winEnd = std::min ({ clip.getEndBeat(), base + loopLength, schedule->endBeat });

            if (winStart < winEnd && audio != nullptr)
            {
                schedule->audioPart = true;
                SongAudioSegment segment;
                segment.startBeat = winStart;
                segment.lengthBeats = winEnd - winStart;
                // Beats skipped at the front of the file, in seconds at the file's own tempo: 2
                // beats at 120 BPM are 1 second.
                segment.sourceOffsetSeconds = (winStart - base) * 60.0 / tempo;
                segment.sampleRate = audio->sampleRate;
                segment.tempo = tempo;
                segment.reader = audio->reader;
                segment.numSamples = audio->numSamples;
                schedule->audioSegments.push_back (std::move (segment));
            }
            else if (winStart < winEnd)
            {
                // Each pass ends its own notes, so none carry over into the next.
                for (auto& channel : held)
                    channel.fill (0);

                // The state in force at the pass start goes ahead of the pass's own events there.
                appendChase (schedule->events, performance.events, base, winStart);

                for (const auto& event : performance.events)
                {
                    const auto t = base + event.beat;

                    // Events on the pass end are left out; notes still held there get their
                    // note-off below.
                    if (t >= winEnd - eventTolerance)
                        break;

                    const auto& m = event.message;

                    // Also runs for events before the window, so a note taken over by the chase is
                    // known here and ended with the pass. A note-on with velocity 0 counts as a
                    // release.
                    if (m.isNoteOnOrOff())
                        held[(size_t) (m.getChannel() - 1)][(size_t) m.getNoteNumber()] =
                            m.isNoteOn() ? m.getVelocity() : (juce::uint8) 0;

                    if (t >= winStart - eventTolerance)
                        schedule->events.push_back ({ t, m });
                }

                for (int channel = 1; channel <= 16; ++channel)
                {
                    // Channels that use the sustain pedal anywhere in the performance get a
                    // pedal-up at the pass end, so that notes do not ring on through the next
                    // pass.
                    const bool pedal = std::any_of (performance.events.begin(), performance.events.end(),
                                                    [channel] (const SongMidiEvent& e) {
                                                        return e.message.isControllerOfType (sustainController)
                                                               && e.message.getChannel() == channel;
                                                    });

                    if (pedal)
                        schedule->events.push_back (
                            { winEnd, juce::MidiMessage::controllerEvent (channel, sustainController, 0) });
                }

                for (int channel = 0; channel < 16; ++channel)
                    for (int note = 0; note < 128; ++note)
                        if (held[(size_t) channel][(size_t) note] != 0)
                            schedule->events.push_back (
                                { winEnd, juce::MidiMessage::noteOff (channel + 1, note, (juce::uint8) 0) });
            }

            if (! clip.loop)
                break;

            pos += loopLength;
        }
    }

    // With a separate audio player on the track, the segments move to it and the MIDI player keeps
    // the events. Both get the same live ranges, end and switch beat, so that they change over
    // together.
    if (auto audio = partAudioPlayers.find (part.id); audio != partAudioPlayers.end())
    {
        auto audioSchedule = std::make_unique<SongPlaybackSchedule>();
        audioSchedule->generation = scheduleGeneration;
        audioSchedule->endBeat = schedule->endBeat;
        audioSchedule->audioPart = true;
        audioSchedule->audioOnly = true;
        audioSchedule->liveRanges = schedule->liveRanges;
        audioSchedule->audioSegments = std::move (schedule->audioSegments);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        schedule->audioSegments.clear();
        audio->second->setSchedule (std::move (audioSchedule), switchBeat);
        audio->second->setSongEnabled (document.enabled);
        schedule->audioPart = false;
    }

    player.setSchedule (std::move (schedule), switchBeat);
    player.setSongEnabled (document.enabled);
}

void SongController::Impl::applyTransportLoop()
{
    project.refreshRequestedTempo();
    project.refreshPlaybackEnd();

    if (! document.enabled)
        return;

    if (auto* edit = project.getEdit())
    {
        auto& transport = edit->getTransport();
        transport.setLooping (document.loopEnabled);
        // The maximum keeps the range from running backwards: start 8 with end 4 gives an empty
        // range at 8. Times come from the edit's tempo sequence, so the range depends on the tempo
        // map in force.
        transport.setLoopRange (
            { edit->tempoSequence.beatsToTime (document.loopStartBeat),
              edit->tempoSequence.beatsToTime (std::max (document.loopStartBeat, document.loopEndBeat)) });
    }
}

//==============================================================================
void SongController::Impl::detachLiveNodes()
{
    // Withdraws the queues and tracks that the project was given; the plug-ins themselves stay.
    // The null id stands for the project input, which this call covers, so the loop skips it.
    project.setSongMidiInputQueue (nullptr);

    for (const auto& [nodeId, player] : inputPlayers)
        if (! nodeId.isNull())
            project.setSongPluginInputQueue (nodeId, nullptr);

    for (const auto& part : document.parts)
        if (midiOutputTracks.count (part.id) != 0)
            project.setSongMidiOutputTrack (part.endpointNodeId, nullptr);
}

// Looks in the map, then by name among the edit's tracks, and creates a track last. Returns null
// if that fails. The edit must exist, which refreshMidiInputRouting checks.
engine::AudioTrack* SongController::Impl::findOrAddMidiOutputTrack (const SongPart& part)
{
    auto* edit = project.getEdit();

    if (auto it = midiOutputTracks.find (part.id); it != midiOutputTracks.end())
    {
        // The stored pointer may belong to a track that has left the edit, so it is checked
        // against the edit before being returned.
        if (project.isEditTrack (it->second))
            return it->second;

        midiOutputTracks.erase (it);
    }

    // The name holds the part id in hex, so a track already in the edit is found even when the map
    // has no entry for it.
    const auto name = juce::String (midiTrackPrefix) + juce::String::toHexString (part.id.getRawData(), 16, 0);
    engine::AudioTrack* track = nullptr;

    for (auto* candidate : edit->getAudioTracks())
        if (candidate->getName() == name)
            track = candidate;

    if (track == nullptr)
    {
        track = edit->insertNewAudioTrack();

        if (track == nullptr)
            return nullptr;

        track->setName (name);
        project.getOutputRouting().applyTrackOutputRouting (track);
    }

    midiOutputTracks[part.id] = track;
    return track;
}

void SongController::Impl::ensureMidiOutputPlugin (const SongPart& part, engine::AudioTrack& track,
                                                   MidiOutputNode& node)
{
    auto& plugins = track.pluginList;
    SongMidiOutputPlugin* output = nullptr;

    for (auto* plugin : plugins)
        if ((output = kindCast<SongMidiOutputPlugin> (plugin)) != nullptr)
            break;

    if (output == nullptr)
    {
        auto created = project.getEdit()->getPluginCache().createNewPlugin (SongMidiOutputPlugin::xmlTypeName, {});

        if ((output = kindCast<SongMidiOutputPlugin> (created.get())) != nullptr)
        {
            const auto player = partPlayers.find (part.id);
            // The output goes directly behind the part's player, which must therefore be placed
            // first. Without a player, -1 + 1 puts it at the front.
            const auto after = player != partPlayers.end() ? plugins.indexOf (player->second.get()) : -1;
            plugins.insertPlugin (created, after + 1);
        }
    }

    if (output != nullptr)
    {
        // Set on every call, so that the plug-in follows the node object currently in the project.
        output->setOutputNode (&node);
        midiOutputPlugins[part.id] = output;
    }

    project.setSongMidiOutputTrack (part.endpointNodeId, &track);
}

// Leaves exactly one registered input player for the node on the given track, or none when the
// track is null.
void SongController::Impl::ensureInputPlayer (const juce::Uuid& nodeId, engine::AudioTrack* track)
{
    const auto detach = [this, &nodeId]
    {
        if (nodeId.isNull())
            project.setSongMidiInputQueue (nullptr);
        else
            project.setSongPluginInputQueue (nodeId, nullptr);
    };

    if (auto it = inputPlayers.find (nodeId); it != inputPlayers.end() && it->second->getOwnerTrack() != track)
    {
        // The project holds the player's queue, so that link is cut before the player is removed.
        detach();

        if (it->second->getOwnerTrack() != nullptr)
            it->second->deleteFromParent();

        inputPlayers.erase (it);
    }

    if (track == nullptr)
        return;

    auto& plugins = track->pluginList;
    SongPlaybackPlugin* found = nullptr;

    // A player already on the track is adopted if both its role and its node id match, so one that
    // is missing from the map is not created twice.
    for (auto* plugin : plugins)
        if (auto* player = kindCast<SongPlaybackPlugin> (plugin);
            player != nullptr && roleOf (*player) == "input"
            && juce::Uuid (player->state.getProperty (SongPlaybackPlugin::songInputNodeProperty).toString()) == nodeId)
            found = player;

    if (found != nullptr)
    {
        const bool anyOther =
            std::any_of (plugins.begin(), plugins.end(), [] (auto* plugin) { return roleOf (*plugin) != "input"; });

        // Input players belong ahead of everything else on the track. One that stands elsewhere is
        // moved to the front, unless the track has nothing but input players.
        if (anyOther && plugins.indexOf (found) != 0)
        {
            // Keeps the plug-in alive while it is in no list.
            engine::Plugin::Ptr keep (found);
            found->deleteFromParent();
            plugins.insertPlugin (keep, 0);
        }
    }
    else
    {
        auto created = project.getEdit()->getPluginCache().createNewPlugin (SongPlaybackPlugin::xmlTypeName, {});
        found = kindCast<SongPlaybackPlugin> (created.get());

        if (found == nullptr)
        {
            statusMessage = "Could not prepare Song MIDI input";
            return;
        }

        found->state.setProperty (SongPlaybackPlugin::songRoleProperty, "input", nullptr);
        found->state.setProperty (SongPlaybackPlugin::songInputNodeProperty, nodeId.toString(), nullptr);
        plugins.insertPlugin (created, 0);
    }

    // An input player passes on incoming MIDI and plays no song schedule.
    found->setSongEnabled (false);
    inputPlayers[nodeId] = found;

    if (nodeId.isNull())
        project.setSongMidiInputQueue (found->getMidiInputQueue());
    else
        project.setSongPluginInputQueue (nodeId, found->getMidiInputQueue());
}

// Links the input players at the front of each track: with three of them the first two are marked
// chained and the last is not.
void SongController::Impl::chainInputPlayers()
{
    std::set<engine::AudioTrack*> tracks;

    for (const auto& [nodeId, player] : inputPlayers)
        if (auto* track = player->getOwnerTrack())
            tracks.insert (track);

    for (auto* track : tracks)
    {
        SongPlaybackPlugin* last = nullptr;

        for (auto* plugin : track->pluginList)
        {
            auto* player = kindCast<SongPlaybackPlugin> (plugin);

            // Ends at the first plug-in of another kind or role, since just the unbroken run at
            // the front forms the chain.
            if (player == nullptr || roleOf (*player) != "input")
                break;

            player->setChained (true);
            last = player;
        }

        if (last != nullptr)
            last->setChained (false);
    }
}

// Keeps, adopts or creates the part's player for one role. The index matters for a new plug-in
// alone; one already on the track stays where it is.
void SongController::Impl::ensurePartPlayer (const SongPart& part, engine::AudioTrack& track,
                                             std::map<juce::Uuid, PlayerPtr>& map, const juce::String& role, int index)
{
    if (auto it = map.find (part.id); it != map.end())
    {
        // A player on the right track needs nothing more. One left on another track is removed
        // first, or the part would be played in two places.
        if (it->second->getOwnerTrack() == &track)
            return;

        it->second->deleteFromParent();
        map.erase (it);
    }

    for (auto* plugin : track.pluginList)
    {
        // Adoption goes by role, which keeps the "midi", "audio" and "input" players on one track
        // apart.
        if (auto* player = kindCast<SongPlaybackPlugin> (plugin); player != nullptr && roleOf (*player) == role)
        {
            map[part.id] = player;
            return;
        }
    }

    auto created = project.getEdit()->getPluginCache().createNewPlugin (SongPlaybackPlugin::xmlTypeName, {});
    auto* player = kindCast<SongPlaybackPlugin> (created.get());

    if (player == nullptr)
    {
        statusMessage = "Could not prepare playback for " + part.name;
        return;
    }

    // Written before the plug-in joins the track, so that roleOf never reads the default for it
    // there.
    player->state.setProperty (SongPlaybackPlugin::songRoleProperty, role, nullptr);
    player->state.setProperty (SongPlaybackPlugin::songPartProperty, part.id.toString(), nullptr);
    track.pluginList.insertPlugin (created, index);
    map[part.id] = player;
}

// Brings the plug-ins on the tracks in line with the project's nodes and the song's parts: input
// players first, then part players, then a full publish. Runs again on each start and leaves
// plug-ins that already fit in place.
void SongController::refreshMidiInputRouting()
{
    auto& d = *impl;

    if (! (d.document.enabled || d.recording) || d.project.getEdit() == nullptr)
        return;

    std::set<juce::Uuid> seen;

    for (const auto& node : d.project.getNodes())
    {
        if (auto* pluginNode = node->asPluginNode(); pluginNode != nullptr && pluginNode->getTrack() != nullptr)
        {
            seen.insert (node->getId());
            d.ensureInputPlayer (node->getId(), pluginNode->getTrack());
        }
    }

    // The project input has no node of its own. Without this entry the clean-up below would remove
    // its player.
    seen.insert (juce::Uuid::null());
    d.ensureInputPlayer (juce::Uuid::null(), d.project.getFirstAudioTrack());

    for (auto it = d.inputPlayers.begin(); it != d.inputPlayers.end();)
    {
        if (seen.count (it->first) != 0)
        {
            ++it;
            continue;
        }

        // Cut off before the player is deleted, as in ensureInputPlayer.
        d.project.setSongPluginInputQueue (it->first, nullptr);

        if (it->second->getOwnerTrack() != nullptr)
            it->second->deleteFromParent();

        it = d.inputPlayers.erase (it);
    }

    // Runs once all input players are in place, because the marks depend on their final order.
    d.chainInputPlayers();

    for (const auto& part : d.document.parts)
    {
        auto* node = d.project.findNode (part.endpointNodeId);

        if (node == nullptr)
            continue;

        auto* midiOutput = kindCast<MidiOutputNode> (node);
        auto* track = midiOutput != nullptr ? d.findOrAddMidiOutputTrack (part) : d.project.findTrackForNode (node);

        if (track == nullptr)
            continue;

        if (midiOutput != nullptr)
            track->setMute (false);

        auto& plugins = track->pluginList;

        if (auto* pluginNode = kindCast<PluginNode> (node))
        {
            // Inserting at the instrument's own index puts the player directly in front of it; an
            // instrument not in the list gives -1, raised to 0.
            const auto instrumentIndex = std::max (0, plugins.indexOf (pluginNode->getPlugin()));
            d.ensurePartPlayer (part, *track, d.partPlayers, "midi", instrumentIndex);
            // The index is looked up again because the insert above may have moved the instrument.
            // From index 1, the MIDI player takes 1, the instrument moves to 2 and the audio
            // player goes to 3.
            d.ensurePartPlayer (part, *track, d.partAudioPlayers, "audio",
                                std::max (0, plugins.indexOf (pluginNode->getPlugin())) + 1);
        }
        else
        {
            // The player goes right behind the first granular or slicer plug-in, or to the front
            // if there is none.
            int index = 0;

            for (int i = 0; i < plugins.size(); ++i)
            {
                if (isKind<GranularPlugin> (plugins[i]) || isKind<SlicerPlugin> (plugins[i]))
                {
                    index = i + 1;
                    break;
                }
            }

            d.ensurePartPlayer (part, *track, d.partPlayers, "midi", index);

            // Follows the player, whose position decides where the output plug-in goes.
            if (midiOutput != nullptr)
                d.ensureMidiOutputPlugin (part, *track, *midiOutput);
        }
    }

    // Comes last, so that the players exist when the schedules are built.
    d.publishPlaybackSchedules (false);
}

} // namespace kalvo::song
