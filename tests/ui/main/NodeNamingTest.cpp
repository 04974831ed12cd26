/*
 * Checks how new nodes get names that are not yet taken. makeUniqueName works out one name from a
 * list of existing ones, nameBaseOf strips the number from a copied name, and UniqueNameMaker
 * gives many names in a row with the same result.
 */
#include "ui/main/NodeNaming.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (NodeNaming, NumbersFromTheCountOfNamesWithTheBaseAndNeverRepeatsAName)
{
    struct Case
    {
        const char* base;
        juce::StringArray existing;
        const char* expected;
    };

    // The first number tried is the count plus one, and it goes up while the name is taken. Two
    // names with Mixer give 3. "Bass 12" counts as one name, so 2 follows and not 13.
    const Case cases[] = {
        { "Pattern", {}, "Pattern 1" },
        { "Pattern", { "Pattern 1" }, "Pattern 2" },
        { "Mixer", { "Mixer", "Mixer 1" }, "Mixer 3" },
        // Pattern 1 was deleted: counting alone would give Pattern 2 a second time.
        { "Pattern", { "Pattern 2" }, "Pattern 3" },
        { "Pattern", { "Pattern 2", "Pattern 3" }, "Pattern 4" },
        { "Bass", { "Bass 12" }, "Bass 2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeUniqueName (c.base, c.existing), c.expected)
            << c.base << " with " << c.existing.joinIntoString (",");
}

TEST (NodeNaming, TheBaseOfACopiedNameDropsItsNumber)
{
    // Only one number after a space is dropped, so "Lead 1 2" keeps its 1, and a name that is all
    // digits stays whole.
    const std::pair<const char*, const char*> cases[] = {
        { "Pattern 3", "Pattern" }, { "Lead 1 2", "Lead 1" }, { "808", "808" },
        { "Bass 12  ", "Bass" },    { "Arp", "Arp" },         { "42", "42" },
    };

    for (const auto& [name, base] : cases)
        EXPECT_EQ (nameBaseOf (name), base) << name;
}

TEST (NodeNaming, ManyNamesInARowAreTheNamesOneAtATimeWouldGet)
{
    struct Case
    {
        juce::StringArray existing;
        juce::StringArray bases;
    };
    const Case cases[] = {
        { {}, { "Pattern", "Pattern", "Pattern" } },
        { { "Pattern 2", "Pattern 5", "Mixer" }, { "Pattern", "Pattern", "Pattern", "Pattern" } },
        { { "Lead", "Lead 1" }, { "Lead", "Lead 1", "Lead", "Lead 1" } }, // a base that begins another
        { { "Pad 3" }, { "Pad", "Rhythm", "Pad", "Rhythm", "Pa" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.existing.joinIntoString (", "));
        // The maker sees the existing names once and must remember those it hands out, while the
        // plain list below grows by each name. With Pattern 2 and Pattern 5 taken, four requests
        // give 3, 4, 6 and 7.
        UniqueNameMaker maker (c.existing);
        auto oneAtATime = c.existing;

        for (const auto& base : c.bases)
        {
            const auto expected = makeUniqueName (base, oneAtATime);
            EXPECT_EQ (maker.next (base), expected) << base;
            oneAtATime.add (expected);
        }
    }
}
