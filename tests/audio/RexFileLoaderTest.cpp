/*
 * Drives RexFileLoader against a fake REX library, so the loops are built in memory. The fixture
 * hands the fake to the loader before a test and shuts the SDK down after it. The tests shape a
 * FakeRexLoop, turn it into bytes and check the decoded audio or the error text, and the library's
 * count of open loops shows whether handles came back. The last test runs outside the fixture, so
 * no library is set up.
 */
#include "audio/samples/RexFileLoader.h"
#include "support/FakeRexLibrary.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
struct RexLoading : public ::testing::Test
{
    // The library member is built before this body runs and destroyed after the destructor's body,
    // so the fake is alive from initialiseSdk to shutdownSdk.
    RexLoading() { RexFileLoader::initialiseSdk (library); }
    ~RexLoading() override { RexFileLoader::shutdownSdk(); }

    std::optional<RexLoop> load (const test::FakeRexLoop& loop, juce::String& error, double rate = 44100.0)
    {
        const auto bytes = loop.toBytes();
        return RexFileLoader::loadFromMemory (bytes.getData(), bytes.getSize(), "loop.rx2", rate, &error);
    }

    test::FakeRexLibrary library;
};
} // namespace

TEST_F (RexLoading, SlicesPlayBackToBackWithTheirPositionsAndTheLoopTempo)
{
    test::FakeRexLoop loop;
    loop.tempoMilliBpm = 95500;
    loop.sliceLengths = { 1000, 2000, 500 };
    juce::String error;
    const auto result = load (loop, error);
    ASSERT_TRUE (result.has_value()) << error;

    // A slice starts at the sum of the lengths before it: 0, 1000, then 1000 + 2000 = 3000, and
    // the last 500 frames bring the total to 3500.
    EXPECT_EQ (result->slicePositions, (std::vector<std::int64_t> { 0, 1000, 3000 }));
    EXPECT_EQ (result->audio.getNumSamples(), 3500);
    EXPECT_EQ (result->audio.getNumChannels(), 2);
    EXPECT_NEAR (result->tempo, 95.5, 1.0e-9);
    // Frame 1500 lies in slice 1 (1000 to 2999) and frame 3100 in slice 2. The right channel is
    // expected negated, so swapped channels would show.
    EXPECT_FLOAT_EQ (result->audio.getSample (0, 1500), test::FakeRexLoop::sliceValue (1));
    EXPECT_FLOAT_EQ (result->audio.getSample (1, 3100), -test::FakeRexLoop::sliceValue (2));
    EXPECT_EQ (library.openLoops, 0) << "every loop handle is given back";
}

TEST_F (RexLoading, DamagedLoopsAreRefusedWithAReason)
{
    struct Case
    {
        const char* what;
        std::function<void (test::FakeRexLoop&)> damage;
        const char* reason;
    };

    // The last case sums 8 slices of 2^30 frames to 2^33, more than a 32-bit int can hold.
    const Case cases[] = {
        { "negative slice",
          [] (auto& l) {
              l.sliceLengths = { 100, -5, 100 };
          },
          "negative length" },
        { "no channels", [] (auto& l) { l.numChannels = 0; }, "no audio channels" },
        { "too many slices", [] (auto& l) { l.sliceLengths.assign (RexFileLoader::maxSlices + 1, 10); }, "slices" },
        { "too long", [] (auto& l) { l.sliceLengths.assign (8, 1 << 30); }, "too large" },
    };

    for (const auto& c : cases)
    {
        test::FakeRexLoop loop;
        // A valid slice to begin with, so the one change made by damage is what gets the loop
        // refused.
        loop.sliceLengths = { 1000 };
        c.damage (loop);
        juce::String error;
        EXPECT_FALSE (load (loop, error).has_value()) << c.what;
        EXPECT_TRUE (error.contains (c.reason)) << c.what << ": " << error;
    }

    juce::String error;
    const char garbage[] = "not a loop at all, just some bytes here";
    EXPECT_FALSE (RexFileLoader::loadFromMemory (garbage, sizeof (garbage), "x.rx2", 44100.0, &error).has_value());
    EXPECT_TRUE (error.isNotEmpty());
    // Refused loads must give their handles back too.
    EXPECT_EQ (library.openLoops, 0);
}

TEST_F (RexLoading, AFailingSliceStaysSilentAndTheRestPlays)
{
    test::FakeRexLoop loop;
    loop.sliceLengths = { 100, 100, 100 };
    loop.failingSlice = 1;
    juce::String error;
    const auto result = load (loop, error);
    ASSERT_TRUE (result.has_value()) << error;
    // Slice 1 covers frames 100 to 199. It keeps its place as silence, so slice 2 still starts at
    // 200.
    EXPECT_EQ (result->audio.getMagnitude (0, 100, 100), 0.0f);
    EXPECT_FLOAT_EQ (result->audio.getSample (0, 250), test::FakeRexLoop::sliceValue (2));
}

TEST (RexLoadingWithoutLibrary, EveryLoadFailsWithTheReason)
{
    juce::String error;
    EXPECT_FALSE (RexFileLoader::load (juce::File::getCurrentWorkingDirectory().getChildFile ("a.rx2"), 44100.0, &error)
                      .has_value());
    EXPECT_TRUE (error.contains ("not initialized")) << error;
}
