#pragma once

#include "ui/widgets/ParamKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

class CompositionNode;
class NodeEditorPanel;

/** What the built-in instrument and effect panels share around their own
    controls: the node's output gain and pan knobs, which follow the node's
    modulation, and the "Randomize" and "Presets" header buttons with the
    shared preset menu.

    Holds no node: the panel hands in the node it looked up by id each time.
    Message thread only. */
class PanelOutputControls
{
public:
    static constexpr int randomizeWidth = 88, presetsWidth = 76, buttonGap = 8, titleGap = 12;
    static constexpr int saveItemId = 10000, browseItemId = 10001;
    static constexpr float modulationThreshold = 1.0e-7f;

    struct Texts
    {
        juce::String gainTooltip, panTooltip, gainTitle, panTitle;
    };

    /** The knobs with their captions and tooltips (none when empty). */
    PanelOutputControls (juce::String gainCaption, juce::String panCaption, juce::String gainTooltip = {},
                         juce::String panTooltip = {});

    /** Adds the knobs to the panel; a non-empty tooltip of texts replaces the knob's own;
        findNode gives the bound node (or null); changed reports a live edit. */
    void setupOutputKnobs (juce::Component& panel, const Texts& texts, std::function<CompositionNode*()> findNode,
                           std::function<void()> changed);

    /** Adds "Presets" always and "Randomize" when asked. */
    void setupHeaderButtons (juce::Component& panel, bool showRandomize, std::function<void()> randomize,
                             std::function<void()> presets, const juce::String& randomizeTooltip = {},
                             const juce::String& presetsTooltip = {});

    /** The header's button row: the top 40 px inset by 12 and 4, 32 px less at the right for a freeze toggle. */
    static juce::Rectangle<int> headerRow (juce::Rectangle<int> panelBounds, bool freezeVisible);

    /** The knobs' status readouts under the labels (gain in dB with 1 decimal, pan with 2), and
        their song automation bound to the node's "gain" and "pan" whatever the labels say.
        After setupOutputKnobs. */
    void setupReadouts (NodeEditorPanel& panel, const juce::String& gainLabel, const juce::String& panLabel);

    /** Places the buttons at the right of the header row and returns what is left for the titles. */
    juce::Rectangle<int> layoutHeaderButtons (juce::Rectangle<int> row);

    /** The knobs show the node's stored gain and pan, without notification. */
    void showStoredValues (const CompositionNode& node);
    /** The knobs show the modulated gain and pan while a modulation moves them, without notification. */
    void showModulatedValues (const CompositionNode& node);

    /** The slider shows the node parameter's value plus its modulation offset (clamped) while the
        offset is not 0, without notification; missing parameters are skipped. */
    static void showModulatedValue (juce::Slider& slider, const CompositionNode& node, const juce::String& parameterId);

    /** The shared menu: "Built-in Presets" (ids 1..N), "Save as Preset..." and "Browse All...",
        shown asynchronously at the Presets button. save and browse are the owner's callbacks
        (members of owner); without them the window's actions save or browse. Nothing happens
        once the owner is gone. */
    void showPresetMenu (NodeEditorPanel& owner, const juce::StringArray& names, std::function<void (int)> apply,
                         const std::function<void()>& save, const std::function<void()>& browse);

    /** The menu the Presets button opens (for tests and the asynchronous show). */
    static juce::PopupMenu makePresetMenu (const juce::StringArray& names);

    /** Runs what a menu result asks for: 1..N applies preset result - 1. */
    static void runPresetMenuResult (int result, int numPresets, const std::function<void (int)>& apply,
                                     const std::function<void()>& save, const std::function<void()>& browse);

    ParamKnob gainKnob, panKnob;
    juce::TextButton randomizeButton { "Randomize" }, presetsButton { "Presets" };

private:
    bool randomizeShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelOutputControls)
};

} // namespace kalvo
