/*
 * Flips the view flags and the side panel value, clearing the rival view before a view opens so
 * that both are not on together.
 */
#include "ui/main/WorkspaceToggles.h"

namespace kalvo
{

void WorkspaceToggles::toggleArrangementView() noexcept
{
    if (! songView)
        performanceView = false;

    songView = ! songView;
}

void WorkspaceToggles::togglePerformanceView() noexcept
{
    if (! performanceView)
        songView = false;

    performanceView = ! performanceView;
}

void WorkspaceToggles::showCanvas() noexcept
{
    songView = false;
    performanceView = false;
}

// Closing the editor clears the slot just when the editor holds it, so an open mixer or preset
// browser stays.
void WorkspaceToggles::setEditorPanelShown (bool shown) noexcept
{
    if (shown)
        sidePanel = editorPanel;
    else if (sidePanel == editorPanel)
        sidePanel = none;
}

void WorkspaceToggles::toggleSidePanel (SidePanel panel) noexcept { sidePanel = sidePanel == panel ? none : panel; }

} // namespace kalvo
