#include "ui/window/WorkspaceLayout.h"

#include "ui/canvas/NodeCanvas.h"
#include "ui/keys/ComputerKeyboardStrip.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/window/EditorPanelHost.h"
#include "ui/window/LiveInput.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/SidePanels.h"
#include "ui/window/StatusStrip.h"

namespace kalvo
{

WorkspaceLayout::WorkspaceLayout (Views v, WorkspaceToggles& t) : views (v), toggles (t)
{
    setButtonRole (canvasTab, KalvoLookAndFeel::tab);
    canvasTab.setTitle ("Canvas workspace");
    canvasTab.setToggleState (true, juce::dontSendNotification);
    views.window.addAndMakeVisible (canvasTab);
}

juce::Rectangle<int> WorkspaceLayout::menuBarBoundsFor (juce::Rectangle<int> topStrip)
{
    const auto width = std::min (topStrip.getWidth() / 3, menuBarMaxWidth);
    return topStrip.withWidth (width).withSizeKeepingCentre (width, menuBarHeight);
}

void WorkspaceLayout::layOut (juce::Rectangle<int> bounds)
{
    auto area = bounds;

    // Top strip: the view tabs at the right (the menu bar joins at the left).
    auto strip = area.removeFromTop (topStripHeight);
    views.menuBar.setBounds (menuBarBoundsFor (strip));
    strip.removeFromRight (tabGroupRightGap);
    auto tabs = strip.removeFromRight (std::min (strip.getWidth(), tabGroupMaxWidth));
    canvasTab.setBounds (tabs.removeFromLeft (std::min (tabs.getWidth() / 3, tabMaxWidth)));

    views.toolbar.setBounds (area.removeFromTop (MainToolbar::height));
    views.status.setBounds (area.removeFromTop (StatusStrip::height));

    if (views.live.isKeyboardStripShown())
        views.live.getKeyboardStrip()->setBounds (area.removeFromBottom (ComputerKeyboardStrip::preferredHeight));

    area = views.sides.layOut (area);
    area = views.editor.layOut (area);
    area = views.sides.layOutBesideCanvas (area);
    views.canvas.setBounds (area);
}

void WorkspaceLayout::paint (juce::Graphics& g, juce::Rectangle<int> bounds) const
{
    g.fillAll (KalvoTheme::background());
    g.setColour (KalvoTheme::surface());
    g.fillRect (bounds.getX(), bounds.getY(), bounds.getWidth(), canvasTab.getBottom());
    g.setColour (KalvoTheme::textTint12());
    g.fillRect (bounds.getX(), canvasTab.getBottom() - 1, bounds.getWidth(), 1);
}

} // namespace kalvo
