/*
 * Checks how a sample node becomes playing tracks, in several tests by rendering the project and
 * measuring the sound. The fixture writes a loop, loads it into a Waveform and hands that to the
 * project, which owns it from then on. wireUpNodeForPlayback gives each lane a track, still muted,
 * and connectNodes to a mixer lets the tracks be heard. Lane settings are made before wiring,
 * which carries them over to the tracks. Other tests call a single step directly, stage the clips
 * and track names of older projects, or look for a message in the log.
 */
#include "composition/plugins/MixerNode.h"
#include "composition/sampling/Waveform.h"
#include "base/Logger.h"
#include "core/host/KalvoEngine.h"
#include "support/AudioFileTestHelpers.h"
#include "support/AudioMeasurements.h"
#include "support/ProjectTestHelpers.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// Turns onset times into sample indexes, so it has to equal the rate of the audio that
// renderProject returns. The loop file itself is written at 44.1 kHz.
constexpr double rate = 48000.0;

/** A project with a temp folder holding one-bar loops written by the test. */
struct WaveformPlayback : public ::testing::Test, public test::ManualClockProject
{
    WaveformPlayback() { folder.createDirectory(); }
    ~WaveformPlayback() override { folder.deleteRecursively(); }

    /** One bar at 120 BPM (2 s): four 800 Hz hits a beat apart. */
    juce::File writeBarLoop()
    {
        auto f = folder.getChildFile ("bar loop.wav");
        // EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE (test::writeWavFile (f, test::makeBurstLoop (44100.0, 2.0, 4, 800.0, 0.15), 44100.0, 24));
        return f;
    }

    Waveform* addWaveform (const juce::File& file)
    {
        // Filled in while still owned here. addNode takes the ownership, so the pointer returned
        // is only borrowed from the project, and it is null if what comes back is no Waveform.
        auto node = std::make_unique<Waveform>();
        node->tempFolder = folder.getChildFile ("waves");
        node->loadAudioFile (file);
        // Counted in beats: 4 beats in 2 s. Set after the load, so that this value stands whatever
        // the load stored.
        node->length = 4.0; // the file's own tempo: 120 BPM
        return dynamic_cast<Waveform*> (project->addNode (std::move (node)));
    }

    // The initialiser fixes the path before the constructor body runs; createTempFile only picks
    // an unused name and creates nothing.
    juce::File folder = juce::File::createTempFile ("kalvo_waveform_playback");
};
} // namespace

TEST_F (WaveformPlayback, AOneBarLoopStaysOneBarLongAtItsOwnPitchAtAnyTempo)
{
    auto* waveform = addWaveform (writeBarLoop());
    ASSERT_NE (waveform, nullptr);
    // In this mode the duration is expected to follow the tempo while the pitch stays.
    waveform->timeStretchMode = 1;
    auto* mixer = project->addNode (std::make_unique<MixerNode>());
    project->wireUpNodeForPlayback (waveform);
    project->connectNodes (waveform, 0, mixer, 0);

    // One tempo below the loop's own 120 BPM and one above, so the loop is both stretched and
    // squeezed: a beat lasts 0.667 s at 90 BPM and about 0.429 s at 140.
    for (double bpm : { 90.0, 140.0 })
    {
        project->setTempo (bpm);
        const auto beat = 60.0 / bpm;
        // Eight beats are two passes of the four-beat loop, which puts the seam between passes
        // inside the render. The 0.2 s is a margin at the end.
        const auto out = test::renderProject (*this, 8.0 * beat + 0.2);
        const auto onsets = test::findOnsets (out, rate, 0.1f, 0.1);

        // Fatal, because the checks below index up to onsets[4]. Eight beats hold eight hits, so
        // one may go undetected.
        ASSERT_GE (onsets.size(), 7u) << bpm << " BPM";
        for (size_t i = 1; i < onsets.size(); ++i)
            EXPECT_NEAR (onsets[i] - onsets[i - 1], beat, 0.015) << bpm << " BPM, onset " << i;

        // Single intervals may each be 15 ms off and add up over a bar. This one spans four beats,
        // and so a loop seam, with 20 ms allowed in total.
        EXPECT_NEAR (onsets[4] - onsets[0], 4.0 * beat, 0.02) << "the bar lasts a bar at " << bpm << " BPM";
        // The window opens 30 ms after the third hit begins and covers 80 ms, 3840 samples. Plain
        // resampling would move 800 Hz to 600 Hz at 90 BPM and to about 933 Hz at 140, far outside
        // the 15 Hz allowed.
        const auto hz = engine::audiotest::dominantFrequency (out.getReadPointer (0, (int) ((onsets[2] + 0.03) * rate)),
                                                              (int) (0.08 * rate), rate, 300.0, 3000.0);
        EXPECT_NEAR (hz, 800.0, 15.0) << "its own pitch at " << bpm << " BPM";
    }
}

TEST_F (WaveformPlayback, LaneSpeedAndLoopFollowTheTempoAndTheLoopPoints)
{
    const auto file = writeBarLoop();

    struct Case
    {
        // Length and the sample and loop points are in beats, seconds is the source's duration,
        // and -1 leaves an end point unset.
        double tempo, length, seconds, sampleStart, loopStart, sampleEnd, loopEnd;
        float laneSpeed;
        double speed, loopFrom, loopTo; // expected; loopTo < 0: no loop range
    };

    // The source's own tempo is length * 60 / seconds, here 8 * 60 / 4 = 120 BPM, and the speed is
    // tempo / 120 * laneSpeed: 90 / 120 * 2 = 1.5 in the third row. Its loop ends at 4 s / 1.5 =
    // 2.667 s. In the fourth row a beat lasts 0.5 s, so loop points 2 and 6 become 1 s and 3 s,
    // and the loop start wins over the sample start.
    const Case cases[] = {
        { 120.0, 8.0, 4.0, 0.0, 0.0, -1.0, -1.0, 1.0f, 1.0, 0.0, 4.0 },
        { 90.0, 8.0, 4.0, 0.0, 0.0, -1.0, -1.0, 1.0f, 0.75, 0.0, 4.0 / 0.75 },
        { 90.0, 8.0, 4.0, 0.0, 0.0, -1.0, -1.0, 2.0f, 1.5, 0.0, 4.0 / 1.5 },
        { 120.0, 8.0, 4.0, 1.0, 2.0, -1.0, 6.0, 1.0f, 1.0, 1.0, 3.0 },
        { 120.0, 8.0, 0.0, 0.0, 0.0, -1.0, -1.0, 1.0f, 1.0, 0.0, -1.0 }, // unknown length: speed and loop untouched
    };

    for (const auto& c : cases)
    {
        project->setTempo (c.tempo);
        // Never added to the project: applyClipTimeStretch is given the node directly and works
        // from the fields set here.
        Waveform node;
        node.length = c.length;
        node.lengthInSeconds = c.seconds;
        node.sampleStart = c.sampleStart;
        node.loopStart = c.loopStart;
        node.sampleEnd = c.sampleEnd;
        node.loopEnd = c.loopEnd;
        node.lanes[1].speedRatio = c.laneSpeed;
        node.lanes[1].direction = 1;

        // The file lasts 2 s but the rows say 4, so a loop end of 4.0 shows that the length comes
        // from the node.
        auto clip = project->getEdit()->insertNewAudioTrack()->insertWaveClip ("lane", file, 0.0, 2.0, 0.0, false);
        project->applyClipTimeStretch (*clip, node, 1, true);

        EXPECT_NEAR (clip->getSpeedRatio(), c.speed, 1.0e-9) << c.tempo << " BPM, lane speed " << c.laneSpeed;
        // Reversal, which direction 1 stands for, and the loop count are expected in every row,
        // even where the length is unknown.
        EXPECT_TRUE (clip->getIsReversed());
        EXPECT_EQ (clip->getNumberOfLoops(), 1000);

        // With 0 seconds the tempo formula would divide by zero, so no range is set and there are
        // no bounds to compare.
        if (c.loopTo < 0.0)
        {
            EXPECT_TRUE (clip->getLoopRange().isEmpty());
            continue;
        }

        EXPECT_NEAR (clip->getLoopRange().getStart(), c.loopFrom, 1.0e-9);
        EXPECT_NEAR (clip->getLoopRange().getEnd(), c.loopTo, 1.0e-9);
    }
}

// Two kinds of silence are kept apart: mute means that the node does not reach the mixer, a volume
// at the bottom means that the lane is disabled. Connecting therefore unmutes the disabled lanes'
// tracks too.
TEST_F (WaveformPlayback, LaneTracksStayMutedUntilTheNodeReachesTheMixerAndGoWithTheNode)
{
    auto* waveform = addWaveform (writeBarLoop());
    waveform->lanes[1].enabled = true;
    waveform->lanes[1].gainScale = 0.5f;
    project->wireUpNodeForPlayback (waveform);

    auto tracks = project->getWaveformTracks (*waveform);
    // Disabled lanes have tracks as well, hence four. Track names count lanes from 1, so lanes[1]
    // is L2, and the first lane bears the node's plain name.
    ASSERT_EQ (tracks.size(), 4);
    EXPECT_EQ (tracks[0]->getName(), "bar loop");
    EXPECT_EQ (tracks[1]->getName(), "~bar loop L2");
    for (auto* t : tracks)
        EXPECT_TRUE (t->isMuted());

    // Half gain is 20 * log10 (0.5) = -6.02 dB.
    EXPECT_NEAR (tracks[1]->getVolumePlugin()->getVolumeDb(), -6.02f, 0.05f);
    EXPECT_LE (tracks[2]->getVolumePlugin()->getVolumeDb(), -60.0f) << "a disabled lane is silent";
    EXPECT_LT (test::peakBetween (test::renderProject (*this, 1.0), 0.0, 1.0), 1.0e-4f) << "unconnected: silent";

    auto* mixer = project->addNode (std::make_unique<MixerNode>());
    project->connectNodes (waveform, 0, mixer, 0);
    for (auto* t : project->getWaveformTracks (*waveform))
        EXPECT_FALSE (t->isMuted());
    EXPECT_GT (test::peakBetween (test::renderProject (*this, 1.0), 0.0, 1.0), 0.3f);

    project->removeNode (waveform);
    // Goes through the whole edit by property, as there is no node left to pass to
    // getWaveformTracks.
    for (auto* t : project->getEdit()->getAudioTracks())
        EXPECT_FALSE (t->state.hasProperty (KalvoProject::waveLaneProperty)) << "no lane track outlives its node";
}

TEST_F (WaveformPlayback, ANodeWiredWhileItsSampleWasMissingGetsItsTracksWhenItIsConnected)
{
    auto* waveform = addWaveform (writeBarLoop());
    ASSERT_NE (waveform, nullptr);
    // Taken from the node, because this is the path wiring looks at. Moving the file back there
    // makes the node playable without touching the node.
    const auto sample = waveform->audioFile;
    const auto aside = folder.getChildFile ("aside.wav");
    ASSERT_TRUE (sample.moveFileTo (aside));
    project->wireUpNodeForPlayback (waveform);
    ASSERT_FALSE (project->hasWaveformTracks (*waveform)) << "nothing to play yet";

    // The sample is back; connecting the node is what the user does next.
    ASSERT_TRUE (aside.moveFileTo (sample));
    auto* mixer = project->addNode (std::make_unique<MixerNode>());
    project->connectNodes (waveform, 0, mixer, 0);

    // Wiring left no tracks, so connectNodes has to build them here and not merely unmute them.
    ASSERT_TRUE (project->hasWaveformTracks (*waveform));
    for (auto* t : project->getWaveformTracks (*waveform))
        EXPECT_FALSE (t->isMuted()) << t->getName();
    EXPECT_GT (test::peakBetween (test::renderProject (*this, 1.0), 0.0, 1.0), 0.3f);
}

TEST_F (WaveformPlayback, AnOlderProjectsLaneClipsFollowTheLanesAndLeavePluginTracks)
{
    const auto file = writeBarLoop();
    auto* waveform = addWaveform (file);
    waveform->lanes[1].enabled = true;
    waveform->lanes[1].gainScale = 0.5f;
    waveform->lanes[1].speedRatio = 2.0f;
    project->wireUpNodeForPlayback (waveform);

    auto* other = project->getEdit()->insertNewAudioTrack();
    const auto seconds = waveform->lengthInSeconds;
    // Clip names count lanes from 0, unlike track names: L1 is lanes[1], enabled above, and L2 is
    // the disabled lanes[2]. L7 lies beyond the four lanes, and drums is not this node's name.
    auto lane1 = other->insertWaveClip ("_wf:bar loop:L1", file, 0.0, seconds, 0.0, false);
    auto lane2 = other->insertWaveClip ("_wf:bar loop:L2", file, 0.0, seconds, 0.0, false);
    auto notALane = other->insertWaveClip ("_wf:bar loop:L7", file, 0.0, seconds, 0.0, false);
    auto someoneElse = other->insertWaveClip ("_wf:drums:L1", file, 0.0, seconds, 0.0, false);
    // The 3 dB is a marker: an update that reached these two clips would overwrite it.
    notALane->setGainDB (3.0f);
    someoneElse->setGainDB (3.0f);

    project->updateWaveformClips (waveform);
    EXPECT_NEAR (lane1->getGainDB(), -6.02f, 0.05f);
    EXPECT_FALSE (lane1->isMuted());
    EXPECT_NEAR (lane1->getSpeedRatio(), 2.0 * project->getTempo() / 120.0, 1.0e-9);
    EXPECT_TRUE (lane2->isMuted()) << "a disabled lane's clip is muted";
    EXPECT_FLOAT_EQ (notALane->getGainDB(), 3.0f);
    EXPECT_FLOAT_EQ (someoneElse->getGainDB(), 3.0f);

    // A plug-in node's track loses the node's older clips, and only those.
    auto* synth = project->loadInternalPluginAsNode ("quadrel")->asPluginNode();
    ASSERT_NE (synth, nullptr);
    ASSERT_NE (synth->getTrack(), nullptr);
    // Both clips have the _wf prefix and differ in the node name, so the check below fails if
    // clips are removed by prefix alone.
    synth->getTrack()->insertWaveClip ("_wf:bar loop:L0", file, 0.0, seconds, 0.0, false);
    synth->getTrack()->insertWaveClip ("_wf:drums:L0", file, 0.0, seconds, 0.0, false);
    project->updateWaveformRouting (waveform);
    ASSERT_EQ (synth->getTrack()->getClips().size(), 1);
    EXPECT_EQ (synth->getTrack()->getClips().getFirst()->getName(), "_wf:drums:L0");
    EXPECT_EQ (other->getClips().size(), 4) << "clips on other tracks stay";
}

TEST_F (WaveformPlayback, AnOlderFilesLaneTracksWithoutTheNodesIdPlayOnceAfterOpening)
{
    auto* waveform = addWaveform (writeBarLoop());
    waveform->lanes[1].enabled = true;
    waveform->lanes[1].gainScale = 0.5f;
    project->wireUpNodeForPlayback (waveform);
    auto* mixer = project->addNode (std::make_unique<MixerNode>());
    project->connectNodes (waveform, 0, mixer, 0);
    const auto heard = [] (ManualClockProject& p)
    { return test::peakBetween (test::renderProject (p, 1.0), 0.0, 1.0); };
    const auto once = heard (*this);
    ASSERT_GT (once, 0.3f);

    // Saved as older versions saved it: the lane tracks known by their names alone.
    const auto file = folder.getChildFile ("older.klv");
    juce::String failure;
    ASSERT_TRUE (project->saveToFile (file, &failure)) << failure;
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    auto untagged = 0;

    // Without the two attributes only the name links a track to its node. The count below makes
    // sure the tracks were really altered; otherwise the test would open an ordinary current file.
    for (auto* child : xml->getChildIterator())
        for (auto* track : child->getChildWithTagNameIterator (engine::Track::trackTag.toString()))
            if (track->getStringAttribute (KalvoProject::nodeIdProperty.toString()) == waveform->idString)
            {
                track->removeAttribute (KalvoProject::nodeIdProperty.toString());
                track->removeAttribute (KalvoProject::waveLaneProperty.toString());
                ++untagged;
            }

    ASSERT_EQ (untagged, Waveform::numLanes);
    ASSERT_TRUE (xml->writeTo (file));

    ManualClockProject opened;
    ASSERT_TRUE (opened.project->loadFromFile (file, &failure)) << failure;
    opened.project->reconnectNodesAfterLoad();

    juce::StringArray names;
    for (auto* track : opened.project->getEdit()->getAudioTracks())
        if (track->getName().contains ("bar loop"))
            names.add (track->getName());
    // Were the untagged tracks not recognised, new ones would stand beside them, and playing in
    // phase they would roughly double the peak compared below.
    EXPECT_EQ (names.joinIntoString (","), "bar loop,~bar loop L2,~bar loop L3,~bar loop L4");

    EXPECT_NEAR (heard (opened), once, 0.05f * once) << "each lane plays once";

    // What each lane plays is in the log.
    const auto* restored = dynamic_cast<Waveform*> (opened.project->getNodes().front().get());
    ASSERT_NE (restored, nullptr);
    // Flushed so that the lines just logged are in the file when it is read. The search is for the
    // literal text, so a reworded message has to be changed here too.
    Logger::instance().flush();
    EXPECT_TRUE (Logger::instance().getLogFile().loadFileAsString().contains (
        "wireUpWaveform: DIAG track='~bar loop L2' playbackFile='" + restored->audioFile.getFullPathName()
        + "' exists=1"));
}

TEST_F (WaveformPlayback, AnOlderClipThatNamesNoFileSaysWhatItNamesWhenTheTempoChanges)
{
    auto* waveform = addWaveform (writeBarLoop());
    project->wireUpNodeForPlayback (waveform);

    // An older project's clip of the first lane, on a track of its own, naming its file relatively.
    auto* other = project->getEdit()->insertNewAudioTrack();
    auto clip =
        other->insertWaveClip ("_wf:bar loop:L0", waveform->audioFile, 0.0, waveform->lengthInSeconds, 0.0, false);
    // Inserted with the real file, then pointed at a relative path that resolves to nothing, hence
    // the '' and exists=0 in the message.
    clip->state.setProperty (engine::WaveAudioClip::sourceProperty, "loops/bar loop.wav", nullptr);

    // A tempo change stretches the clips anew, and that is when the unknown length is reported.
    project->setTempo (100.0);
    Logger::instance().flush();
    EXPECT_TRUE (Logger::instance().getLogFile().loadFileAsString().contains (
        "applyClipTimeStretch: source length unknown for '_wf:bar loop:L0' (source='loops/bar loop.wav' -> '' "
        "exists=0) - loop range not applied"));
}

TEST_F (WaveformPlayback, ScrubbingSilencesTheOtherLanesUntilTheScrubberGoes)
{
    // Comes before the scrubber is asked for, since the engine creates plug-ins from the types it
    // knows.
    KalvoEngine::registerBuiltInPluginTypes (*engine);
    auto* waveform = addWaveform (writeBarLoop());
    waveform->lanes[1].enabled = true;
    project->wireUpNodeForPlayback (waveform);
    auto* mixer = project->addNode (std::make_unique<MixerNode>());
    project->connectNodes (waveform, 0, mixer, 0);
    const auto heard = [this] { return test::peakBetween (test::renderProject (*this, 1.0), 0.0, 1.0); };
    const auto bothLanes = heard();
    ASSERT_GT (bothLanes, 0.3f);

    // The scrubber, not moved yet, stands in for every lane: nothing plays on top of it.
    project->ensureTapewalkPlugin (waveform);
    ASSERT_NE (project->getTapewalkPlugin (waveform), nullptr);
    EXPECT_LT (heard(), 1.0e-4f);

    project->removeTapewalkPlugin (waveform);
    EXPECT_EQ (project->getTapewalkPlugin (waveform), nullptr);
    EXPECT_NEAR (heard(), bothLanes, 0.01f) << "both lanes again";

    // A node that reaches nothing keeps its other lanes silent after a scrub.
    project->unwireConnection (waveform, mixer, -1, -1);
    // Removing the scrubber must bring back the mute that fits the connection, not simply unmute
    // the lanes.
    project->ensureTapewalkPlugin (waveform);
    project->removeTapewalkPlugin (waveform);
    const auto lanes = project->getWaveformTracks (*waveform);
    for (int i = 1; i < lanes.size(); ++i)
        EXPECT_TRUE (lanes[i]->isMuted()) << lanes[i]->getName();
}
