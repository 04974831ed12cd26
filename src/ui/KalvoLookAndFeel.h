#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** The application's look and feel, installed as JUCE's default at start-up. */
class KalvoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KalvoLookAndFeel();

    static const juce::Colour windowBackground;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoLookAndFeel)
};

} // namespace kalvo
