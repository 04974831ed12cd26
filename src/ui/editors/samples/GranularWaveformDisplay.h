#pragma once

#include "ui/editors/samples/ThumbnailPeakCache.h"
#include "ui/widgets/UiFrameClock.h"

#include <functional>

namespace kalvo
{

class Granular;

/** A Granular node's whole audio with where its grains are read: the position
    line and the scatter band around it (both following modulation) and the
    number of grains sounding. No mouse handling. The node comes from nodeSource
    each time. Repaints at 30 Hz while it has a node. Message thread. */
class GranularWaveformDisplay : public juce::Component, public UiFrameClock::Listener
{
public:
    static constexpr int frameHz = 30;

    GranularWaveformDisplay();
    ~GranularWaveformDisplay() override;

    std::function<Granular*()> nodeSource;

    /** The parameter's value plus its modulation, within its range; fallback without it. */
    static float effectiveValue (const Granular&, const char* parameterId, float fallback);
    /** The scatter band as fractions of the width: empty for a scatter of 0.01 or less. */
    static juce::Range<float> scatterBand (float position, float scatter);

    /** The colour of the position line and the scatter band. */
    static juce::Colour markColour();

    juce::Rectangle<float> getArea() const;

    void frameTick() override;
    bool wantsFrameTick() override { return UiFrameClock::isShowing (*this); }
    void paint (juce::Graphics&) override;

private:
    Granular* node() const { return nodeSource ? nodeSource() : nullptr; }

    ThumbnailPeakCache peaks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GranularWaveformDisplay)
};

} // namespace kalvo
