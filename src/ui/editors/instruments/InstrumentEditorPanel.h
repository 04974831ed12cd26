#pragma once

#include "ui/editors/NodeEditorPanel.h"
#include "ui/editors/instruments/PanelOutputControls.h"
#include "ui/widgets/InstrumentPortrait.h"
#include "ui/widgets/UiFrameClock.h"

#include <functional>
#include <span>
#include <vector>

namespace kalvo
{

class PluginNode;

/** The base of the built-in instruments' editor panels: the node's gain and pan
    knobs (following their modulation), the "Presets" button with the shared
    preset menu, an optional "Randomize" button, the instrument's portrait, and
    a 15 Hz frame tick through which a panel keeps its controls in step with
    its plug-in.

    A panel builds its controls, calls setupOutputKnobs and setupHeaderButtons,
    and finishSetup last. It keeps no sound state of its own: the plug-in is
    looked up through the node (by id) whenever it is needed.

    Message thread only. */
class InstrumentEditorPanel : public NodeEditorPanel, public UiFrameClock::Listener
{
public:
    static constexpr int frameRateHz = 15;

    struct PortraitInfo
    {
        const char* instrumentId = "";
        const void* imageData = nullptr;
        int imageSize = 0;
        juce::String description;
    };

    /** A built-in instrument's descriptor with its embedded picture, found by the id
        ("quadrel" finds quadrel.png); without one the image stays empty. */
    static PortraitInfo builtInPortrait (const char* instrumentId, const juce::String& description);

    InstrumentEditorPanel (CompositionNode* node, const PortraitInfo& portraitInfo);
    ~InstrumentEditorPanel() override;

    /** Set by the owner: "Save as Preset..." and "Browse All..." of the preset menu. */
    std::function<void()> onSavePreset, onBrowsePresets;

    /** The Presets button: the panel opens the shared menu with its own list. */
    virtual void showPresetMenu() = 0;
    /** Re-reads every control from the plug-in, without notification. */
    virtual void refreshControls() = 0;
    /** Clears and registers the panel's parameter knobs. */
    virtual void registerKnobs() {}
    /** The Randomize button. */
    virtual void randomize() {}
    /** Every frame tick, after the gain and pan display. */
    virtual void syncFromPlugin() {}

    void setNode (CompositionNode* node) override;
    int getContentHeight() const override { return getPreferredHeight(); }

    /** One frame tick as the frame clock runs it. */
    void frameTick() override;
    bool wantsFrameTick() override { return UiFrameClock::isShowing (*this); }
    void resized() override;

    /** The bound node as a plug-in node, looked up by id; null when gone or of another kind. */
    PluginNode* getPluginNode() const;

    PanelOutputControls& getOutputControls() noexcept { return output; }
    InstrumentPortrait& getPortrait() noexcept { return portrait; }

protected:
    /** One knob: its range (skew mid-point 0: none), suffix, slider title and readout label. */
    struct KnobSetup
    {
        ParamKnob& knob;
        double minimum, maximum, interval, defaultValue, skewMidPoint;
        const char *suffix, *title, *readout;
        int decimals;
    };
    /** Sets each knob up as listed; a value change calls changed. */
    void setupKnobs (std::span<const KnobSetup> setups, const std::function<void()>& changed);
    /** The knob whose slider has this title, or null. */
    static ParamKnob* findKnobTitled (const std::vector<ParamKnob*>& knobs, const juce::String& title);

    void setupOutputKnobs (const juce::String& gainTooltip, const juce::String& panTooltip);
    void setupHeaderButtons (bool showRandomize);
    void finishSetup();
    /** NodeEditorPanel::setNode, then the subclasses refresh and register. */
    void bindNode (CompositionNode* node);
    void layoutHeader();
    /** The portrait as a 128 px square at the band's left, vertically centred, and the band
        trimmed 12 px past it; without artwork it is hidden and takes no space. */
    void placePortrait (juce::Rectangle<int>& band);
    /** Whether placePortrait shows the portrait. */
    bool isPortraitShown() const;
    /** The shared preset menu with the panel's list; index is 0-based. */
    void showPresetMenu (const juce::StringArray& names, std::function<void (int)> apply);

    PanelOutputControls output { "Gain", "Pan", "Node gain (dB)", "Node pan" };
    InstrumentPortrait portrait;

private:
    PortraitInfo portraitInfo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentEditorPanel)
};

} // namespace kalvo
