#pragma once

#include "ui/modulation/BipolarArc.h"
#include "ui/modulation/CurveGlyph.h"
#include "ui/modulation/SourceTypeIconComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

class ModulationMatrix;
class TempoModTarget;

/** One route of the modulation matrix as a row of the panel's route list: the
    source's icon and name, an arrow, the target's name, the depth arc, the curve
    glyph, bypass and remove; a right-click opens the rate multiplier, bypass,
    remove and, for the tempo, the drift range. Holds only the route id and looks
    the route up when acting. Message thread. */
class RoutePillCard : public juce::Component
{
public:
    static constexpr int pillHeight = 44;
    static constexpr float rates[] = { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f };

    RoutePillCard (juce::Uuid routeId, ModulationMatrix* matrix);

    std::function<void()> onRemove;
    std::function<void (bool)> onHover;
    std::function<void()> onChanged;
    /** The target's shown name (owner ":" parameter); empty: the name it was registered with. */
    std::function<juce::String (const juce::String& targetId)> targetName;

    void refresh();
    void setDimmed (bool);
    bool isDimmed() const noexcept { return dimmed; }
    void showRouteContextMenu();
    /** The context menu; item ids 1..5 the rates, 10 the drift range, 20 bypass, 21 remove. Empty without the route. */
    juce::PopupMenu buildContextMenu();
    void handleContextMenuResult (int result);
    /** The callbacks of the tempo drift range editor for a tempo target; they hold it weakly. */
    static std::function<void (double, double)> makeDriftRangeSetter (std::weak_ptr<TempoModTarget>);

    const juce::Uuid& getRouteId() const noexcept { return routeId; }
    juce::Colour getPillColour() const noexcept { return pillColour; }
    BipolarArc& getDepthArc() noexcept { return depthArc; }
    CurveGlyph& getCurveGlyph() noexcept { return curveGlyph; }
    juce::TextButton& getBypassButton() noexcept { return bypassButton; }
    juce::TextButton& getRemoveButton() noexcept { return removeButton; }
    juce::Label& getSourceLabel() noexcept { return sourceLabel; }
    juce::Label& getTargetLabel() noexcept { return targetLabel; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    enum MenuItem : int
    {
        firstRateItem = 1,
        driftRangeItem = 10,
        bypassItem = 20,
        removeItem = 21
    };

    void openDriftRangeEditor();
    void notifyChanged();

    juce::Uuid routeId;
    ModulationMatrix* matrix = nullptr;
    SourceTypeIconComponent typeIcon;
    juce::Label sourceLabel, arrowLabel, targetLabel;
    BipolarArc depthArc;
    CurveGlyph curveGlyph;
    juce::TextButton bypassButton, removeButton;
    juce::Colour pillColour;
    bool dimmed = false, hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoutePillCard)
};

} // namespace kalvo
