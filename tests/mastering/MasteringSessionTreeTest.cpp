/*
 * Checks that lists of takes and references survive being written to a juce::ValueTree and read
 * back, and that odd or damaged records are handled on reading. The tests build
 * MasteringSessionLists from takeAt, pass them through writeSessionTree or writeTakeTree,
 * sometimes alter the tree, and compare what readSessionTree or readTakeTree returns. They create
 * no audio files, so the paths need not exist.
 */
#include "mastering/MasteringSessionTree.h"

#include <gtest/gtest.h>

using namespace kalvo::mastering;

namespace
{
MasteringTake takeAt (const juce::String& path, double rate = 48000.0, int channels = 2, juce::int64 frames = 1000)
{
    // Id and name are the same for every take, so only the path and the format tell two takes
    // apart.
    return { "0123456789abcdef0123456789abcdef", "Take", path, rate, channels, frames };
}

const juce::String absolutePath =
    juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Takes/Song.wav").getFullPathName();
} // namespace

TEST (MasteringSessionTree, ASessionReadsBackAsItWasWritten)
{
    MasteringSessionLists lists;
    lists.takes = { takeAt (absolutePath), takeAt (absolutePath + "2", 44100.0, 1, 441000) };
    lists.references = { takeAt (absolutePath + "3") };
    lists.selectedTake = 1;
    lists.selectedReference = 0;

    const auto tree = writeSessionTree (lists);
    // Names and positions are pinned here because a round trip alone would still pass if writer
    // and reader changed together.
    EXPECT_EQ (tree.getType().toString(), "MasteringSession");
    EXPECT_EQ (tree.getChild (0).getType().toString(), "Takes");
    EXPECT_EQ (tree.getChild (1).getType().toString(), "References");
    EXPECT_EQ (tree.getChild (0).getChild (0).getPropertyName (0).toString(), "id");
    EXPECT_EQ (tree.getChild (0).getChild (0).getPropertyName (5).toString(), "frames");

    // Going through XML text turns the properties into strings, so the reader has to get its
    // numbers back from text.
    const auto copy = juce::ValueTree::fromXml (tree.toXmlString());
    EXPECT_EQ (readSessionTree (copy), lists);
}

TEST (MasteringSessionTree, SavedTakesOnThisPlatformKeepTheirFiles)
{
    // A take saved on Linux has a path starting with "/": it must not be dropped as missing.
    EXPECT_EQ (readTakeTree (writeTakeTree (takeAt (absolutePath))).file, absolutePath);

    for (const char* relative : { "Takes/Song.wav", "Song.wav", "" })
    {
        SCOPED_TRACE (relative);
        const auto take = readTakeTree (writeTakeTree (takeAt (relative)));
        // A path that is not absolute is blanked, yet the take stays usable.
        EXPECT_TRUE (take.isUsable());
        EXPECT_EQ (take.file, "");
    }
}

TEST (MasteringSessionTree, RecordsOfAnotherTypeOrAnImpossibleFormatAreSkipped)
{
    struct Case
    {
        double rate;
        int channels;
        juce::int64 frames;
        bool kept;
    };
    const Case cases[] = {
        { 48000.0, 2, 1000, true },
        { 8000.0, 1, 0, false }, // listed only when it has frames
        { 7999.0, 2, 1000, false },
        { 384001.0, 2, 1000, false },
        { std::numeric_limits<double>::quiet_NaN(), 2, 1000, false },
        { 48000.0, 3, 1000, false },
        { 48000.0, 2, -1, false },
    };

    for (const auto& c : cases)
    {
        MasteringSessionLists lists;
        lists.takes = { takeAt (absolutePath, c.rate, c.channels, c.frames) };
        const auto read = readSessionTree (writeSessionTree (lists));
        EXPECT_EQ (read.takes.size(), c.kept ? 1u : 0u) << c.rate << " Hz, " << c.channels << " channels";
    }

    // A tree of the wrong type gives a default take rather than an error.
    EXPECT_EQ (readTakeTree (juce::ValueTree ("TAKE")), MasteringTake {});
}

TEST (MasteringSessionTree, SelectionsOutsideTheirListsAndMissingChildrenReadAsNone)
{
    const auto empty = readSessionTree (juce::ValueTree ("MasteringSession"));
    EXPECT_TRUE (empty.takes.empty());
    EXPECT_TRUE (empty.references.empty());
    EXPECT_EQ (empty.selectedTake, -1);
    EXPECT_EQ (empty.selectedReference, -1);

    MasteringSessionLists lists;
    lists.takes = { takeAt (absolutePath), takeAt (absolutePath), takeAt (absolutePath) };
    auto tree = writeSessionTree (lists);
    // Set on the tree directly so the reader meets bad indexes: 5 is past three takes (0 to 2) and
    // 0 is past an empty reference list.
    tree.setProperty ("selectedTake", 5, nullptr);
    tree.setProperty ("selectedReference", 0, nullptr);
    const auto read = readSessionTree (tree);
    // The three takes are identical and all are kept: duplicates are not merged.
    EXPECT_EQ (read.takes.size(), 3u);
    EXPECT_EQ (read.selectedTake, -1);
    EXPECT_EQ (read.selectedReference, -1);
}
