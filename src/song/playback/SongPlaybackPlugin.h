#pragma once

#include "base/SingleProducerFifo.h"
#include "engine/Plugin.h"
#include "song/performances/SongMidiEvent.h"
#include "song/playback/SongMidiChaseState.h"
#include "song/playback/SongPlaybackSchedule.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace kalvo
{
class SongMidiInputQueue;
}

namespace kalvo::song
{

/** Plays one song part on its track ("Song Performance"): the MIDI of its
    schedule at the song beats the edit's tempo gives each block, the track's
    own live MIDI only inside the schedule's live ranges, the schedule's audio
    segments, and the MIDI graph nodes queue for it while the song plays. A new
    schedule takes over at its switch beat, so edits land on a loop boundary;
    after a jump, a loop or a reset the block starts by silencing what sounds
    and sending the MIDI state in force at the new position (the chase). During
    a Record-to-Song take it also captures the MIDI that passes it.

    The song controller tags each player in its state ("songRole": "midi",
    "audio" or "input"; "songPart"; "songInputNode") and finds it again by
    those tags after the edit is reloaded; the player itself never reads them.

    Threads: message thread for setSchedule, releaseRetiredSchedules,
    requestReset, getMidiInputQueue, the flag setters and the capture calls;
    the audio thread for initialise's per-block state and applyToBuffer, which
    neither allocates nor locks (the track's MIDI is reserved through
    "midiOutputCapacity"). A schedule is published by one release store and
    freed on the message thread once the audio thread reports a newer one in use.
*/
class SongPlaybackPlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (SongPlaybackPlugin, engine::Plugin)
public:
    static constexpr const char* xmlTypeName = "kalvo_song_performance";
    /** The most messages one block's MIDI holds. */
    static constexpr int maxBlockMessages = 16384;
    static constexpr int maxMessageBytes = 1024;
    static constexpr int numCaptureCells = 4096;
    /** Queue cells taken per block at most. */
    static constexpr int maxQueueCellsPerBlock = 2048;
    /** Queued node MIDI stamped further than this past a block's end is stale
        (stamped before a loop wrapped) and plays at once instead of waiting. */
    static constexpr double queueLookaheadBeats = 1.0;
    /** Marks a message a node sent while it flushed (its reset), until the chain's last player. */
    static constexpr engine::MidiMessageArray::MPESourceID flushSourceID = 0xffffffffu;

    static const juce::Identifier songRoleProperty, songPartProperty, songInputNodeProperty;

    explicit SongPlaybackPlugin (const engine::PluginCreationInfo&);
    ~SongPlaybackPlugin() override;

    juce::String getName() const override { return "Song Performance"; }
    juce::String getPluginType() override { return xmlTypeName; }
    bool takesMidiInput() override { return true; }
    bool producesMidiOutput() override { return true; }

    void initialise (const engine::PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    //==============================================================================
    // Message thread
    /** Prepares the schedule (events sorted and in range, live ranges merged,
        checkpoints), stamps it and publishes it to take over at switchBeat
        (-1: at the next block); then frees schedules the audio thread is done
        with. A null schedule is ignored. */
    void setSchedule (std::unique_ptr<SongPlaybackSchedule> schedule, double switchBeat);
    /** Frees every schedule that is neither pending nor in use. */
    void releaseRetiredSchedules();
    /** Queued node MIDI is discarded and the next block resynchronises. */
    void requestReset();
    /** The queue graph nodes send into, made on first use. */
    std::shared_ptr<SongMidiInputQueue> getMidiInputQueue();

    /** Plays its schedule only while enabled (the song's mode). */
    void setSongEnabled (bool shouldPlay) noexcept { songEnabled.store (shouldPlay, std::memory_order_release); }
    bool isSongEnabled() const noexcept { return songEnabled.load (std::memory_order_acquire); }
    /** The part's mute and solo: an inaudible player silences its MIDI (and audio, for audio parts). */
    void setAudible (bool shouldBeAudible) noexcept { audible.store (shouldBeAudible, std::memory_order_release); }
    bool isAudible() const noexcept { return audible.load (std::memory_order_acquire); }
    /** Another song player follows this one on the track: flush marks pass on. */
    void setChained (bool isFollowed) noexcept { chained.store (isFollowed, std::memory_order_release); }
    bool isChained() const noexcept { return chained.load (std::memory_order_acquire); }

    /** A queued or produced message was dropped, or audio was not read in time. */
    bool hasInputLoss() const noexcept { return inputLost.load (std::memory_order_acquire); }
    void clearInputLoss();

    //==============================================================================
    // Capture of a Record-to-Song take (message thread)
    /** Empties the capture and sets the tempo that turns its times into beats
        (20..999, 120 when not a number); capturing stays off. */
    void startCapture (double tempo);
    void enableCapture();
    void stopCapture() noexcept { capturing.store (false, std::memory_order_release); }
    /** Appends every captured message, oldest first. */
    void drainCapture (std::vector<SongMidiEvent>& out);
    bool hasCaptureOverflow() const noexcept { return captureOverflow.load (std::memory_order_acquire); }

    //==============================================================================
    // What the audio thread last played (any thread)
    std::uint64_t getGenerationInUse() const noexcept { return generationInUse.load (std::memory_order_acquire); }
    std::uint64_t getVersionInUse() const noexcept { return versionInUse.load (std::memory_order_acquire); }
    /** Schedules the player still holds (message thread). */
    int getNumHeldSchedules() const noexcept { return (int) ownedSchedules.size(); }

private:
    struct CaptureCell
    {
        std::uint64_t epoch = 0;
        double beat = 0.0;
        int size = 0;
        juce::uint8 data[maxMessageBytes] {};
    };

    /** The block's times: song beats along the edit's tempo. */
    struct BlockTimes;

    static void prepare (SongPlaybackSchedule& schedule);

    // Audio thread
    void drainInputQueue (const engine::PluginRenderContext&, const BlockTimes&) noexcept;
    void captureBlock (const engine::PluginRenderContext&) noexcept;
    void playBlock (const engine::PluginRenderContext&, const BlockTimes&, SongPlaybackSchedule* next,
                    bool changed) noexcept;
    void renderAudio (const engine::PluginRenderContext&, const BlockTimes&, double from, double to) noexcept;
    void add (engine::MidiMessageArray& midi, const juce::MidiMessage& message, double timeStamp) noexcept;
    void track (const juce::MidiMessage& message) noexcept;
    void flush (engine::MidiMessageArray& midi, double timeStamp) noexcept;
    void seekAndChase (engine::MidiMessageArray& midi, const SongPlaybackSchedule& schedule, double beat,
                       double timeStamp) noexcept;
    static bool isLiveAt (const SongPlaybackSchedule& schedule, double beat) noexcept;
    void silenceAudio (const engine::PluginRenderContext&) noexcept;

    //==============================================================================
    std::shared_ptr<SongMidiInputQueue> inputQueue;
    std::atomic<SongMidiInputQueue*> inputQueueForAudio { nullptr };
    std::atomic<bool> chained { false };

    std::atomic<SongPlaybackSchedule*> pending { nullptr };
    std::atomic<std::uint64_t> generationInUse { 0 }, versionInUse { 0 };
    /** Numbers of the blocks the audio thread began (before it reads pending) and last finished. */
    std::atomic<std::uint64_t> blocksStarted { 0 }, blocksEnded { 0 };
    std::uint64_t versionCounter = 0;

    struct OwnedSchedule
    {
        std::unique_ptr<SongPlaybackSchedule> schedule;
        /** blocksStarted when it stopped being pending: only blocks up to that one can hold it. */
        std::optional<std::uint64_t> retiredAtBlock;
    };
    std::vector<OwnedSchedule> ownedSchedules;

    // Audio thread
    SongPlaybackSchedule* current = nullptr;
    double lastEndBeat = -1.0;
    std::size_t eventCursor = 0;
    int generatedCount = 0;
    std::array<std::array<juce::uint8, 128>, 16> sounding {};
    std::array<bool, 16> sustained {};
    bool wasLive = false;
    juce::AudioBuffer<float> scratch;
    SongMidiChaseState chase;

    std::atomic<bool> songEnabled { false };
    std::atomic<bool> resetRequested { true };
    std::atomic<bool> inputLost { false };
    std::atomic<bool> audible { true };

    // Capture: the audio thread writes cells, the message thread reads them.
    std::unique_ptr<CaptureCell[]> captureCells;
    std::atomic<CaptureCell*> captureCellsForAudio { nullptr };
    SingleProducerFifo captureFifo { numCaptureCells - 1 };
    std::atomic<std::uint64_t> captureEpoch { 0 };
    std::atomic<bool> capturing { false };
    std::atomic<bool> captureOverflow { false };
    std::atomic<double> captureTempo { 120.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongPlaybackPlugin)
};

} // namespace kalvo::song
