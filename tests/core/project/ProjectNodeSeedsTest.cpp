/*
 * Checks that the project's random seed, together with a generator's identity, decides the notes
 * it plays, and that going back to an earlier seed brings the same notes back.
 */
#include "support/ProjectTestHelpers.h"

#include "composition/generators/Generator.h"

#include <gtest/gtest.h>

namespace kalvo
{
namespace
{

/** The notes a generator plays over 16 beats from its seed, as "start:pitch". */
juce::StringArray lineOf (Generator& generator)
{
    juce::StringArray line;

    for (const auto& n : generator.captureAsPattern (16.0)->copyNotes())
        line.add (juce::String (n.start, 4) + ":" + juce::String (n.pitch));

    return line;
}

TEST (ProjectNodeSeeds, AProjectSeedGivesTwoIdenticalGeneratorsDifferentLinesAndTheSameOnesAgain)
{
    test::ManualClockProject p;
    auto& project = *p.project;
    auto made = std::make_unique<Generator>();
    made->setParameterValue ("density", 1.0f);
    auto copy = std::make_unique<Generator>();
    copy->loadState (made->saveState());
    // With the settings copied over, the new id sets the two generators apart, so their lines can
    // differ under one project seed.
    copy->setId (juce::Uuid());
    auto* first = dynamic_cast<Generator*> (project.addNode (std::move (made)));
    auto* second = dynamic_cast<Generator*> (project.addNode (std::move (copy)));
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    project.setRandomSeed (1234);
    const auto firstLine = lineOf (*first), secondLine = lineOf (*second);
    // More than four notes each, so that the lines are compared on real content.
    ASSERT_GT (firstLine.size(), 4);
    ASSERT_GT (secondLine.size(), 4);
    EXPECT_NE (firstLine, secondLine);

    project.setRandomSeed (99);
    EXPECT_NE (lineOf (*first), firstLine);

    // Both generators have been captured before, so equal lines also show that an earlier capture
    // leaves no trace in the next.
    project.setRandomSeed (1234);
    EXPECT_EQ (lineOf (*first), firstLine);
    EXPECT_EQ (lineOf (*second), secondLine);
}

} // namespace
} // namespace kalvo
