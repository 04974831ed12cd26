#pragma once

#include "song/automation/ParameterAddress.h"
#include "song/document/SongDocument.h"
#include "song/parameters/SongParameterRegistry.h"

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{
class CompositionNode;
class KalvoProject;
}

namespace kalvo::song
{

/** One state of the live graph that can be placed into the song: a note
    source (or the endpoint itself) in one of its states, feeding an endpoint. */
struct SongStateChoice
{
    juce::Uuid sourceNodeId = juce::Uuid::null();
    juce::Uuid endpointNodeId = juce::Uuid::null();
    int stateIndex = 0;
    /** Names the part the clip lands on. */
    juce::String partName;
    /** Names the recipe and the clip. */
    juce::String label;
    juce::uint32 colour = 0xff6bbab0;
};

/** The project's owner of the song: it switches the project between live mode
    (the node graph plays) and song mode (the song's clips play), turns edits of
    the document into builds that run in the background 100 ms after the last
    edit, plays the song through song players on the parts' tracks and reports
    what it does through one status text.

    The project creates one controller and keeps it for its life; loading or
    clearing a project replaces the document, never the controller. The
    document itself is the project's SongDocumentStore's.

    Threads: the message thread for everything except isSongModeEnabled, which
    any thread may read.
*/
class SongController
{
public:
    explicit SongController (KalvoProject&);
    ~SongController();

    /** The tracks on which song parts play MIDI out start with this name. */
    static constexpr const char* midiTrackPrefix = "~Song MIDI ";

    /** After every change of the document or of what the controller shows. */
    std::function<void()> onDocumentChanged;
    /** A change is complete enough to be an undo step. */
    std::function<void()> onUndoPointRequested;
    /** A song automation lane was found or made for a control. */
    std::function<void (const juce::Uuid&)> onFocusLaneRequested;

    //==============================================================================
    // Document
    /** Callers that edit it call documentChanged afterwards. */
    SongDocument& getDocument() noexcept;
    juce::ValueTree getDocumentXml() const;
    /** The saved "SongDocument" tree (may be invalid: a new song). "" or the reader's error. */
    juce::String loadDocument (const juce::ValueTree& storedSong);
    void clearSong();
    /** Sanitises, raises the revision, publishes and schedules builds; with the flag
        every recipe counts as changed. */
    void documentChanged (bool rebuildAllRecipes = false);
    /** Builds start at the first timer tick 100 ms after the last call. */
    void scheduleUpdate();

    //==============================================================================
    // Modes and queries
    bool isSongModeEnabled() const noexcept;
    void setSongModeEnabled (bool on);
    /** An "Intro" section of 8 bars in an empty song, then song mode on. */
    void createSong();
    bool isRecording() const noexcept;
    bool isStartingPlayback() const noexcept;
    bool isStoppingPlayback() const noexcept;
    /** Builds in flight, a build deadline or automation being prepared. */
    bool isPreparing() const;
    /** Why the song cannot play as it stands (off, preparing, a clip without a
        performance, ...); empty when it can. */
    juce::String getPlaybackProblem() const;
    bool isProjectPlaying() const;
    /** Clip builds launched and not answered yet. */
    int getNumBuildsInFlight() const noexcept;
    double getCurrentBeat() const;
    double getProjectTempo() const;
    int getProjectBeatsPerBar() const;
    bool hasLegacyArrangement() const;
    bool isSongTempoActive() const noexcept;
    juce::String getStatusMessage() const;
    juce::String getClipStatusText (const juce::Uuid& clipId) const;
    SongParameterRegistry& getParameterRegistry();
    /** Rebuilds the state choices and registers every target again. */
    void refreshParameterBridge();
    const std::vector<SongStateChoice>& getStateChoices() const noexcept;
    /** Stops and removes everything the song put into the edit; the document stays. */
    void releasePlayback();
    /** The next timer tick applies the song tempo again. */
    void resetPlaybackAnchor();

    static const juce::Uuid& tempoOwnerId();
    static ParameterAddress tempoParameterAddress();

    //==============================================================================
    // Editing
    juce::Uuid addSection (const juce::String& name, double lengthBeats);
    /** A null id when refused (the reason in the status text). */
    juce::Uuid addClipForState (const SongStateChoice&, double startBeat, double lengthBeats);
    void rerollClip (const juce::Uuid& clipId);
    void updateRecipeNode (const juce::Uuid& clipId, const CompositionNode& node);
    std::unique_ptr<CompositionNode> createClipSourceNode (const juce::Uuid& clipId) const;
    void setClipLive (const juce::Uuid& clipId, bool live);
    void setClipNotesLocked (const juce::Uuid& clipId, bool locked);
    void setPartMuted (const juce::Uuid& partId, bool muted);
    void setPartSolo (const juce::Uuid& partId, bool solo);
    void returnToSongAutomation();
    /** The plain value a held control plays instead of the song's automation of the
        address, or nothing: the song plays it. */
    std::optional<float> getLiveValue (const ParameterAddress&) const;
    juce::Uuid getOrCreateAutomationLane (const ParameterAddress&, const juce::Uuid& occurrence);
    /** Renders the clip's current variation to audio in the background; "" when
        started, else why not. */
    juce::String freezeClip (const juce::Uuid& clipId);

    //==============================================================================
    // Playback
    /** "" when started or deferred until the song is prepared, else the reason.
        A negative beat starts at the current position. */
    juce::String startPlayback (double beat);
    void stopPlayback();
    void setPlaybackPosition (double beat);
    /** Gives every part its players on its endpoint's track, then republishes. */
    void refreshMidiInputRouting();

    //==============================================================================
    // Record to Song and automation writing
    /** Starts a take of the live graph: "" or why it could not start. */
    juce::String startRecording();
    /** Turns the running take into song content: "" when committed or no take runs, else the failure. */
    juce::String commitRecording();
    /** Appends the mix controls' current values to the running take (the project's idle tick). */
    void sampleMixControls();
    /** 0 Read, 1 Touch, 2 Latch. */
    int getAutomationMode() const noexcept;
    void setAutomationMode (int mode);
    /** The lane gestures on its parameter write into; null for none. */
    void setAutomationTargetLane (const juce::Uuid& laneId);

    //==============================================================================
    // Scenes into songs
    /** One clip per musical endpoint in the range, from the stored scene's node states: "" or the reason. */
    juce::String placeScene (int sceneIndex, double startBeat, double lengthBeats);
    /** Rebuilds the song from the scene arrangement: "" or the reason; exact refuses what the song
        cannot reproduce (crossfades, legacy modulation automation), the lenient form makes a song
        that plays without them. */
    juce::String convertArrangement (bool exact);

    struct Impl;
    /** For tests and benchmarks: runs one timer tick now. */
    void runTimerTickForTesting();
    bool isTimerRunning() const;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongController)
};

} // namespace kalvo::song
