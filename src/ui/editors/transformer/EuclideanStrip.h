#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

class EuclideanRhythm;

/** A row of dots, one per step of a Euclidean rhythm: hits in the accent
    colour, the step the node plays next brighter. Display only; repaints at
    30 Hz when the step changes. Finds its node through the lookup each time. */
class EuclideanStrip : public juce::Component, private juce::Timer
{
public:
    static constexpr int timerHz = 30;

    using Lookup = std::function<EuclideanRhythm*()>;

    explicit EuclideanStrip (Lookup rhythm);
    ~EuclideanStrip() override;

    void paint (juce::Graphics&) override;

    /** The dot diameter for n steps in that size. */
    static float dotDiameter (float width, float height, int steps);

    void timerCallback() override;

private:
    Lookup rhythm;
    int lastStep = -1;
};

} // namespace kalvo
