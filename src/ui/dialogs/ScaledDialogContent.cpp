/*
 * Takes over a non-null component and holds it at the size it arrived with.
 */
#include "ui/dialogs/ScaledDialogContent.h"

namespace kalvo
{

// The size is read through the member, so content must stay declared before both widths and
// heights.
ScaledDialogContent::ScaledDialogContent (std::unique_ptr<juce::Component> c)
    : content (std::move (c)), contentWidth (content->getWidth()), contentHeight (content->getHeight())
{
    addAndMakeVisible (*content);
}

void ScaledDialogContent::resized() { content->setBounds (0, 0, contentWidth, contentHeight); }

ScaledDialogContent::~ScaledDialogContent()
{
    removeChildComponent (content.get());
    content.reset();
}

} // namespace kalvo
