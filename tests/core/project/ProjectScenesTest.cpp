#include "support/MidiRecorderPlugin.h"
#include "support/ProjectTestHelpers.h"

#include "composition/patterns/Pattern.h"
#include "composition/plugins/MixerNode.h"
#include "composition/plugins/PluginNode.h"
#include "composition/transformers/TransposeTransformer.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;
using test::MidiRecorderPlugin;

constexpr double sampleRate = 48000.0;
constexpr double samplesPerBeat = sampleRate / 2.0; // 120 BPM

/** A pattern with a note on every beat through a transposer into a synth, whose
    MIDI a recorder notes; scene 1 plays it as it is at -12 dB, scene 2 an
    octave up at 0 dB. Scene 1 is what plays at the start. */
struct TwoSceneProject
{
    explicit TwoSceneProject (ManualClockProject& p) : owner (p), project (*p.project)
    {
        p.engine->getPluginManager().createBuiltInType<MidiRecorderPlugin>();
        auto* mixer = project.addNode (std::make_unique<MixerNode>());

        auto patternNode = std::make_unique<Pattern>();
        patternNode->clearNotes();

        for (int beat = 0; beat < 4; ++beat)
        {
            Note note;
            note.start = beat;
            note.duration = 0.25;
            note.pitch = 60;
            patternNode->addNote (note);
        }

        auto* pattern = project.addNode (std::move (patternNode));
        transpose = dynamic_cast<TransposeTransformer*> (project.addNode (std::make_unique<TransposeTransformer>()));
        project.wireUpTransformer (transpose);
        synth = test::loadPlainQuadrel (project);

        if (synth == nullptr)
            return;

        auto recorderPlugin = project.getEdit()->getPluginCache().createNewPlugin (MidiRecorderPlugin::xmlTypeName, {});
        synth->getTrack()->pluginList.insertPlugin (recorderPlugin, 0);
        recorder = dynamic_cast<MidiRecorderPlugin*> (recorderPlugin.get());

        project.connectNodes (pattern, 0, transpose, 0);
        project.connectNodes (transpose, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);

        auto& scenes = project.getSceneManager();
        transpose->setSemitones (0);
        synth->setNodeGainDb (-12.0f);
        scenes.storeScene (0, project);
        transpose->setSemitones (12);
        synth->setNodeGainDb (0.0f);
        scenes.storeScene (1, project);
        scenes.applyScene (0, project);
    }

    /** Renders 8 s (16 beats), triggering scene 2 with a 4-beat fade at beat 5. */
    void renderWithTriggerAtBeat5()
    {
        bool triggered = false;
        test::renderProject (owner, 8.0,
                             [&] (double seconds)
                             {
                                 gainAtBlockEnd.push_back ({ seconds, synth->getNodeGainDb() });

                                 if (! triggered && seconds >= 2.5)
                                 {
                                     project.getSceneManager().triggerScene (1, project, 4.0);
                                     triggered = true;
                                 }
                             });
    }

    /** The recorded note number of the note-on at a beat, or -1. */
    int noteAtBeat (int beat) const
    {
        for (size_t i = 0; i < recorder->seen.size(); ++i)
            if (recorder->seen[i] == (int) (beat * samplesPerBeat))
                return recorder->notes[i];

        return -1;
    }

    ManualClockProject& owner;
    KalvoProject& project;
    TransposeTransformer* transpose = nullptr;
    PluginNode* synth = nullptr;
    MidiRecorderPlugin* recorder = nullptr;
    std::vector<std::pair<double, float>> gainAtBlockEnd;
};

/** Where the clock stood when the crossfade started and ended. */
struct BlendWatcher : public SceneManager::Listener
{
    explicit BlendWatcher (KalvoProject& p) : project (p) { project.getSceneManager().addListener (this); }
    ~BlendWatcher() override { project.getSceneManager().removeListener (this); }

    void crossfadeStarted (int) override { startBeat = project.getCurrentBeat(); }
    void activeSceneChanged (int slot) override
    {
        if (slot == 1)
            activeBeat = project.getCurrentBeat();
    }

    KalvoProject& project;
    double startBeat = -1.0, activeBeat = -1.0;
};

TEST (ProjectScenes, ATriggerThatCannotBlendSwitchesOnTheFirstSampleOfBar3)
{
    ManualClockProject p;
    TwoSceneProject song (p);
    ASSERT_NE (song.recorder, nullptr);

    // A node the scenes do not know: no crossfade, the scene applies on the bar line.
    p.project->addNode (std::make_unique<Pattern>());
    BlendWatcher watcher (*p.project);
    song.renderWithTriggerAtBeat5();

    EXPECT_GE (watcher.activeBeat, 8.0);
    EXPECT_LT (watcher.activeBeat, 8.01);

    for (int beat = 0; beat < 16; ++beat)
        EXPECT_EQ (song.noteAtBeat (beat), beat < 8 ? 60 : 72) << "beat " << beat;

    for (const auto& [seconds, gain] : song.gainAtBlockEnd)
    {
        if (seconds < 3.95 || seconds > 4.05)
        {
            EXPECT_EQ (gain, seconds < 4.0 ? -12.0f : 0.0f) << seconds;
        }
    }
}

TEST (ProjectScenes, ATriggeredCrossfadeStartsOnBar3AndBlendsOverItsLength)
{
    ManualClockProject p;
    TwoSceneProject song (p);
    ASSERT_NE (song.recorder, nullptr);

    BlendWatcher watcher (*p.project);
    song.renderWithTriggerAtBeat5();

    EXPECT_GE (watcher.startBeat, 8.0);
    EXPECT_LT (watcher.startBeat, 8.01);
    // The tick that starts the blend already counts towards it.
    EXPECT_GE (watcher.activeBeat, 11.99);
    EXPECT_LT (watcher.activeBeat, 12.01);

    // The transposer's value blends with the rest: a quarter more on every beat.
    const int expected[] = { 60, 60, 60, 60, 60, 60, 60, 60, 60, 63, 66, 69, 72, 72, 72, 72 };

    for (int beat = 0; beat < 16; ++beat)
        EXPECT_EQ (song.noteAtBeat (beat), expected[beat]) << "beat " << beat;

    // The clock runs a render look-ahead in front of each block's end.
    const auto lookaheadBeats = KalvoProject::renderLookaheadMs / 1000.0 * 2.0;

    for (const auto& [seconds, gain] : song.gainAtBlockEnd)
    {
        const auto beat = seconds * 2.0 + lookaheadBeats;
        const auto progress = juce::jlimit (0.0, 1.0, (beat - 8.0) / 4.0);
        EXPECT_NEAR (gain, -12.0 + 12.0 * progress, 0.05) << seconds;
    }
}

TEST (ProjectScenes, ScenesSurviveSavingAndLoading)
{
    ManualClockProject a;
    TwoSceneProject song (a);
    a.project->getSceneManager().setSceneName (1, "Chorus");
    a.project->setTempo (133.0);
    a.project->getSceneManager().storeScene (4, *a.project);
    const auto saved = a.project->saveToState();

    ManualClockProject b;
    ASSERT_TRUE (b.project->restoreFromState (saved));
    const auto& before = a.project->getSceneManager();
    const auto& after = b.project->getSceneManager();

    EXPECT_EQ (after.getActiveSceneIndex(), 4);

    for (int slot = 0; slot < SceneManager::numSlots; ++slot)
    {
        EXPECT_EQ (after.hasScene (slot), before.hasScene (slot)) << slot;
        EXPECT_TRUE (
            after.writeSceneXml (after.getScene (slot)).isEquivalentTo (before.writeSceneXml (before.getScene (slot))))
            << slot;
    }

    EXPECT_EQ (after.getScene (1).name, "Chorus");
    EXPECT_EQ (after.getScene (4).tempo, 133.0);

    // Recalled in the loaded project, scene 2 acts on its nodes.
    auto* transpose = dynamic_cast<TransposeTransformer*> (b.project->findNode (song.transpose->getId()));
    ASSERT_NE (transpose, nullptr);
    b.project->getSceneManager().applyScene (1, *b.project);
    EXPECT_EQ (transpose->getSemitones(), 12);

    // A new project has no scenes.
    b.project->clear();
    EXPECT_FALSE (b.project->getSceneManager().hasScene (1));
    EXPECT_EQ (b.project->getSceneManager().getActiveSceneIndex(), -1);
}

} // namespace
} // namespace kalvo
