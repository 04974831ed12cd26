/*
 * Plays a song part on its track: scheduled MIDI and audio outside the live ranges, the track's
 * own input inside them. The message thread prepares a schedule, publishes it through pending and
 * frees old ones by comparing block counters and versions. Each audio block first drains queued
 * input, then captures it if asked, then picks its schedule and plays it in stretches that end
 * where something changes. sounding and sustained record what has been sent, so that a jump, a
 * switch or a stop can release it. Captured input goes back to the message thread through a fifo.
 */
#include "song/playback/SongPlaybackPlugin.h"

#include "base/MessageThread.h"
#include "composition/io/SongMidiInputQueue.h"
#include "song/playback/MidiControllerNumbers.h"
#include "song/playback/SongAudioSegmentRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kalvo::song
{

const juce::Identifier SongPlaybackPlugin::songRoleProperty ("songRole");
const juce::Identifier SongPlaybackPlugin::songPartProperty ("songPart");
const juce::Identifier SongPlaybackPlugin::songInputNodeProperty ("songInputNode");

namespace
{
using namespace MidiControllerNumbers;
constexpr int numChannels = 16;
// If the last block ended at beat 8, one starting at 8.00005 continues it, while one starting at
// 8.001 counts as a jump and is flushed and chased.
constexpr double jumpToleranceBeats = 0.0001;
constexpr double beatEpsilon = 1e-10;
constexpr double minCheckpointSpacingBeats = 16.0;
constexpr int maxCheckpoints = 4096;
}

/** The block's edit times and song beats; beats come from the graph's tempo map. */
struct SongPlaybackPlugin::BlockTimes
{
    // A tempo that is zero, negative or not finite becomes 120, because timeOf divides by it.
    explicit BlockTimes (const engine::PluginRenderContext& rc) noexcept
        : map (rc.tempoMap), bpm (rc.bpm > 0.0 && std::isfinite (rc.bpm) ? rc.bpm : 120.0),
          editStart (rc.editTime.getStart()), midiOffset (rc.midiBufferOffset), a (beatAt (editStart)),
          b (beatAt (rc.editTime.getEnd()))
    {
    }

    double beatAt (double seconds) const noexcept
    {
        return map != nullptr ? map->timeToBeats (seconds) : seconds * bpm / 60.0;
    }

    double timeOf (double beat) const noexcept { return map != nullptr ? map->beatsToTime (beat) : beat * 60.0 / bpm; }

    /** A beat of the block as a MIDI time stamp. */
    double offset (double beat) const noexcept { return std::max (0.0, timeOf (beat) - editStart) + midiOffset; }

    /** The beat an incoming message belongs to. */
    double beatOfStamp (double timeStamp) const noexcept
    {
        // A stamp earlier than the block counts as the block's start, so late input is judged by
        // the first beat of the block.
        return beatAt (std::max (0.0, timeStamp - midiOffset) + editStart);
    }

    // The order of these fields matters: a and b are computed through beatAt, which reads map and
    // bpm, and members are initialised in the order they are declared.
    const engine::TempoSequence::Map* map;
    double bpm, editStart, midiOffset;
    double a, b;
};

SongPlaybackPlugin::SongPlaybackPlugin (const engine::PluginCreationInfo& info) : engine::Plugin (info)
{
    state.setProperty (midiOutputCapacityProperty, maxBlockMessages, nullptr);
    // Sized on the message side, here and in initialise, so that the renderer finds its 2 x
    // scratchSamples ready during a block.
    scratch.setSize (2, SongAudioSegmentRenderer::scratchSamples);
    scratch.clear();
}

SongPlaybackPlugin::~SongPlaybackPlugin() = default;

void SongPlaybackPlugin::initialise (const engine::PluginInitialisationInfo&)
{
    for (auto& channel : sounding)
        channel.fill (0);

    sustained.fill (false);
    scratch.setSize (2, SongAudioSegmentRenderer::scratchSamples);
    scratch.clear();
    eventCursor = 0;
    // A negative end beat makes the next block count as a jump, so playback starts with a chase
    // instead of continuing from an old cursor.
    lastEndBeat = -1.0;
    wasLive = false;
    resetRequested.store (true, std::memory_order_release);
}

//==============================================================================
void SongPlaybackPlugin::prepare (SongPlaybackSchedule& s)
{
    if (! std::isfinite (s.endBeat) || s.endBeat < 0.0)
        s.endBeat = 0.0;

    const auto end = s.endBeat;
    // This has to come before the sort, since a beat that is not a number would break the ordering
    // the sort relies on.
    s.events.erase (std::remove_if (s.events.begin(), s.events.end(),
                                    [end] (const SongMidiEvent& e)
                                    { return ! std::isfinite (e.beat) || e.beat < 0.0 || e.beat > end; }),
                    s.events.end());
    // Stable, so that messages on the same beat keep their given order, such as a bank select
    // ahead of its program change.
    std::stable_sort (s.events.begin(), s.events.end(),
                      [] (const SongMidiEvent& x, const SongMidiEvent& y) { return x.beat < y.beat; });

    auto ranges = std::move (s.liveRanges);
    std::sort (ranges.begin(), ranges.end());
    s.liveRanges.clear();

    for (auto [start, stop] : ranges)
    {
        start = std::max (start, 0.0);
        stop = std::min (stop, end);

        if (! std::isfinite (start) || ! std::isfinite (stop) || ! (start < stop))
            continue;

        // Touching or overlapping ranges become one. [4, 8), [6, 10) and [10, 12) end up as [4,
        // 12), so playBlock sees no boundary, and makes no flush, at 8 or 10.
        if (! s.liveRanges.empty() && start <= s.liveRanges.back().second)
            s.liveRanges.back().second = std::max (s.liveRanges.back().second, stop);
        else
            s.liveRanges.emplace_back (start, stop);
    }

    s.checkpoints.clear();
    // A 40-beat song gets checkpoints at 0, 16 and 32. At 131072 beats the spacing grows to 131072
    // / 4096 = 32, which limits the memory and the preparation time of long songs.
    const auto spacing = std::max (end / maxCheckpoints, minCheckpointSpacingBeats);
    auto state = std::make_unique<SongMidiChaseState>();
    std::size_t applied = 0;

    for (int k = 0; k * spacing <= end; ++k)
    {
        const auto c = k * spacing;

        // Strictly before the checkpoint: with events at 0, 15 and 16, the one at beat 16 stores
        // index 2, so the event on the checkpoint itself is still to be played.
        while (applied < s.events.size() && s.events[applied].beat < c)
            state->apply (s.events[applied++].message);

        s.checkpoints.push_back ({ c, (std::uint64_t) applied, state->emitToList() });
    }
}

void SongPlaybackPlugin::setSchedule (std::unique_ptr<SongPlaybackSchedule> schedule, double switchBeat)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (schedule == nullptr)
        return;

    // All changes to the schedule happen before the store to pending, because the audio thread may
    // read it without a lock from then on.
    prepare (*schedule);
    // -1 lies before any block of the song, so the schedule is taken up at the next block instead
    // of at a chosen beat.
    schedule->switchBeat = std::isfinite (switchBeat) ? switchBeat : -1.0;
    schedule->version = ++versionCounter;
    auto* published = schedule.get();
    // The list takes ownership before the pointer is published; moving the unique_ptr leaves the
    // schedule at the same address.
    ownedSchedules.push_back ({ std::move (schedule), std::nullopt });
    pending.store (published, std::memory_order_seq_cst);
    // A block that begins from here on reads the new schedule; the older ones can
    // only be held by blocks begun until now.
    const auto started = blocksStarted.load (std::memory_order_seq_cst);

    // The mark is set only once, when a schedule is first replaced. Renewing it on later calls
    // would put off its release.
    for (auto& owned : ownedSchedules)
        if (owned.schedule.get() != published && ! owned.retiredAtBlock.has_value())
            owned.retiredAtBlock = started;

    releaseRetiredSchedules();
}

void SongPlaybackPlugin::releaseRetiredSchedules()
{
    KALVO_ASSERT_MESSAGE_THREAD;
    // The block count first: a finished block has published what it plays on.
    const auto ended = blocksEnded.load (std::memory_order_acquire);
    const auto inUse = versionInUse.load (std::memory_order_acquire);
    const auto* next = pending.load (std::memory_order_acquire);

    // Older than the one in use, or retired before every block still running began
    // and not the one the audio thread kept (also when no block ever ran: no device).
    const auto unused = [ended, inUse, next] (const OwnedSchedule& owned)
    {
        const auto& s = *owned.schedule;
        // Say version 3 is in use, 5 is pending and 4 was replaced when 100 blocks had started.
        // Version 2 can go at once, 4 once block 100 has ended, and 3 stays until a block reports
        // a newer version.
        return &s != next
               && (s.version < inUse
                   || (owned.retiredAtBlock.has_value() && ended >= *owned.retiredAtBlock && s.version != inUse));
    };

    ownedSchedules.erase (std::remove_if (ownedSchedules.begin(), ownedSchedules.end(), unused), ownedSchedules.end());
}

void SongPlaybackPlugin::requestReset()
{
    // Queued messages carry the generation they were written under, so advancing it makes
    // drainInputQueue discard what was played before the reset.
    if (auto* queue = inputQueueForAudio.load (std::memory_order_acquire))
        queue->advanceGeneration();

    resetRequested.store (true, std::memory_order_release);
}

std::shared_ptr<SongMidiInputQueue> SongPlaybackPlugin::getMidiInputQueue()
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (inputQueue == nullptr)
    {
        // Created on first use and kept from then on. The audio thread reads only the raw pointer,
        // which inputQueue keeps valid.
        inputQueue = std::make_shared<SongMidiInputQueue>();
        inputQueueForAudio.store (inputQueue.get(), std::memory_order_release);
    }

    return inputQueue;
}

void SongPlaybackPlugin::clearInputLoss()
{
    inputLost.store (false, std::memory_order_release);

    // A loss still noted in the queue is taken as well; otherwise the next block would find it and
    // raise inputLost again.
    if (auto* queue = inputQueueForAudio.load (std::memory_order_acquire))
        queue->takeLost();
}

//==============================================================================
void SongPlaybackPlugin::startCapture (double tempo)
{
    KALVO_ASSERT_MESSAGE_THREAD;
    // Capture stays off until enableCapture, so a take can be set up ahead of the moment it
    // begins.
    capturing.store (false, std::memory_order_release);
    captureTempo.store (std::isfinite (tempo) ? juce::jlimit (20.0, 999.0, tempo) : 120.0);

    if (captureCells == nullptr)
    {
        captureCells = std::make_unique<CaptureCell[]> ((size_t) captureFifo.getStorageSize());
        captureCellsForAudio.store (captureCells.get(), std::memory_order_release);
    }

    // Cells of an earlier take that the audio thread still writes are told apart by their epoch.
    captureEpoch.fetch_add (1, std::memory_order_acq_rel);
    captureFifo.finishedRead (captureFifo.prepareToRead (captureFifo.getNumReady()).total());
    captureOverflow.store (false, std::memory_order_release);
}

void SongPlaybackPlugin::enableCapture()
{
    KALVO_ASSERT_MESSAGE_THREAD;

    // Has no effect before the first startCapture, which creates the cells.
    if (captureCells != nullptr)
        capturing.store (true, std::memory_order_release);
}

void SongPlaybackPlugin::drainCapture (std::vector<SongMidiEvent>& out)
{
    KALVO_ASSERT_MESSAGE_THREAD;

    if (captureCells == nullptr)
        return;

    const auto epoch = captureEpoch.load (std::memory_order_acquire);
    // The ready cells may wrap round the end of the fifo's storage, hence two regions, read in
    // this order to keep the messages as they were captured.
    const auto regions = captureFifo.prepareToRead (captureFifo.getNumReady());

    const auto take = [&] (int start, int size)
    {
        for (int i = start; i < start + size; ++i)
        {
            const auto& cell = captureCells[(size_t) i];

            if (cell.epoch == epoch)
                out.push_back ({ cell.beat, juce::MidiMessage (cell.data, cell.size, 0.0) });
        }
    };

    take (regions.start1, regions.size1);
    take (regions.start2, regions.size2);
    // Comes after the copying, because it hands the cells back to the audio thread for writing.
    captureFifo.finishedRead (regions.total());
}

//==============================================================================
void SongPlaybackPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    const BlockTimes t (rc);
    // Queued input joins the track's MIDI first, so that the capture below records it too. The
    // capture in turn runs before playBlock, so scheduled messages are not recorded.
    drainInputQueue (rc, t);

    if (capturing.load (std::memory_order_acquire))
        captureBlock (rc);

    generatedCount = 0;
    const bool running = rc.isPlaying || rc.isRendering;
    // The exchange stands first so that it runs in every block; behind another condition that was
    // already true, the request would stay set and cause a second reset later.
    const bool reset = resetRequested.exchange (false, std::memory_order_acq_rel) || lastEndBeat < 0.0
                       || std::abs (t.a - lastEndBeat) > jumpToleranceBeats;

    // The block is counted before pending is read, while setSchedule stores pending before it
    // reads the count. Either this block sees the new schedule, or its number is covered by the
    // old one's retirement mark.
    const auto block = blocksStarted.fetch_add (1, std::memory_order_seq_cst) + 1;
    auto* next = pending.load (std::memory_order_seq_cst);
    bool switched = false;

    // While playing on, a block from 7.9 to 8.1 keeps the current schedule if switchBeat is 8, and
    // playBlock changes over inside it. When stopped, after a jump or with nothing to play yet,
    // the new one is taken at once.
    if (next != current && (! running || current == nullptr || reset || t.a >= next->switchBeat))
    {
        current = next;
        switched = true;
    }

    auto* midi = rc.bufferForMidiMessages;

    if (! isSongEnabled() || current == nullptr || ! current->valid || ! running || ! std::isfinite (t.a)
        || ! std::isfinite (t.b) || ! (t.a < t.b))
    {
        // Releases what the player left sounding but lets the track's own MIDI through, so the
        // instrument can be played while the song is stopped.
        if (midi != nullptr)
            flush (*midi, rc.midiBufferOffset);

        wasLive = false;
        lastEndBeat = -1.0;
    }
    else if (! isAudible())
    {
        if (midi != nullptr)
        {
            // Cleared before the flush, or the releases would be thrown away with the input.
            midi->clear();
            flush (*midi, rc.midiBufferOffset);
        }

        if (current->audioPart)
            silenceAudio (rc);

        wasLive = false;
        lastEndBeat = -1.0;
    }
    else
    {
        playBlock (rc, t, next, reset || switched);

        // add places the player's messages ahead of the incoming ones, so the list is not in time
        // order until now.
        if (midi != nullptr)
            midi->sortByTimestamp();

        lastEndBeat = t.b;
    }

    if (current != nullptr)
    {
        generationInUse.store (current->generation, std::memory_order_release);
        versionInUse.store (current->version, std::memory_order_release);
    }

    // Stored last: releaseRetiredSchedules takes an ended block as proof that its versionInUse is
    // already visible.
    blocksEnded.store (block, std::memory_order_release);
}

// Walks the block from a to b in stretches within which the schedule and the live state stay the
// same. With a live range [8, 12), a block from 7.9 to 8.1 plays scheduled events up to 8, flushes
// there and lets the input through for the rest. current may change on the way, at the switch
// beat.
void SongPlaybackPlugin::playBlock (const engine::PluginRenderContext& rc, const BlockTimes& t,
                                    SongPlaybackSchedule* next, bool changed) noexcept
{
    auto* midi = rc.bufferForMidiMessages;
    bool allNotesOffPending = false;
    const auto switchesLater = [this, next] { return next != nullptr && next != current; };

    if (midi != nullptr)
    {
        allNotesOffPending = midi->isAllNotesOff;

        // The flag is taken over by the player and returns as messages in the first live stretch,
        // if there is one. It is cleared before anything is added, so that add can still raise it
        // when the list is full.
        if (! current->audioOnly)
            midi->isAllNotesOff = false;

        // The track's own MIDI passes only where the schedule that plays then says live.
        midi->removeIf (
            [&] (const engine::MidiMessageArray::MidiMessageWithSource& m)
            {
                const auto beat = t.beatOfStamp (m.getTimeStamp());
                const auto* s = switchesLater() && beat >= next->switchBeat ? next : current;
                return ! (s->audioOnly || isLiveAt (*s, beat));
            });
    }

    for (double l = t.a; l < t.b - beatEpsilon;)
    {
        if (switchesLater() && l >= next->switchBeat - beatEpsilon)
        {
            current = next;
            changed = true;
        }

        const auto& s = *current;
        const bool live = isLiveAt (s, l) && l < s.endBeat;
        auto w = t.b;

        // Finds the nearest boundary after l, relying on the sorted, separate ranges from prepare.
        // With [4, 8) and [12, 16), l = 5 gives 8 and l = 9 gives 12.
        for (const auto& [start, end] : s.liveRanges)
        {
            if (start > l + beatEpsilon)
            {
                w = std::min (w, start);
                break;
            }

            if (end > l + beatEpsilon)
                w = std::min (w, end);
        }

        if (s.endBeat > l)
            w = std::min (w, s.endBeat);

        if (switchesLater() && next->switchBeat > l)
            w = std::min (w, next->switchBeat);

        // A boundary within beatEpsilon of l would give a stretch of almost no length, so the rest
        // of the block is taken as one.
        if (l + beatEpsilon >= w)
            w = t.b;

        if (midi != nullptr && ! s.audioOnly)
        {
            if (changed || live != wasLive)
            {
                flush (*midi, t.offset (l));

                // A chase is needed on leaving a live range too: the events inside it were not
                // played, but their controllers, program and held notes must apply from here. On
                // entering a live range or past the end only the cursor moves.
                if (! live && l < s.endBeat)
                    seekAndChase (*midi, s, l, t.offset (l));
                else
                    eventCursor = (std::size_t) (std::lower_bound (s.events.begin(), s.events.end(), l,
                                                                   [] (const SongMidiEvent& e, double beat)
                                                                   { return e.beat < beat; })
                                                 - s.events.begin());
            }

            if (live)
            {
                if (allNotesOffPending)
                {
                    for (int channel = 1; channel <= numChannels; ++channel)
                        add (*midi, juce::MidiMessage::controllerEvent (channel, allNotesOff, 0), t.offset (l));

                    allNotesOffPending = false;
                }

                // Live notes are flushed when the range ends.
                for (int i = generatedCount; i < midi->size(); ++i)
                {
                    // The scan begins behind the player's own messages, which add has already
                    // tracked. The half-open test assigns each input message to the stretch it
                    // falls in.
                    const auto beat = t.beatOfStamp ((*midi)[i].getTimeStamp());

                    if (beat >= l && beat < w)
                        track ((*midi)[i]);
                }
            }
            else
            {
                // An event just under beatEpsilon before w is left to the next stretch, where it
                // lies slightly before l; the 1e-8 of slack below still lets it play. Older ones
                // are passed over, and so is an event exactly on endBeat.
                while (eventCursor < s.events.size() && s.events[eventCursor].beat < w - beatEpsilon)
                {
                    const auto& e = s.events[eventCursor++];

                    if (e.beat >= l - 1e-8 && e.beat < s.endBeat)
                        add (*midi, e.message, t.offset (e.beat));
                }

                // Notes whose release lies at or beyond the end would otherwise hang. The flush is
                // stamped at endBeat, or at l when the stretch starts after it.
                if (l >= s.endBeat || w >= s.endBeat)
                    flush (*midi, t.offset (std::max (l, s.endBeat)));

                renderAudio (rc, t, l, w);
            }
        }
        else if (! live)
        {
            // Without a MIDI list, or with an audio-only schedule, just the segments are rendered.
            // Live stretches render none in either branch, which leaves the track's audio there as
            // it is.
            renderAudio (rc, t, l, w);
        }

        wasLive = live;
        changed = false;
        l = w;
    }
}

void SongPlaybackPlugin::renderAudio (const engine::PluginRenderContext& rc, const BlockTimes& t, double from,
                                      double to) noexcept
{
    SongAudioSegmentRenderer::Block block;
    block.buffer = rc.destBuffer;
    block.startSample = rc.bufferStartSample;
    block.numSamples = rc.bufferNumSamples;
    // The beats of the whole block go along with the narrower stretch, as from and to can be
    // placed among the samples only in relation to them.
    block.startBeat = t.a;
    block.endBeat = t.b;
    block.isRendering = rc.isRendering;
    bool lost = false;
    SongAudioSegmentRenderer::render (*current, block, from, to, scratch, lost);

    if (lost)
        inputLost.store (true, std::memory_order_release);
}

void SongPlaybackPlugin::silenceAudio (const engine::PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer != nullptr)
        rc.destBuffer->clear (rc.bufferStartSample, rc.bufferNumSamples);
}

//==============================================================================
void SongPlaybackPlugin::add (engine::MidiMessageArray& midi, const juce::MidiMessage& message,
                              double timeStamp) noexcept
{
    // A message that does not fit is not tracked, since it never went out. It may have been a note
    // off, so isAllNotesOff is raised in its place.
    if (midi.size() >= std::min (maxBlockMessages, midi.capacity()) || ! midi.addMidiMessage (message, timeStamp, 0))
    {
        inputLost.store (true, std::memory_order_release);
        midi.isAllNotesOff = true;
        return;
    }

    // The player's own messages stay in the order it made them, ahead of incoming ones.
    midi.moveLastTo (generatedCount++);
    track (message);
}

// Keeps the record that flush works from. A note on with velocity 0 counts as a release. All notes
// off empties the notes but leaves sustained set, so a later flush still lifts the pedal.
void SongPlaybackPlugin::track (const juce::MidiMessage& m) noexcept
{
    const auto channel = m.getChannel();

    if (channel < 1 || channel > numChannels)
        return;

    const auto ch = (size_t) (channel - 1);

    if (m.isNoteOn (false))
    {
        sounding[ch][(size_t) m.getNoteNumber()] = m.getVelocity();
    }
    else if (m.isNoteOff (true))
    {
        sounding[ch][(size_t) m.getNoteNumber()] = 0;
    }
    else if (m.isController())
    {
        const auto number = m.getControllerNumber();

        if (number == sustainPedal)
            sustained[ch] = m.getControllerValue() >= pedalDown;
        else if (number == allSoundOff || number == allNotesOff)
            sounding[ch].fill (0);
        else if (number == resetAllControllers)
            sustained[ch] = false;
    }
}

void SongPlaybackPlugin::flush (engine::MidiMessageArray& midi, double timeStamp) noexcept
{
    // Pedals go up before the note offs, so that the released notes end at once instead of ringing
    // on.
    for (int ch = 0; ch < numChannels; ++ch)
        if (sustained[(size_t) ch])
            add (midi, juce::MidiMessage::controllerEvent (ch + 1, sustainPedal, 0), timeStamp);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int note = 0; note < 128; ++note)
            if (sounding[(size_t) ch][(size_t) note] != 0)
                add (midi, juce::MidiMessage::noteOff (ch + 1, note, (juce::uint8) 0), timeStamp);

    // Each release that went out has already cleared its entry through track; this also clears
    // those that found no room, for which add raised isAllNotesOff.
    for (auto& channel : sounding)
        channel.fill (0);

    sustained.fill (false);
}

// Rebuilds the state at x from the last checkpoint at or before it. With checkpoints every 16
// beats, x = 40.5 starts from 32 and applies only the events from there to 40.5. The cursor is
// left on the first event still to be played, so playBlock can continue from it directly.
void SongPlaybackPlugin::seekAndChase (engine::MidiMessageArray& midi, const SongPlaybackSchedule& s, double x,
                                       double timeStamp) noexcept
{
    eventCursor = 0;
    chase.reset();

    const SongPlaybackSchedule::Checkpoint* from = nullptr;

    for (const auto& checkpoint : s.checkpoints)
    {
        if (checkpoint.beat > x)
            break;

        from = &checkpoint;
    }

    if (from != nullptr)
    {
        eventCursor = (std::size_t) from->eventIndex;

        // The messages restore the checkpoint's full state because emit puts the pedal before the
        // notes: a note on followed by its off then counts as held by the pedal again.
        for (const auto& m : from->chaseMessages)
            chase.apply (m);
    }

    while (eventCursor < s.events.size() && s.events[eventCursor].beat < x - 1e-9)
        chase.apply (s.events[eventCursor++].message);

    chase.emit ([&] (const juce::MidiMessage& m) { add (midi, m, timeStamp); });
}

bool SongPlaybackPlugin::isLiveAt (const SongPlaybackSchedule& s, double beat) noexcept
{
    // The end is not part of the range: for [4, 8), beat 4 is live and beat 8 is not.
    for (const auto& [start, end] : s.liveRanges)
        if (start <= beat && beat < end)
            return true;

    return false;
}

//==============================================================================
void SongPlaybackPlugin::drainInputQueue (const engine::PluginRenderContext& rc, const BlockTimes& t) noexcept
{
    auto* queue = inputQueueForAudio.load (std::memory_order_acquire);

    if (queue == nullptr)
        return;

    auto* midi = rc.bufferForMidiMessages;
    // When nothing can be delivered, as in an offline render, cells are still taken and released
    // below, so old input does not pile up and sound later.
    const bool deliver = midi != nullptr && ! rc.isRendering && std::isfinite (t.a) && std::isfinite (t.b) && t.a < t.b;
    const bool lost = queue->takeLost();
    const bool capture = capturing.load (std::memory_order_acquire);

    const auto markLoss = [this, capture, midi]
    {
        inputLost.store (true, std::memory_order_release);

        if (capture)
            captureOverflow.store (true, std::memory_order_release);

        if (midi != nullptr)
            midi->isAllNotesOff = true;
    };

    // After a loss a missing message may have been a note off, so the block's input is discarded,
    // along with the cells taken below, and each channel is silenced.
    if (lost)
    {
        markLoss();

        if (midi != nullptr)
        {
            midi->clear();
            midi->isAllNotesOff = true;

            for (int channel = 1; channel <= numChannels; ++channel)
            {
                midi->addMidiMessage (juce::MidiMessage::controllerEvent (channel, sustainPedal, 0),
                                      rc.midiBufferOffset, flushSourceID);
                midi->addMidiMessage (juce::MidiMessage::controllerEvent (channel, allSoundOff, 0), rc.midiBufferOffset,
                                      flushSourceID);
            }
        }
    }

    // The limit bounds the work of one block; cells beyond it wait for the next.
    for (int taken = 0; taken < maxQueueCellsPerBlock; ++taken)
    {
        const auto* cell = queue->take();

        if (cell == nullptr)
            break;

        if (queue->isEnabled() && cell->generation == queue->getGeneration() && deliver && ! lost)
        {
            // Meant for a later block: stays queued. Far beyond the block (stamped
            // before the transport looped back) it plays now rather than block the rest.
            if (cell->beat >= t.b && cell->beat < t.b + queueLookaheadBeats)
                break;

            // In a block from 8 to 8.1, a cell for 8.05 keeps its beat and a late one for 7.95
            // moves to 8.
            const auto at = cell->beat >= t.b ? t.a : std::max (cell->beat, t.a);

            if (midi->size() < std::min (maxBlockMessages, midi->capacity())
                && cell->size <= engine::MidiMessageArray::maxInlineBytes)
                midi->addMidiMessage (juce::MidiMessage (cell->data, cell->size, 0.0), t.offset (at),
                                      cell->flushMark != 0 ? flushSourceID : 0);
            else
                markLoss();
        }

        // Only now may the writer reuse the cell, whose bytes were read just above.
        queue->releaseTaken();
    }

    if (midi == nullptr)
        return;

    midi->sortByTimestamp();

    // The marker on flush messages is kept only for a chained player; otherwise they leave as
    // ordinary messages with source 0.
    if (! isChained())
        for (auto& m : *midi)
            if (m.mpeSourceID == flushSourceID)
                m.mpeSourceID = 0;
}

void SongPlaybackPlugin::captureBlock (const engine::PluginRenderContext& rc) noexcept
{
    auto* cells = captureCellsForAudio.load (std::memory_order_acquire);
    auto* midi = rc.bufferForMidiMessages;

    if (cells == nullptr || midi == nullptr)
        return;

    const auto epoch = captureEpoch.load (std::memory_order_acquire);
    const auto tempo = captureTempo.load();

    for (const auto& m : *midi)
    {
        const auto size = m.getRawDataSize();

        if (size > maxMessageBytes)
        {
            // An oversized message is skipped and the loop goes on, while a full fifo ends it, as
            // the messages after it would find no room either.
            captureOverflow.store (true, std::memory_order_release);
            continue;
        }

        const auto regions = captureFifo.prepareToWrite (1);

        if (regions.total() == 0)
        {
            captureOverflow.store (true, std::memory_order_release);
            break;
        }

        auto& cell = cells[(size_t) regions.first()];
        cell.epoch = epoch;
        // Beats follow the fixed tempo given to startCapture, not the tempo map. At 120, a message
        // 0.5 s into a block that starts at 3 s gets 3.5 x 120 / 60 = beat 7.
        cell.beat = (std::max (0.0, m.getTimeStamp() - rc.midiBufferOffset) + rc.editTime.getStart()) * tempo / 60.0;
        cell.size = size;
        std::memcpy (cell.data, m.getRawData(), (size_t) size);
        // Makes the cell visible to drainCapture, so it must follow the last write to it.
        captureFifo.finishedWrite (1);
    }
}

} // namespace kalvo::song
