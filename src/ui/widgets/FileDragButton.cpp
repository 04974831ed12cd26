/*
 * Turns a long enough drag on a button into a file drag, with one flag limiting it to one per
 * press.
 */
#include "ui/widgets/FileDragButton.h"

namespace kalvo
{

FileDragButton::FileDragButton (const juce::String& text) : juce::TextButton (text)
{
    startExternalDrag = [this] (const juce::File& file)
    { juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this); };
}

FileDragButton::~FileDragButton() = default;

void FileDragButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragStarted && fileProvider && e.getDistanceFromDragStart() >= dragThreshold)
    {
        // Set before the provider runs, so a press that yields no file does not ask again.
        dragStarted = true;
        const auto file = fileProvider();
        if (file != juce::File() && startExternalDrag)
            startExternalDrag (file);
        return;
    }

    juce::TextButton::mouseDrag (e);
}

void FileDragButton::mouseUp (const juce::MouseEvent& e)
{
    // Cleared before the base class handles the release, so a click handler already sees no drag.
    dragStarted = false;
    juce::TextButton::mouseUp (e);
}

} // namespace kalvo
