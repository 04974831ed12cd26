/*
 * Times the whole stock slider paint with a scoped timer that ends after it.
 */
#include "ui/widgets/PaintTimedSlider.h"

#include "ui/widgets/PaintDiagnosticsCollector.h"

namespace kalvo
{

void PaintTimedSlider::paint (juce::Graphics& g)
{
    const PaintDiagnosticsCollector::ScopedPaintTimer timer (*this);
    juce::Slider::paint (g);
}

} // namespace kalvo
