/*
 * Hosts a lane editor panel as the body of a source card: the constructor creates it and passes
 * its edits on to onChanged, and layoutBody() gives it all the space.
 */
#include "ui/modulation/AutomationSourceCardImpl.h"

#include "composition/modulation/AutomationSource.h"
#include "ui/song/panels/AutomationLanePanel.h"

namespace kalvo
{

AutomationSourceCardImpl::AutomationSourceCardImpl (AutomationSource* source, ModulationMatrix* matrix,
                                                    KalvoProject* project)
    : SourceCardBase (source, matrix), laneEditor (std::make_unique<AutomationLanePanel> (source))
{
    laneEditor->setProject (project);
    // Choices made in popups (the interpolation) are edits the panel's mouse watcher does not see.
    laneEditor->onEdited = [this]
    {
        if (onChanged)
            onChanged();
    };
    addAndMakeVisible (*laneEditor);
}

// Defined here because deleting the panel needs its full type, which the header only
// forward-declares.
AutomationSourceCardImpl::~AutomationSourceCardImpl() { laneEditor.reset(); }

void AutomationSourceCardImpl::layoutBody (juce::Rectangle<int> body)
{
    if (laneEditor != nullptr)
        laneEditor->setBounds (body);
}

} // namespace kalvo
