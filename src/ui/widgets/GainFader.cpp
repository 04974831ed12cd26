/*
 * Applies one shared set of gain settings to a slider the caller owns.
 */
#include "ui/widgets/GainFader.h"

#include "composition/plugins/MixerNode.h"

namespace kalvo
{

void configureGainFader (juce::Slider& fader)
{
    fader.setSliderStyle (juce::Slider::LinearVertical);
    fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    fader.setRange (MixerNode::minVolumeDb, MixerNode::maxVolumeDb, 0.1);
    // Must follow setRange, since the skew is worked out from the current range; the value also
    // comes later, or the old range could clip it.
    fader.setSkewFactorFromMidPoint (-12.0);
    fader.setValue (0.0, juce::dontSendNotification);
    fader.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
    fader.getProperties().set ("Viewport_DragToScroll", false);
    fader.setViewportIgnoreDragFlag (true);
}

} // namespace kalvo
