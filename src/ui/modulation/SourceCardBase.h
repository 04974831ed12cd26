#pragma once

#include "ui/modulation/LiveScopeStrip.h"
#include "ui/modulation/RouteHandleButton.h"
#include "ui/modulation/SourceTypeIconComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

class ModSource;
class ModulationMatrix;

/** What every source card of the modulation panel shares: the frame with the
    source's colour bar, a header (type icon, editable name, "+ Route", route
    count, overflow menu, remove), a live scope along the bottom, and a body
    the card of each kind fills.

    Message thread only. The card holds the source by pointer while it is
    shown; retire() is called before its source may go, after which the card
    never reads it again (the panel deletes retired cards on a later turn). */
class SourceCardBase : public juce::Component, public juce::Label::Listener
{
public:
    static constexpr int scopeRowHeight = 28;

    SourceCardBase (ModSource* source, ModulationMatrix* matrix);
    ~SourceCardBase() override;

    std::function<void()> onRemove;
    std::function<void()> onShowRoutes;
    std::function<void (bool)> onHover;
    std::function<void()> onChanged;
    std::function<void()> onAddRoute;
    /** The route handle was dropped on a knob or parameter standing for the target id. */
    std::function<void (const juce::String&)> onRouteDropped;

    //==============================================================================
    virtual int getBodyHeight() const = 0;
    virtual bool showsLiveScope() const { return true; }
    /** Re-reads the source into the card; kinds extend it and call the base first. */
    virtual void refresh();
    virtual void layoutBody (juce::Rectangle<int> body) = 0;
    /** Stops everything that reads the source by itself (timers, the scope) and
        forgets the source; kinds with timers extend it and call the base. */
    virtual void retire();

    //==============================================================================
    int getPreferredHeight() const;
    int countRoutes() const;
    void setDimmed (bool);
    bool isDimmed() const noexcept { return dimmed; }
    bool isHovered() const noexcept { return hovered; }
    void showOverflowMenu();
    /** Runs the overflow item with that menu code (1 "Show routes", 2 "Cycle color", 3 "Remove"). */
    void handleOverflowResult (int result);
    juce::PopupMenu buildOverflowMenu() const;

    ModSource* getSource() const noexcept { return source; }
    ModulationMatrix* getMatrix() const noexcept { return matrix; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    RouteHandleButton& getAddRouteButton() noexcept { return addRouteButton; }
    juce::TextButton& getRoutesButton() noexcept { return routesButton; }
    juce::TextButton& getOverflowButton() noexcept { return overflowButton; }
    juce::TextButton& getRemoveButton() noexcept { return removeButton; }
    LiveScopeStrip& getLiveScope() noexcept { return *liveScope; }
    SourceTypeIconComponent& getTypeIcon() noexcept { return typeIcon; }

    //==============================================================================
    void labelTextChanged (juce::Label*) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    /** The source's colour (textDim without one). */
    juce::Colour getSourceColour() const;

private:
    ModSource* source = nullptr;
    ModulationMatrix* matrix = nullptr;
    SourceTypeIconComponent typeIcon;
    juce::Label nameLabel;
    RouteHandleButton addRouteButton;
    juce::TextButton routesButton, overflowButton, removeButton;
    std::unique_ptr<LiveScopeStrip> liveScope;
    bool dimmed = false, hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceCardBase)
};

/** Draws the frame of a card or pill: the tinted body, the colour bar on the
    left and the outline; every child takes the alpha of a dimmed frame. */
void paintModulationCardFrame (juce::Graphics&, juce::Component&, juce::Colour barColour, bool dimmed, bool hovered);

/** The hover of a card or pill: set on entering; cleared only when the mouse
    leaves the component itself (moving onto a child keeps it). Reports and
    repaints on a change. */
void followCardHover (juce::Component&, const juce::MouseEvent&, bool entering, bool& hovered,
                      const std::function<void (bool)>& onHover);

} // namespace kalvo
