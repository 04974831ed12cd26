/*
 * Checks that the test build can link and call juce_core.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST (Smoke, JuceStringsWork)
{
    EXPECT_EQ (juce::String ("Kalvo").toUpperCase(), "KALVO");
}
