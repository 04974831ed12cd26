#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KalvoApplication : public juce::JUCEApplication
{
public:
    KalvoApplication() = default;

    const juce::String getApplicationName() override    { return "Kalvo"; }
    const juce::String getApplicationVersion() override { return "0.1.0"; }
    bool moreThanOneInstanceAllowed() override           { return true; }

    void initialise (const juce::String&) override {}
    void shutdown() override {}
};
