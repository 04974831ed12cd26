/*
 * Checks how lyric text becomes syllables, each made of phoneme steps that share out its length.
 * The describe functions flatten a compiled result into one line of text, so the parameterised
 * test can compare a whole lyric with a string from its case table. The other tests look at single
 * stages: how many syllables a repeat gives, where a word is cut, and which row a phoneme name
 * finds.
 */
#include "audio/lirune/LyricCompiler.h"
#include "audio/lirune/PhonemeTable.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
/** A syllable written as "name:fraction name:fraction" with its flags, for readable expectations. */
juce::String describe (const Syllable& s)
{
    juce::StringArray parts;

    // Fractions are written with four decimals, so a third has to appear as 0.3333 in the expected
    // strings.
    for (const auto& step : s.steps)
        parts.add (juce::String (PhonemeTable::get (step.row).name) + ":" + juce::String (step.fraction, 4));

    auto text = parts.joinIntoString (" ");

    if (s.accent)
        text << " +accent";
    if (s.hold)
        text << " +hold";
    if (s.blank)
        text << " +blank";
    if (s.glide)
        text << " +glide";

    // A blank has no steps, so its text begins with the space before the flag; trimming turns "
    // +blank" into "+blank".
    return text.trim();
}

juce::String describe (const SyllableList& list)
{
    juce::StringArray parts;

    for (const auto& s : list)
        parts.add ("(" + describe (s) + ")");

    return parts.joinIntoString (" ");
}

struct Case
{
    const char* text;
    const char* expected;
};

class LyricCompilerCases : public ::testing::TestWithParam<Case>
{
};
}

TEST_P (LyricCompilerCases, CompilesToItsSyllablesAndPhonemes)
{
    // The known word "la" is weighted 1/3 to 2/3, while the unquoted "lalala" is spelled letter by
    // letter into one syllable of six equal shares, 0.1667 each. The streamed text names the
    // failing case.
    EXPECT_EQ (describe (LyricCompiler::compileLyric (GetParam().text)), juce::String (GetParam().expected))
        << GetParam().text;
}

// Fractions: "l" weighs 0.5 and "aa" 1.0, so "la" shares 1/3 and 2/3.
INSTANTIATE_TEST_SUITE_P (
    Texts, LyricCompilerCases,
    ::testing::Values (
        Case { "", "" }, Case { "la la la", "(l:0.3333 aa:0.6667) (l:0.3333 aa:0.6667) (l:0.3333 aa:0.6667)" },
        Case { "la*3, [s > aa]",
               "(l:0.3333 aa:0.6667) (l:0.3333 aa:0.6667) (l:0.3333 aa:0.6667) (+blank) (s:0.5000 aa:0.5000 +glide)" },
        Case { "LA", "(l:0.3333 aa:0.6667 +accent)" }, Case { "La", "(l:0.3333 aa:0.6667)" },
        Case { "\"lalala\"", "(l:0.3333 aa:0.3333 l:0.3333) (aa:0.5000 l:0.5000) (aa:1.0000)" },
        Case { "lalala", "(l:0.1667 aa:0.1667 l:0.1667 aa:0.1667 l:0.1667 aa:0.1667)" },
        Case { "do", "(d:0.1304 uw:0.8696)" }, Case { "me", "(m:0.4118 iy:0.5882)" },
        Case { "xylo", "(aa:0.2500 y:0.2500 l:0.2500 ao:0.2500)" }, // not in the dictionary: letter by letter
        Case { "qjz", "(k:0.3333 aa:0.3333 z:0.3333)" }, Case { "la*0", "(l:0.3333 aa:0.6667)" },
        Case { "la*x", "(l:0.3333 aa:0.6667)" }, Case { "ah_ ~ _", "(aa:1.0000 +hold) (+blank) (aa:1.0000 +hold)" },
        Case { "[s aa", "(s:0.3750 aa:0.6250)" },
        Case { "\"sun moon", "(s:0.2727 ah:0.4545 n:0.2727) (m:0.3043 uw:0.4348 n:0.2609)" },
        Case { "\"hello,\"", "(h:0.1667 eh:0.1667 l:0.1667 l:0.1667 ao:0.1667 aa:0.1667)" },
        Case { "[iy>aa] [zz] chi", "(iy:0.5000 aa:0.5000 +glide) (aa:1.0000) (aa:0.5000 iy:0.5000)" }));

TEST (LyricCompiler, RepeatCountIsClampedToThirtyTwo)
{
    EXPECT_EQ (LyricCompiler::compileLyric ("la*99").size(), 32u);
    // A count below one still sings the word once. The count belongs to its own word, so "oh*5 ah"
    // below gives 5 + 1 = 6.
    EXPECT_EQ (LyricCompiler::compileLyric ("la*-4").size(), 1u);
    EXPECT_EQ (LyricCompiler::compileLyric ("oh*5 ah").size(), 6u);
}

TEST (LyricCompiler, SplitsQuotedWordsBetweenVowels)
{
    // A cut falls after the consonant that follows a vowel, so the next piece opens with a vowel.
    // Letter case survives the cut.
    EXPECT_EQ (LyricCompiler::splitWord ("lalala"), juce::StringArray ({ "lal", "al", "a" }));
    EXPECT_EQ (LyricCompiler::splitWord ("LaLa"), juce::StringArray ({ "LaL", "a" }));
    EXPECT_EQ (LyricCompiler::splitWord ("world"), juce::StringArray ({ "world" })); // a dictionary word
    EXPECT_EQ (LyricCompiler::splitWord ("strength"), juce::StringArray ({ "strength" }));
}

TEST (PhonemeTable, UnknownNamesSingTheFirstRow)
{
    // Row 0 is the fallback, which is why "[zz]" in the case table compiles to aa.
    EXPECT_EQ (PhonemeTable::findRow ("ch"), 0);
    EXPECT_EQ (PhonemeTable::findRow ("_"), 33);
    EXPECT_STREQ (PhonemeTable::get (PhonemeTable::findRow ("iy")).name, "iy");
    EXPECT_EQ (PhonemeTable::get (1).f2, 2290.0f);
    EXPECT_FALSE (PhonemeTable::get (PhonemeTable::findRow ("s")).voiced);
}
