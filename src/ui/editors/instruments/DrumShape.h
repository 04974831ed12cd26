#pragma once

#include "ui/editors/instruments/DromkoEditorPanel.h"

namespace kalvo
{

/** A small preview of a drum channel's shape: its attack, hold and decay, or
    (pitch mode) its pitch sweep falling over the decay, with a caption and
    the total duration. Message thread. */
class DromkoEditorPanel::DrumShape : public juce::Component
{
public:
    DrumShape() = default;

    /** Stores and repaints unless every time is within 1e-6 of the stored one and the mode is the same. */
    void setShape (float attackSeconds, float holdSeconds, float decaySeconds, bool pitch);

    /** The duration text: total milliseconds, 1 decimal below 0.1 s. */
    static juce::String durationText (float attackSeconds, float holdSeconds, float decaySeconds);

    float getAttack() const noexcept { return attack; }
    float getHold() const noexcept { return hold; }
    float getDecay() const noexcept { return decay; }
    bool isPitchMode() const noexcept { return pitchMode; }

    void paint (juce::Graphics&) override;

private:
    float attack = 0.001f, hold = 0.0f, decay = 0.3f;
    bool pitchMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumShape)
};

} // namespace kalvo
