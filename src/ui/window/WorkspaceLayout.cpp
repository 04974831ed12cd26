/*
 * Divides the window by cutting strips off one shrinking rectangle, so the order of the cuts
 * decides where a part lands. A layout pass first copies the toggles into the tabs, the menu bar
 * and the toolbar, then shows or hides the canvas parts, raises a song or performance view over
 * the area below the top strip, and still places the canvas parts under it. Painting takes the
 * strip's height from the canvas tab, so it relies on a layout pass having run.
 */
#include "ui/window/WorkspaceLayout.h"

#include "ui/canvas/NodeCanvas.h"
#include "ui/keys/ComputerKeyboardStrip.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/panels/TransportPanel.h"
#include "ui/performance/PerformanceView.h"
#include "ui/scenes/ScenePanel.h"
#include "ui/window/EditorPanelHost.h"
#include "ui/window/LiveInput.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/PerformanceWorkspace.h"
#include "ui/song/SongView.h"
#include "ui/window/SongWorkspace.h"
#include "ui/window/SidePanels.h"
#include "ui/window/StatusStrip.h"

namespace kalvo
{

WorkspaceLayout::WorkspaceLayout (Views v, WorkspaceToggles& t) : views (v), toggles (t)
{
    for (auto* tab : { &canvasTab, &songTab, &performanceTab })
    {
        setButtonRole (*tab, KalvoLookAndFeel::tab);
        tab->setTitle (tab->getButtonText() + " workspace");
        views.window.addAndMakeVisible (*tab);
    }
    // No notification, here or in layOut: the tab's state mirrors the view shown and must not act
    // like a click.
    canvasTab.setToggleState (true, juce::dontSendNotification);
}

WorkspaceLayout::TopStripLayout WorkspaceLayout::topStripLayoutFor (juce::Rectangle<int> strip)
{
    TopStripLayout layout;
    // A strip 1000 wide gives the menu min (333, 260) = 260. Of the 740 left, 8 go to the gap and
    // 312 to the tabs, with a tab width of min (104, 100) = 100. A strip 300 wide gives the menu
    // 100; the group shrinks to the 192 that remain and a tab to 64.
    const auto menuWidth = std::min (strip.getWidth() / 3, menuBarMaxWidth);
    layout.menuBar = strip.removeFromLeft (menuWidth).withSizeKeepingCentre (menuWidth, menuBarHeight);

    // The tabs share what the menu bar leaves; a narrow window gives them less, never the menu's place.
    strip.removeFromRight (tabGroupRightGap);
    auto tabs = strip.removeFromRight (tabGroupMaxWidth);
    const auto tabWidth = std::min (tabs.getWidth() / 3, tabMaxWidth);
    layout.canvasTab = tabs.removeFromLeft (tabWidth);
    layout.songTab = tabs.removeFromLeft (tabWidth);
    // The last tab takes the rest of the group, 112 of 312, so the division leaves no unused
    // pixels.
    layout.performanceTab = tabs;
    return layout;
}

void WorkspaceLayout::layOut (juce::Rectangle<int> bounds)
{
    auto area = bounds;

    // Top strip: the menu bar at the left, the view tabs at the right.
    const auto top = topStripLayoutFor (area.removeFromTop (topStripHeight));
    views.menuBar.setBounds (top.menuBar);
    canvasTab.setBounds (top.canvasTab);
    songTab.setBounds (top.songTab);
    performanceTab.setBounds (top.performanceTab);

    const auto canvasMode = ! toggles.isSongViewShown() && ! toggles.isPerformanceViewShown();
    canvasTab.setToggleState (canvasMode, juce::dontSendNotification);
    songTab.setToggleState (toggles.isSongViewShown(), juce::dontSendNotification);
    performanceTab.setToggleState (toggles.isPerformanceViewShown(), juce::dontSendNotification);
    views.menuBar.setVisible (toggles.isMenuBarShown());
    views.toolbar.showSwitchStates (views.live.isQwertyInputOn(), toggles.isMixerButtonOn(),
                                    toggles.isPresetsButtonOn(), toggles.isModPanelShown());

    auto& scenePanel = views.performance.getScenePanel();
    for (juce::Component* c :
         { (juce::Component*) &views.toolbar, (juce::Component*) &views.status, (juce::Component*) &views.canvas,
           (juce::Component*) &scenePanel, (juce::Component*) &views.sides.getTransport() })
        c->setVisible (canvasMode);

    if (auto* view = views.performance.getView(); view != nullptr && toggles.isPerformanceViewShown())
    {
        // The view is opaque and in front: what it covers stays laid out underneath.
        view->setBounds (area);
        view->toFront (false);
    }
    // Raised after the performance view, so the song view ends up in front if both toggles are on.
    if (auto* view = views.song.getView(); view != nullptr && toggles.isSongViewShown())
    {
        view->setBounds (area);
        view->toFront (false);
    }

    views.toolbar.setBounds (area.removeFromTop (MainToolbar::height));
    const auto status = area.removeFromTop (StatusStrip::height);
    views.status.setBounds (status);
    // Shares the status line's rectangle and leaves its right end free for the label, but gives up
    // no more than half: of 400 pixels at most 200.
    scenePanel.setBounds (status.withTrimmedRight (std::min (status.getWidth() / 2, (int) StatusStrip::maxLabelWidth)));

    if (views.live.isKeyboardStripShown())
        views.live.getKeyboardStrip()->setBounds (area.removeFromBottom (ComputerKeyboardStrip::preferredHeight));

    // These calls take their part and return the remainder, so their order fixes the stacking and
    // the canvas gets what is left.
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
