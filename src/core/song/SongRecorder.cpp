/*
 * Records a live performance as a take and turns it into song content. start() stops playback,
 * keeps the tempo, graph data and active scene of that moment, and sets up MIDI and audio capture
 * for the parts. While d.recording is set, scene changes, drained MIDI and mix control values
 * gather in the take members. commit() stops the captures and either puts the previous song mode
 * back or passes the result to buildSong(), which adds it behind the existing content. Positions
 * within a take count from its own start, and buildSong() adds takeStartBeat to place them in the
 * song.
 */
#include "core/song/SongRecorder.h"

#include "audio/AudioTakeWriter.h"
#include "core/project/KalvoProject.h"
#include "core/project/RecipeCapture.h"
#include "core/song/SongControllerImpl.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kalvo::song
{

namespace
{
constexpr double fallbackSampleRate = 48000.0;
// Smallest change of a normalised control value that earns a new point.
constexpr float minPointChange = 0.0001f;
constexpr juce::uint32 sectionColour = 0xff68b7d1;

const juce::Identifier recordedAudioProperty ("recordedAudio"), tempoProperty ("tempo");

AutomationPoint stepPoint (double beat, float value)
{
    AutomationPoint p;
    p.beat = beat;
    p.value = value;
    // A step holds its value until the next point, which fits sampled controls: no ramp is
    // invented between two samples.
    p.interpolation = AutomationInterpolation::step;
    return p;
}
}

SongRecorder::SongRecorder (SongController::Impl& impl) : d (impl) {}

SongRecorder::~SongRecorder()
{
    // The scene manager must not keep a pointer to a destroyed listener. The flag tells whether
    // start() got as far as registering.
    if (listening)
        d.project.getSceneManager().removeListener (this);
}

double SongRecorder::transportBeat() const
{
    auto* edit = d.project.getEdit();
    // Converts seconds to beats with the tempo kept at the start of the take: at 120, 3 seconds
    // are 120 * 3 / 60 = 6 beats.
    return edit != nullptr ? takeTempo * edit->getTransport().getPosition() / 60.0 : 0.0;
}

//==============================================================================
juce::String SongRecorder::start()
{
    if (d.recording)
        return "A song capture is already recording.";

    auto& project = d.project;
    auto& document = d.document;
    project.stop();

    if (auto* edit = project.getEdit())
        edit->getTransport().freePlaybackContext();

    // No build may touch the document while the take runs; late results are dropped by generation.
    d.cancelBuilds();
    d.updateDeadlineMs = 0.0;

    d.owner.refreshParameterBridge();

    // Endpoints need their parts before the loop over document.parts below, which sets up the
    // audio captures.
    for (const auto& choice : d.stateChoices)
        d.findOrAddPartForEndpoint (choice.endpointNodeId, choice.partName, choice.colour);

    takeStartBeat = document.clips.empty() ? 0.0 : document.getContentEndBeat();
    takeTempo = project.getTempo();
    takeMixLanes.clear();
    takeMixPointCount = 0;
    takeMixFull = false;

    // The recipes are captured at the commit from the graph as the take began; each
    // endpoint's from the first state choice that names it.
    takeData = captureTakeData (project);
    takeSources.clear();

    for (const auto& choice : d.stateChoices)
        takeSources.emplace (choice.endpointNodeId, choice.sourceNodeId);

    recordingQueues.clear();
    takeSceneChanges.clear();
    // This entry at beat 0 gives buildSong() a first section even if the scene never changes
    // during the take.
    takeSceneChanges.push_back ({ 0.0, project.getSceneManager().getActiveSceneIndex() });

    // From here on, a failure has to leave through abort(), which clears this flag and puts back
    // the song mode saved on the next line.
    d.recording = true;
    songModeBeforeTake = document.enabled;
    document.enabled = false;
    d.songModeActive.store (false, std::memory_order_release);
    d.recorders.clear();

    d.owner.refreshMidiInputRouting();

    // A loss from before the take is not the take's.
    for (auto& [id, player] : d.inputPlayers)
        player->clearInputLoss();

    for (auto& [id, player] : d.partPlayers)
    {
        player->setSongEnabled (false);
        player->startCapture (takeTempo);
        player->enableCapture();
    }

    if (d.partPlayers.empty())
        return abort ("Connect a musical source to an instrument before recording a song.");

    d.bridge->release();

    for (auto& [id, player] : d.partAudioPlayers)
        player->setSongEnabled (false);

    const auto folder = AudioTakeWriter::getDefaultFolder().getChildFile ("song-captures");

    if (folder.createDirectory().failed())
        return abort ("Could not create the song capture folder.");

    auto sampleRate = project.getEngine().getDeviceManager().getSampleRate();

    // Written as a negated comparison so that NaN takes the fallback as well as zero and negative
    // rates.
    if (! (sampleRate > 0.0))
        sampleRate = fallbackSampleRate;

    for (const auto& part : document.parts)
    {
        auto* node = project.findNode (part.endpointNodeId);
        auto* track = node != nullptr ? project.findTrackForNode (node) : nullptr;

        if (track == nullptr)
            continue;

        auto created = project.getEdit()->getPluginCache().createNewPlugin (SongAudioCapturePlugin::xmlTypeName, {});
        juce::ReferenceCountedObjectPtr<SongAudioCapturePlugin> capture (
            kindCast<SongAudioCapturePlugin> (created.get()));

        if (capture == nullptr)
            continue;

        // A fresh identifier as file name keeps captures of different parts and takes apart.
        const auto file = folder.getChildFile (juce::Uuid().toString() + ".wav");

        if (const auto error = capture->startCapture (file, sampleRate, 2, 0); error.isNotEmpty())
        {
            // One failed capture does not end the loop. Its message is kept and becomes part of
            // the abort text if the part turns out to be needed.
            d.statusMessage = error;
            continue;
        }

        auto& plugins = track->pluginList;
        int index = 0;

        // The capture goes directly behind the part's audio player, or behind its MIDI player if
        // there is none: a player at index 2 puts the capture at 3. A player missing from the list
        // has index -1, which leads to position 0.
        if (auto audio = d.partAudioPlayers.find (part.id); audio != d.partAudioPlayers.end())
            index = plugins.indexOf (audio->second.get()) + 1;
        else if (auto midi = d.partPlayers.find (part.id); midi != d.partPlayers.end())
            index = plugins.indexOf (midi->second.get()) + 1;

        plugins.insertPlugin (created, std::max (index, 0));
        capture->armCapture (0.0);
        capturePlugins[part.id] = capture;
    }

    // Every played part is captured as audio, or ends in a MIDI output and is captured as MIDI only.
    const bool everyPartCaptured =
        std::all_of (d.partPlayers.begin(), d.partPlayers.end(),
                     [this] (const auto& entry) {
                         return capturePlugins.count (entry.first) != 0 || d.midiOutputTracks.count (entry.first) != 0;
                     });

    if (! everyPartCaptured)
        return abort ("Could not prepare audio capture for every song part. " + d.statusMessage);

    // Registered only after the last abort() call, which is why abort() does not have to remove
    // the listener.
    project.getSceneManager().addListener (this);
    listening = true;
    project.playHostAligned (0.0);
    // The first sample gives the controls their opening value before anything moves.
    sampleMixControls();
    d.startTimerIfIdle();
    d.statusMessage = "Recording performance to Song";
    d.notifyChanged();
    return {};
}

juce::String SongRecorder::abort (const juce::String& message)
{
    d.recording = false;
    removeCaptures();

    for (auto& [id, player] : d.partPlayers)
        player->stopCapture();

    restoreMode();
    // Replacing the pointer leaves the old flag object as it is for anyone still holding it;
    // storing false into that one would change what they read.
    d.cancelFlag = std::make_shared<std::atomic<bool>> (false);
    d.publishPlaybackSchedules (false);
    d.statusMessage = message;
    d.notifyChanged();
    return message;
}

void SongRecorder::removeCaptures()
{
    for (auto& [id, capture] : capturePlugins)
    {
        capture->stopCapture();

        // A capture that has no owner track is already out of the plugin list, so there is nothing
        // to delete it from.
        if (capture->getOwnerTrack() != nullptr)
            capture->deleteFromParent();
    }

    capturePlugins.clear();
}

void SongRecorder::restoreMode()
{
    // The mode lives in two places, the document and the atomic flag, and both have to agree
    // again.
    d.document.enabled = songModeBeforeTake;
    d.songModeActive.store (songModeBeforeTake, std::memory_order_release);

    if (! songModeBeforeTake)
        d.detachLiveNodes();
}

void SongRecorder::release()
{
    if (listening)
        d.project.getSceneManager().removeListener (this);

    listening = false;
    removeCaptures();

    for (auto& [id, player] : d.partPlayers)
        player->stopCapture();

    // songModeBeforeTake belongs to the take in progress, so it is applied only while one is
    // recording.
    if (d.recording)
        restoreMode();
}

void SongRecorder::activeSceneChanged (int slot)
{
    if (d.recording)
        takeSceneChanges.push_back ({ transportBeat(), slot });
}

void SongRecorder::drainPlayers()
{
    if (! d.recording)
        return;

    // The queue is created on first access, so a part that played nothing still gets an entry.
    // commit() drains once more after the players have stopped.
    for (auto& [id, player] : d.partPlayers)
        player->drainCapture (recordingQueues[id]);
}

//==============================================================================
void SongRecorder::sampleMixControls()
{
    if (! d.recording || takeMixFull)
        return;

    const auto takeBeat = std::max (transportBeat(), 0.0);

    for (const auto& [address, value] : d.registry.snapshotValues (false))
    {
        const auto binding = d.registry.findBinding (address);

        if (d.registry.findSpec (address) == nullptr || binding == nullptr)
            continue;

        const auto v = binding->convertTo0to1 (value);
        auto& lane = takeMixLanes[address.toKey()];
        lane.address = address;

        // The comparison is with the last stored point, not the last sample, so slow drift still
        // registers: three steps of 0.00004 add up to 0.00012 and give a point.
        if (! lane.points.empty() && std::abs (v - lane.points.back().value) < minPointChange)
            continue;

        // The count covers the points of all lanes together. Once it passes the limit, sampling
        // ends for the take and commit() treats the take as failed.
        if (++takeMixPointCount > maxMixPoints)
        {
            takeMixFull = true;
            d.statusMessage = "Mix control capture is full. Stop recording; this take cannot be committed.";
            d.notifyChanged();
            return;
        }

        // A lane's first point sits at 0 even if the control turned up later, so the envelope has
        // a value from the start of the take.
        lane.points.push_back (stepPoint (lane.points.empty() ? 0.0 : takeBeat, v));
    }
}

//==============================================================================
juce::String SongRecorder::commit()
{
    // Without a running take this returns the same empty string as a successful commit.
    if (! d.recording)
        return {};

    auto& project = d.project;
    // The length and the last mix sample depend on the transport position, so both are taken
    // before the transport stops.
    const auto takeLength = std::max (transportBeat(), minLengthBeats);
    sampleMixControls();

    // The earlier value is put back on both ways out, so a caller that had already set the flag
    // finds it still set.
    const auto wasStopping = d.stoppingPlayback;
    d.stoppingPlayback = true;

    // Removed before stopping, so a scene change during the teardown below adds no entry to the
    // take.
    if (listening)
        project.getSceneManager().removeListener (this);

    listening = false;
    project.stop();

    if (auto* edit = project.getEdit())
        edit->getTransport().freePlaybackContext();

    // Failures are collected instead of returned at once, so that the remaining players and
    // captures are still stopped and removed. If several occur, the last one supplies the message.
    bool failed = takeMixFull;
    juce::String failure = failed ? juce::String ("The mix control capture exceeded its point limit.") : juce::String();

    for (auto& [id, player] : d.inputPlayers)
    {
        if (player->hasInputLoss())
        {
            failed = true;
            failure = "The live MIDI input exceeded its event capacity.";
        }
    }

    for (auto& [id, player] : d.partPlayers)
    {
        // Stopping comes first, so the drain picks up what arrived since the last periodic one.
        player->stopCapture();
        player->drainCapture (recordingQueues[id]);

        if (player->hasCaptureOverflow())
        {
            failed = true;
            failure = "The MIDI capture exceeded its event capacity.";
        }
    }

    std::map<juce::Uuid, std::shared_ptr<PerformanceRevision>> recordedAudio;

    for (auto& [id, capture] : capturePlugins)
    {
        if (const auto error = capture->stopCapture(); error.isNotEmpty())
        {
            failed = true;
            failure = error;
        }
        else
        {
            auto perf = std::make_shared<PerformanceRevision>();

            if (! perf->setAudio (capture->getCapturedFile(), capture->getCaptureSampleRate(),
                                  capture->getCapturedSampleCount()))
            {
                failed = true;
                failure = "Could not store the recorded audio asset.";
            }
            else
            {
                perf->controls.setProperty (recordedAudioProperty, true, nullptr);
                perf->controls.setProperty (tempoProperty, takeTempo, nullptr);
                recordedAudio[id] = perf;
            }
        }

        if (capture->getOwnerTrack() != nullptr)
            capture->deleteFromParent();
    }

    capturePlugins.clear();

    // Creates an empty queue for a part that has audio but no MIDI. buildSong() walks the queues
    // and would otherwise pass over that part's audio.
    for (const auto& [id, perf] : recordedAudio)
        recordingQueues[id];

    d.recording = false;
    d.cancelFlag = std::make_shared<std::atomic<bool>> (false);

    if (failed)
    {
        restoreMode();
        d.publishPlaybackSchedules (false);
        d.statusMessage = "The capture could not be completed. The previous song was preserved. " + failure;
        d.notifyChanged();
        d.stoppingPlayback = wasStopping;
        return d.statusMessage;
    }

    buildSong (takeLength, recordedAudio);
    d.statusMessage = "Captured audio, MIDI and mix controls. Mix automation remains editable.";

    if (d.owner.onUndoPointRequested)
        d.owner.onUndoPointRequested();

    d.stoppingPlayback = wasStopping;
    return {};
}

void SongRecorder::buildSong (double takeLength,
                              const std::map<juce::Uuid, std::shared_ptr<PerformanceRevision>>& recordedAudio)
{
    auto& project = d.project;
    auto& document = d.document;
    const auto bars = std::max (1, project.getBeatsPerBar());
    // The length is rounded up to whole bars; bars holds the beats per bar, at least 1 so that the
    // division is defined. A take of 13.2 beats with 4 per bar gives ceil (3.3) * 4 = 16.
    const auto songLength = std::ceil (takeLength / bars) * bars;

    // With no clips the take starts at 0, where leftover sections would lie under the new ones.
    // The exact comparison works because start() assigns a literal 0.0.
    if (takeStartBeat == 0.0 && document.clips.empty())
        document.sections.clear();

    std::vector<SongSection> newSections;
    const auto& scenes = project.getSceneManager();

    for (size_t i = 0; i < takeSceneChanges.size(); ++i)
    {
        const auto& change = takeSceneChanges[i];
        // A section runs to the next scene change, the last one to the rounded end. Changes at 0
        // and 6 in a 16 beat song give 0 to 6 and 6 to 16.
        const auto end = i + 1 < takeSceneChanges.size() ? takeSceneChanges[i + 1].beat : songLength;
        const auto length = end - change.beat;

        // Of two changes at the same beat, only the later one gets a section.
        if (length < minLengthBeats)
            continue;

        SongSection section;
        section.id = juce::Uuid();
        section.name = change.scene >= 0 ? scenes.getScene (change.scene).name : juce::String ("Performance");
        section.startBeat = takeStartBeat + change.beat;
        section.lengthBeats = length;
        section.colour = sectionColour;
        document.sections.push_back (section);
        newSections.push_back (section);
    }

    for (auto& [partId, events] : recordingQueues)
    {
        const auto* part = document.findPart (partId);

        if (part == nullptr)
            continue;

        std::shared_ptr<PerformanceRevision> perf;

        // Recorded audio and MIDI of a part share one revision; a part without audio gets a new
        // one that holds only events.
        if (auto audio = recordedAudio.find (partId); audio != recordedAudio.end())
            perf = audio->second;
        else
            perf = std::make_shared<PerformanceRevision>();

        perf->lengthBeats = songLength;
        std::array<std::array<bool, 128>, 16> sounding {};

        for (const auto& event : events)
        {
            perf->events.push_back ({ std::max (event.beat, 0.0), event.message });
            const auto& m = event.message;

            // A note-on with velocity 0 passes the outer test but is stored as not sounding, since
            // MIDI uses it as a note-off.
            if (m.isNoteOn (true) || m.isNoteOff (true))
                sounding[(size_t) (m.getChannel() - 1)][(size_t) m.getNoteNumber()] = m.isNoteOn (false);
        }

        // Notes still held at the end get a note-off at the real take length, not at the rounded
        // one, so they do not ring on to the bar line.
        for (int channel = 1; channel <= 16; ++channel)
            for (int note = 0; note < 128; ++note)
                if (sounding[(size_t) (channel - 1)][(size_t) note])
                    perf->events.push_back (
                        { takeLength, juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0) });

        // A stable sort keeps the captured order of events on the same beat, so a note-off
        // followed by a new note-on of the same pitch stays that way round.
        std::stable_sort (perf->events.begin(), perf->events.end(),
                          [] (const SongMidiEvent& a, const SongMidiEvent& b) { return a.beat < b.beat; });

        const PerformancePtr shared = perf;
        const auto source = takeSources.count (part->endpointNodeId) != 0 ? takeSources.at (part->endpointNodeId)
                                                                          : part->endpointNodeId;
        const auto graph = captureRecipeGraph (project, source, part->endpointNodeId, -1, {}, &takeData);

        // A part gets one clip per new section, all sharing the same performance and differing in
        // offset. With a take placed at 32, the section from beat 6 starts at 38 and reads from 38
        // - 32 = 6.
        for (const auto& section : newSections)
        {
            SongRecipe recipe;
            recipe.id = juce::Uuid();
            recipe.revision = 1;
            recipe.name = part->name + " / " + section.name;
            // Copies of a ValueTree share their data, so without a deep copy an edit to one
            // recipe's graph would show up in the others.
            recipe.graph = graph.createCopy();

            recipe.seed = 1;
            recipe.lengthBeats = songLength;

            SongClip clip;
            clip.id = juce::Uuid();
            clip.partId = partId;
            clip.sectionId = section.id;
            clip.recipeId = recipe.id;
            clip.name = recipe.name;
            clip.startBeat = section.startBeat;
            clip.lengthBeats = section.lengthBeats;
            clip.sourceOffsetBeats = section.startBeat - takeStartBeat;
            clip.loop = false;
            clip.lockedNotes = true;
            clip.status = SongClipStatus::ready;
            clip.performance = shared;
            document.recipes.push_back (std::move (recipe));
            document.clips.push_back (std::move (clip));
        }
    }

    // The captured beats were worked out with the take's tempo, so project and document both go
    // back to it even if the tempo changed meanwhile.
    project.setTempo (takeTempo);
    document.enabled = true;
    document.tempo = takeTempo;
    document.beatsPerBar = project.getBeatsPerBar();

    for (const auto& entry : takeMixLanes)
    {
        const auto& mix = entry.second;
        if (mix.points.empty())
            continue;

        // Every control, also one that never moved: the take's value must hold over the
        // take's range, or a later take that moves the control would set it there too.
        auto lane = std::find_if (document.automation.begin(), document.automation.end(),
                                  [&] (const SongAutomationLane& l) { return l.enabled && l.address == mix.address; });

        if (lane == document.automation.end())
        {
            SongAutomationLane added;
            added.id = juce::Uuid();
            added.address = mix.address;

            if (const auto* spec = d.registry.findSpec (mix.address))
                added.name = spec->group + " / " + spec->name;

            document.automation.push_back (std::move (added));
            // Adding a lane can move the vector's storage and invalidate the old iterator, so it
            // is fetched again.
            lane = std::prev (document.automation.end());
        }

        AutomationEnvelope envelope;
        envelope.id = juce::Uuid();
        envelope.startBeat = takeStartBeat;
        envelope.lengthBeats = songLength;
        envelope.points = mix.points;
        // The last value is repeated at the end, so the points span the full rounded length even
        // for a control with a single point at 0.
        envelope.points.push_back (stepPoint (songLength, mix.points.back().value));
        envelope.normalise();
        lane->envelopes.push_back (std::move (envelope));
    }

    // An end beat that is set only ever moves later, to take in the new material; 0 stays as it
    // is.
    if (document.endBeat > 0.0)
        document.endBeat = std::max (document.endBeat, takeStartBeat + songLength);

    // Read after the new clips and envelopes are in the document, so that the loop end can take
    // them into account.
    document.loopEndBeat = document.getContentEndBeat();
    d.owner.documentChanged (false);
}

} // namespace kalvo::song
