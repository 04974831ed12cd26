#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

/** A one-line field for an OSC address or host that commits its text when
    Return is pressed and again when it loses the keyboard focus. For an
    address, onCommit says whether the text was taken; a refused text is
    replaced by the value it had. Message thread. */
class OscAddressField : public juce::TextEditor
{
public:
    OscAddressField();

    /** The committed text; returns false to refuse it. */
    std::function<bool (const juce::String&)> onCommit;
    /** The text the field goes back to after a refused commit. */
    std::function<juce::String()> currentValue;

    /** Commits the text as Return or the focus loss do. */
    void commit();

    /** What an address field refuses, or empty for a valid OSC address. */
    static juce::String addressProblem (const juce::String& address);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscAddressField)
};

} // namespace kalvo
