#pragma once

#include "core/project/RecipeCapture.h"
#include "core/song/SongController.h"
#include "song/automation/AutomationPoint.h"
#include "song/playback/SongAudioCapturePlugin.h"
#include "song/scenes/SceneManager.h"

#include <map>
#include <vector>

namespace kalvo::song
{

/** The song controller's Record-to-Song take: while it runs, the live graph
    plays with song mode off, every part player captures the MIDI that passes
    it, every part gets an audio capture on its track, the mix controls are
    sampled and the scene manager's scene changes are noted. A commit turns the
    take into sections (one per scene interval), one note-locked clip per part
    and section sharing the part's performance, and mix automation; a failed
    commit leaves the song as it was. Message thread.
*/
class SongRecorder : private SceneManager::Listener
{
public:
    static constexpr std::uint64_t maxMixPoints = 2000000;
    static constexpr double minLengthBeats = 1.0 / 960.0;

    explicit SongRecorder (SongController::Impl&);
    ~SongRecorder() override;

    juce::String start();
    juce::String commit();
    void sampleMixControls();
    /** Moves what the part players captured into the take (every timer tick). */
    void drainPlayers();
    /** Ends a take without committing it and removes its captures (the document stays). */
    void release();
    bool hasCaptures() const noexcept { return ! capturePlugins.empty(); }

private:
    struct MixLane
    {
        ParameterAddress address;
        std::vector<AutomationPoint> points;
    };

    struct SceneChange
    {
        double beat = 0.0;
        int scene = -1;
    };

    juce::String abort (const juce::String& message);
    void removeCaptures();
    void restoreMode();
    double transportBeat() const;
    void buildSong (double takeLength, const std::map<juce::Uuid, std::shared_ptr<PerformanceRevision>>& recordedAudio);
    void activeSceneChanged (int slot) override;

    SongController::Impl& d;
    bool songModeBeforeTake = false;
    double takeStartBeat = 0.0;
    double takeTempo = 120.0;
    /** The graph at the take's start, and the source each endpoint's recipe is captured for. */
    RecipeTakeData takeData;
    std::map<juce::Uuid, juce::Uuid> takeSources;
    std::map<juce::String, MixLane> takeMixLanes;
    std::uint64_t takeMixPointCount = 0;
    bool takeMixFull = false;
    std::vector<SceneChange> takeSceneChanges;
    std::map<juce::Uuid, std::vector<SongMidiEvent>> recordingQueues;
    std::map<juce::Uuid, juce::ReferenceCountedObjectPtr<SongAudioCapturePlugin>> capturePlugins;
    bool listening = false;
};

} // namespace kalvo::song
