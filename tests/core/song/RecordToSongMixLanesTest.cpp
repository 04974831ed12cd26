#include "TakeFixture.h"

#include "song/parameters/SongParameterIds.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

using MixLanesFixture = test::SynthTakeFixture;

const song::SongAutomationLane* laneOf (const song::SongDocument& document, const song::ParameterAddress& address)
{
    for (const auto& lane : document.automation)
        if (lane.address == address)
            return &lane;

    return nullptr;
}

// Every mix control sampled in a take gets an envelope over the take: the gain the
// LFO moved its points, a control that never moved (the pan, the Mixer channel's
// volume) one flat envelope of two points, also in a lane the song already has.
TEST_F (MixLanesFixture, EveryMixControlOfATakeGetsAnEnvelopeAndOneThatNeverMovedAFlatOne)
{
    auto& song = controller();
    song.refreshParameterBridge();
    auto* mixer = project->findMixerNode();
    ASSERT_NE (mixer, nullptr);
    const song::ParameterAddress gain { synth->getId(), "gain" }, pan { synth->getId(), "pan" },
        volume { mixer->getId(), song::SongParameterIds::channel (mixer->getChannelId (0), "volumeDb") };
    const auto panLane = song.getOrCreateAutomationLane (pan, juce::Uuid::null());

    ASSERT_EQ (song.startRecording(), "");
    play (400);
    ASSERT_EQ (song.commitRecording(), "");

    const auto& document = song.getDocument();
    const auto* moved = laneOf (document, gain);
    ASSERT_NE (moved, nullptr);
    ASSERT_EQ (moved->envelopes.size(), 1u);
    EXPECT_GT (moved->envelopes[0].points.size(), 2u);

    const auto* panned = laneOf (document, pan);
    ASSERT_NE (panned, nullptr);
    EXPECT_EQ (panned->id, panLane) << "the lane the song had";
    ASSERT_EQ (panned->envelopes.size(), 2u) << "the lane's own envelope and the take's";

    const auto* fader = laneOf (document, volume);
    ASSERT_NE (fader, nullptr) << "a primary mix control that never moved";
    ASSERT_EQ (fader->envelopes.size(), 1u);

    for (const auto* take : { &panned->envelopes.back(), &fader->envelopes.back() })
    {
        EXPECT_DOUBLE_EQ (take->startBeat, 0.0);
        EXPECT_DOUBLE_EQ (take->lengthBeats, 8.0);
        ASSERT_EQ (take->points.size(), 2u);
        EXPECT_DOUBLE_EQ (take->points[0].beat, 0.0);
        EXPECT_DOUBLE_EQ (take->points[1].beat, 8.0);
        EXPECT_EQ (take->points[0].value, take->points[1].value);
    }
}

/** A pattern striking a note on every beat into a synth on the Mixer's first channel. */
struct FaderTakeFixture : public test::TakeFixture
{
    void SetUp() override
    {
        mixer = dynamic_cast<MixerNode*> (project->addNode (std::make_unique<MixerNode>()));
        ASSERT_NE (test::addPatternVoice (*project, mixer, { 0.0, 1.0, 2.0, 3.0 }, 60, 0), nullptr);
    }

    /** Channel 0 of what the card plays for the blocks; afterBlocks runs after that many. */
    std::vector<float> playHearing (int numBlocks, int afterBlocks = -1, const std::function<void()>& then = {})
    {
        std::vector<float> heard;
        play (numBlocks, {},
              [&] (const juce::AudioBuffer<float>& block)
              {
                  heard.insert (heard.end(), block.getReadPointer (0),
                                block.getReadPointer (0) + block.getNumSamples());

                  if ((int) (heard.size() / blockSize) == afterBlocks && then)
                      then();
              });
        return heard;
    }

    /** The RMS in dB of the beats [from, to) of what was heard. */
    static float levelDb (const std::vector<float>& heard, double from, double to)
    {
        const auto start = (size_t) (from * samplesPerBeat), end = (size_t) (to * samplesPerBeat);
        double sum = 0.0;

        for (auto i = start; i < end && i < heard.size(); ++i)
            sum += (double) heard[i] * heard[i];

        return juce::Decibels::gainToDecibels ((float) std::sqrt (sum / (double) (end - start)), -200.0f);
    }

    static constexpr double samplesPerBeat = sampleRate / 2.0; // 120 BPM
    MixerNode* mixer = nullptr;
};

// Take 1 is played with the channel fader at -6 dB, untouched; the fader is set to
// 0 dB and moved to -18 dB during take 2. The song plays each section as it was
// heard: take 1's at -6 dB, not at the fader's later value.
TEST_F (FaderTakeFixture, EachTakePlaysBackAtTheFaderLevelItWasRecordedWith)
{
    auto& song = controller();
    mixer->setChannelVolumeDb (0, -6.0f);
    ASSERT_EQ (song.startRecording(), "");
    const auto take1 = playHearing (400); // 8 beats
    ASSERT_EQ (song.commitRecording(), "");

    mixer->setChannelVolumeDb (0, 0.0f);
    ASSERT_EQ (song.startRecording(), "");
    rendered = 0;
    const auto take2 = playHearing (400, 200, [&] { mixer->setChannelVolumeDb (0, -18.0f); });
    ASSERT_EQ (song.commitRecording(), "");

    const auto& document = song.getDocument();
    ASSERT_EQ (document.sections.size(), 2u);
    ASSERT_DOUBLE_EQ (document.sections[1].startBeat, 8.0);

    ASSERT_TRUE (test::pumpUntil ([&] { return ! song.isPreparing(); }));
    rendered = 0;
    ASSERT_EQ (song.startPlayback (0.0), "");
    const auto played = playHearing (800);
    song.stopPlayback();

    struct Span
    {
        const char* name;
        const std::vector<float>* live;
        double from, to, songOffset;
    };

    // Half a beat of margin around the fader's move and the section boundary.
    const Span spans[] = {
        { "take 1 at -6 dB", &take1, 0.5, 7.5, 0.0 },
        { "take 2 at 0 dB", &take2, 0.5, 3.5, 8.0 },
        { "take 2 at -18 dB", &take2, 4.5, 7.5, 8.0 },
    };

    const auto liveAt = [&] (const Span& s) { return levelDb (*s.live, s.from, s.to); };
    ASSERT_GT (liveAt (spans[0]), -60.0f) << "the synth was heard";
    EXPECT_NEAR (liveAt (spans[2]) - liveAt (spans[1]), -18.0f, 1.5f) << "the fader moved in take 2";

    for (const auto& s : spans)
        EXPECT_NEAR (levelDb (played, s.songOffset + s.from, s.songOffset + s.to), liveAt (s), 1.0f) << s.name;
}

} // namespace
} // namespace kalvo
