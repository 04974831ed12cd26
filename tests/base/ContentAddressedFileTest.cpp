#include "base/ContentAddressedFile.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (ContentAddressedFile, AnExistingCopyIsReusedOnlyWhenItHoldsTheSameBytes)
{
    struct Case
    {
        const char* name;
        const char* existing;
        bool reused;
    };

    const Case cases[] = {
        { "the same bytes", "kick drum", true }, { "other bytes of the same size", "snare hit", false },
        { "a shorter file", "kick", false },     { "a longer file", "kick drum roll", false },
        { "an empty file", "", false },
    };

    juce::TemporaryFile base;
    const juce::MemoryBlock bytes ("kick drum", 9);
    const auto target = ContentAddressedFile::folderFor (base.getFile(), ContentAddressedFile::hashOf ("kick drum", 9))
                            .getChildFile ("kick.wav");
    const auto longAgo = juce::Time (2001, 0, 1, 0, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (target.replaceWithText (c.existing));
        ASSERT_TRUE (target.setLastModificationTime (longAgo));

        EXPECT_EQ (ContentAddressedFile::writeBytes (bytes, "kick.wav", base.getFile()), target);
        EXPECT_EQ (target.loadFileAsString(), "kick drum");
        EXPECT_EQ (target.getLastModificationTime() == longAgo, c.reused);
    }

    base.getFile().deleteRecursively();
}
