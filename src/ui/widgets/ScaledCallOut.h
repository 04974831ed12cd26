#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kalvo
{

/** Opens a component as an asynchronous call-out box pointing at a screen area, at
    the UI scale of the anchor (the first "kalvoUIScale" up from it, else the
    process-wide scale): away from 1 by more than 0.01, the content is drawn scaled
    inside a wrapper of the scaled size. The box is a desktop window of its own and
    sits above the target when the display has room there. The box owns the
    content and deletes it when dismissed. Returns the box. Message thread. */
juce::CallOutBox& launchScaledCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea,
                                       juce::Component* anchor);

/** The size the content shows at in a call-out at that scale (what launchScaledCallOut gives the wrapper). */
juce::Rectangle<int> scaledCallOutSize (juce::Rectangle<int> contentSize, float scale);

} // namespace kalvo
