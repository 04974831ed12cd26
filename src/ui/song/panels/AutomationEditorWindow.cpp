/*
 * Puts an automation lane panel in a desktop window of its own, which shows itself as soon as it
 * is built and deletes itself, panel included, after its close button is pressed.
 */
#include "ui/song/panels/AutomationEditorWindow.h"

#include "ui/look/KalvoTheme.h"
#include "ui/song/panels/AutomationLanePanel.h"

namespace kalvo
{

AutomationEditorWindow::AutomationEditorWindow (const juce::String& title, std::unique_ptr<AutomationLanePanel> panel)
    : juce::DocumentWindow (title, KalvoTheme::background(),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    // The window now owns the panel. The false keeps it from taking the panel's size;
    // centreWithSize() sets that.
    setContentOwned (panel.release(), false);
    setResizable (true, true);
    setUsingNativeTitleBar (true);
    centreWithSize (defaultWidth, defaultHeight);
    setVisible (true);
    toFront (true);
}

AutomationEditorWindow::~AutomationEditorWindow() = default;

AutomationLanePanel* AutomationEditorWindow::getPanel() const
{
    return dynamic_cast<AutomationLanePanel*> (getContentComponent());
}

void AutomationEditorWindow::closeButtonPressed()
{
    // The window may be deleted before the message arrives; the weak reference is then null and
    // nothing is deleted twice.
    juce::WeakReference<AutomationEditorWindow> self (this);
    juce::MessageManager::callAsync (
        [self]
        {
            if (auto* window = self.get())
                delete window;
        });
}

} // namespace kalvo
