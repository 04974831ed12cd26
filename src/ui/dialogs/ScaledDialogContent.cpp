#include "ui/dialogs/ScaledDialogContent.h"

namespace kalvo
{

ScaledDialogContent::ScaledDialogContent (std::unique_ptr<juce::Component> c) : content (std::move (c))
{
    addAndMakeVisible (*content);
}

ScaledDialogContent::~ScaledDialogContent()
{
    removeChildComponent (content.get());
    content.reset();
}

} // namespace kalvo
