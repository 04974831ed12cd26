/*
 * Checks how lanes for one parameter are combined and how ranges of them are erased, copied and
 * moved. Where several enabled envelopes cover a beat, the later lane wins, and within a lane the
 * later envelope. A lane counts only when its whole address matches: owner, parameter and
 * occurrence. Erase and copy change the lanes in place and cut envelopes into pieces where a range
 * ends inside them.
 */
#include "song/automation/SongAutomationLane.h"

#include "SongTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvo::song
{
namespace
{
using test::address;
using test::envelope;
using test::lane;

// A default juce::Uuid is a new random id, so these two differ from each other but stay the same
// for all tests of a run.
const juce::Uuid owner, clip;

TEST (SongAutomationLane, LaterEnvelopesAndLanesWinWhereTheyCover)
{
    const auto a = address (owner, "volumeDb");
    // Beat 3.5 lies in both envelopes of the first lane and in the third lane, which wins with
    // 0.3. The third lane ends at 7, so 0.1 shows again at 7.5. The pan lane and the clip's lane
    // also cover these beats but have other addresses.
    SongAutomationLanes lanes {
        lane (a, { envelope (0.0, 8.0, { { 0.0, 0.1f } }), envelope (2.0, 2.0, { { 0.0, 0.2f } }) }),
        lane (address (owner, "pan"), { envelope (0.0, 8.0, { { 0.0, 0.9f } }) }),
        lane (a, { envelope (3.0, 4.0, { { 0.0, 0.3f } }) }),
        lane (address (owner, "volumeDb", clip), { envelope (0.0, 8.0, { { 0.0, 0.7f } }) }),
    };

    const struct
    {
        double beat;
        std::optional<float> expected;
    } cases[] = { { 1.0, 0.1f }, { 2.5, 0.2f }, { 3.5, 0.3f }, { 7.5, 0.1f }, { 8.0, std::nullopt } };

    for (const auto& c : cases)
        EXPECT_EQ (automationValueAt (lanes, a, c.beat), c.expected) << c.beat;

    // A disabled later envelope lets the earlier one show through; a disabled
    // lane lets the search go on to earlier lanes.
    lanes[0].envelopes[1].enabled = false;
    EXPECT_EQ (automationValueAt (lanes, a, 2.5), 0.1f);
    lanes[2].enabled = false;
    EXPECT_EQ (automationValueAt (lanes, a, 3.5), 0.1f);
    EXPECT_FALSE (lanes[2].valueAt (3.5).has_value());

    EXPECT_EQ (automationValueAt (lanes, address (owner, "volumeDb", clip), 1.0), 0.7f);
    EXPECT_FALSE (automationValueAt (lanes, a, std::nan ("")).has_value());
}

TEST (SongAutomationLane, TreeRoundTripAndForeignTrees)
{
    // The parameter id contains a colon, the same sign that separates the parts of the key, so a
    // key can't be taken apart by splitting at each colon.
    auto l = lane (address (owner, "plugin:cutoff", clip), { envelope (1.0, 2.0, { { 0.5, 0.25f } }) });
    l.name = "Cutoff";
    l.enabled = false;

    const auto back = SongAutomationLane::fromValueTree (l.toValueTree());
    EXPECT_EQ (back.id, l.id);
    EXPECT_EQ (back.address, l.address);
    EXPECT_EQ (back.name, "Cutoff");
    EXPECT_FALSE (back.enabled);
    ASSERT_EQ (back.envelopes.size(), 1u);
    EXPECT_EQ (back.envelopes[0].id, l.envelopes[0].id);
    EXPECT_EQ (l.address.toKey(), l.address.toKey().toLowerCase());
    EXPECT_EQ (l.address.toKey(), juce::Uuid (owner).toString() + ":plugin:cutoff:" + clip.toString());

    const auto foreign = SongAutomationLane::fromValueTree (juce::ValueTree ("Other"));
    // A foreign tree gives a disabled lane with no owner, yet with an id that is not null.
    EXPECT_FALSE (foreign.enabled);
    EXPECT_TRUE (foreign.address.ownerId.isNull());
    EXPECT_FALSE (foreign.id.isNull());

    // Lanes as the document lists them.
    juce::ValueTree parent ("Recipe");
    // The same lane twice, with one id, comes back as two: neither writing nor reading merges
    // duplicates.
    writeSongAutomation (parent, { l, l });
    EXPECT_EQ (readSongAutomation (parent).size(), 2u);
    EXPECT_TRUE (readSongAutomation (juce::ValueTree ("Recipe")).empty());
}

TEST (SongAutomationLane, EraseRangeLeavesBothSidesWithNewIds)
{
    SongAutomationLanes lanes { lane (address (owner, "pan"), { envelope (0.0, 10.0, { { 0.0, 0.0f }, { 10.0, 1.0f } }),
                                                                envelope (20.0, 2.0, { { 0.0, 0.5f } }) }) };
    const auto keptId = lanes[0].envelopes[1].id;
    // Start 4 and length 2 clear 4 to 6, so the first envelope becomes 0 to 4 and 6 to 10.
    eraseAutomationRange (lanes, 4.0, 2.0);

    const auto& result = lanes[0].envelopes;
    ASSERT_EQ (result.size(), 3u);
    EXPECT_DOUBLE_EQ (result[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ (result[0].lengthBeats, 4.0);
    EXPECT_DOUBLE_EQ (result[1].startBeat, 6.0);
    EXPECT_DOUBLE_EQ (result[1].lengthBeats, 4.0);
    // The right piece goes on with the old ramp, 0.6 at beat 6, and does not start again from 0.
    EXPECT_NEAR (*result[1].valueIfCovering (6.0), 0.6f, 1.0e-6f);
    EXPECT_EQ (result[2].id, keptId); // taken whole
    EXPECT_FALSE (automationValueAt (lanes, lanes[0].address, 5.0).has_value());

    eraseAutomationRange (lanes, -1.0, 2.0); // invalid: nothing
    eraseAutomationRange (lanes, 1.0, 0.0);
    EXPECT_EQ (lanes[0].envelopes.size(), 3u);
}

TEST (SongAutomationLane, CopyAndMoveRange)
{
    const auto a = address (owner, "depth");
    // The ramp rises by 0.1 per beat, so each expected value follows from its beat.
    const auto source = lane (a, { envelope (0.0, 8.0, { { 0.0, 0.0f }, { 8.0, 0.8f } }) });

    for (const bool keep : { true, false })
    {
        SongAutomationLanes lanes { source };
        // The numbers are start 2, length 2 and destination 10, so beat 11 plays source beat 3,
        // value 0.3. With keep false the source range 2 to 4 is cleared, while beats 1 and 5 on
        // either side of it keep their values.
        copyAutomationRange (lanes, 2.0, 2.0, 10.0, keep);

        // The copy holds the source range's values at the destination.
        EXPECT_NEAR (*automationValueAt (lanes, a, 11.0), 0.3f, 1.0e-6f) << keep;
        EXPECT_NEAR (*automationValueAt (lanes, a, 1.0), 0.1f, 1.0e-6f) << keep;
        EXPECT_NEAR (*automationValueAt (lanes, a, 5.0), 0.5f, 1.0e-6f) << keep;
        EXPECT_EQ (automationValueAt (lanes, a, 3.0).has_value(), keep) << keep;
        // The copy is added last, where it wins over envelopes it overlaps, and has its own id.
        EXPECT_NE (lanes[0].envelopes.back().id, source.envelopes[0].id);
    }

    SongAutomationLanes unchanged { source };
    // An invalid destination must stop a move before the source is cleared, or the range would be
    // lost.
    copyAutomationRange (unchanged, 2.0, 2.0, -5.0, false);
    EXPECT_EQ (unchanged[0].envelopes.size(), 1u);
    EXPECT_EQ (unchanged[0].envelopes[0].id, source.envelopes[0].id);
}

} // namespace
} // namespace kalvo::song
