#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test executable gets a JUCE message manager on the main thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
