/*
 * Connects a pair of gain and pan knobs, the Randomize and Presets buttons and the presets menu to
 * the panel that shows them. Knob edits go straight into the plug-in node, which is looked up at
 * each edit, while stored and modulated values are shown without notification so that displaying a
 * value never writes it back. The header is laid out from the right, and what remains of the row
 * is returned to the caller. The menu is built, shown asynchronously and its result dispatched in
 * three separate steps.
 */
#include "ui/editors/instruments/PanelOutputControls.h"

#include "composition/plugins/PluginNode.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/editors/NodeEditorPanel.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"

namespace kalvo
{

namespace
{
constexpr int presetsRole = 0, randomizeRole = 2;
} // namespace

// Shows the stored value plus the modulation offset, held within the parameter's range: with a
// range of -1 to 1, a value of 0.8 and an offset of 0.5 show as 1. With an unknown parameter or an
// offset within the threshold the slider is left as it is, so returning to the stored value is the
// job of showStoredValues.
void PanelOutputControls::showModulatedValue (juce::Slider& slider, const CompositionNode& node,
                                              const juce::String& parameterId)
{
    const auto* parameter = node.findParameter (parameterId);

    if (parameter == nullptr || std::abs (parameter->getModulationOffset()) <= modulationThreshold)
        return;

    const auto shown =
        juce::jlimit (parameter->minimum, parameter->maximum, parameter->getValue() + parameter->getModulationOffset());
    // Silent, or the slider's callback would store the modulated value as the node's own setting.
    slider.setValue (shown, juce::dontSendNotification);
}

PanelOutputControls::PanelOutputControls (juce::String gainCaption, juce::String panCaption, juce::String gainTooltip,
                                          juce::String panTooltip)
    : gainKnob (gainCaption, gainTooltip), panKnob (panCaption, panTooltip)
{
}

// Both functions must be non-empty, because the callbacks call them unchecked. The callbacks run
// changed even when findNode gives no plug-in node and nothing was written.
void PanelOutputControls::setupOutputKnobs (juce::Component& panel, const Texts& texts,
                                            std::function<CompositionNode*()> findNode, std::function<void()> changed)
{
    gainKnob.setRange (PluginNode::minGainDb, PluginNode::maxGainDb, 0.1, 0.0, texts.gainTooltip);
    gainKnob.getSlider().setTextValueSuffix (" dB");
    gainKnob.getSlider().setTitle (texts.gainTitle);
    // Attached after the range is set, so that a value change caused by the first setup does not
    // reach the node.
    gainKnob.getSlider().onValueChange = [this, findNode, changed]
    {
        if (auto* node = findNode(); node != nullptr && node->asPluginNode() != nullptr)
            node->asPluginNode()->setNodeGainDb ((float) gainKnob.getSlider().getValue());
        changed();
    };
    panel.addAndMakeVisible (gainKnob);

    panKnob.setRange (-1.0, 1.0, 0.01, 0.0, texts.panTooltip);
    panKnob.getSlider().setTitle (texts.panTitle);
    panKnob.getSlider().onValueChange = [this, findNode, changed]
    {
        if (auto* node = findNode(); node != nullptr && node->asPluginNode() != nullptr)
            node->asPluginNode()->setNodePan ((float) panKnob.getSlider().getValue());
        changed();
    };
    panel.addAndMakeVisible (panKnob);

    gainKnob.setValueReadout (true);
    panKnob.setValueReadout (true);
}

// Kept apart from setupOutputKnobs, which accepts any component: readouts and automation binding
// are services of NodeEditorPanel.
void PanelOutputControls::setupReadouts (NodeEditorPanel& panel, const juce::String& gainLabel,
                                         const juce::String& panLabel)
{
    panel.setupSliderReadout (gainKnob.getSlider(), gainLabel, " dB", 1);
    panel.setupSliderReadout (panKnob.getSlider(), panLabel, "", 2);
    // By id: "Node Gain" names no parameter, and an effect's own "Gain" would make "Gain" ambiguous.
    panel.bindAutomationSlider (gainKnob.getSlider(), {}, "gain");
    panel.bindAutomationSlider (panKnob.getSlider(), {}, "pan");
}

void PanelOutputControls::setupHeaderButtons (juce::Component& panel, bool showRandomize,
                                              std::function<void()> randomize, std::function<void()> presets,
                                              const juce::String& randomizeTooltip, const juce::String& presetsTooltip)
{
    // Remembered for layoutHeaderButtons, which must reserve no space for a button that was never
    // added to the panel.
    randomizeShown = showRandomize;

    if (showRandomize)
    {
        randomizeButton.setColour (juce::TextButton::buttonColourId, KalvoTheme::accent().withAlpha (0.3f));
        randomizeButton.setTitle ("Randomize");
        randomizeButton.setTooltip (randomizeTooltip);
        randomizeButton.onClick = std::move (randomize);
        setButtonRole (randomizeButton, randomizeRole);
        panel.addAndMakeVisible (randomizeButton);
    }

    presetsButton.setColour (juce::TextButton::buttonColourId, KalvoTheme::surface().brighter (0.15f));
    presetsButton.setTitle ("Presets");
    presetsButton.setTooltip (presetsTooltip);
    presetsButton.onClick = std::move (presets);
    setButtonRole (presetsButton, presetsRole);
    panel.addAndMakeVisible (presetsButton);
}

// For a panel 600 wide and at least 40 high the row is 576 by 32 at an offset of (12, 4), and 544
// wide when the freeze control needs its space. The bounds are a copy, so the caller's rectangle
// keeps its full height.
juce::Rectangle<int> PanelOutputControls::headerRow (juce::Rectangle<int> panelBounds, bool freezeVisible)
{
    constexpr int headerHeight = 40, insetX = 12, insetY = 4, freezeSpace = 32;
    const auto header = panelBounds.removeFromTop (std::min (headerHeight, panelBounds.getHeight()));
    auto row = juce::Rectangle<int> (header.getX() + insetX, header.getY() + insetY,
                                     std::max (0, header.getWidth() - 2 * insetX),
                                     std::max (0, header.getHeight() - 2 * insetY));
    if (freezeVisible)
        row.removeFromRight (freezeSpace);
    return row;
}

// Randomize takes the right end and Presets sits to its left, or moves to the end without it. The
// cuts stop at the width available, so a row that is too narrow gives empty buttons and an empty
// remainder.
juce::Rectangle<int> PanelOutputControls::layoutHeaderButtons (juce::Rectangle<int> row)
{
    if (randomizeShown)
    {
        randomizeButton.setBounds (row.removeFromRight (randomizeWidth));
        row.removeFromRight (buttonGap);
    }

    presetsButton.setBounds (row.removeFromRight (presetsWidth));
    row.removeFromRight (titleGap);
    return row;
}

// A node that is not a plug-in node leaves both knobs unchanged.
void PanelOutputControls::showStoredValues (const CompositionNode& node)
{
    if (const auto* plugin = node.asPluginNode())
    {
        gainKnob.getSlider().setValue (plugin->getNodeGainDb(), juce::dontSendNotification);
        panKnob.getSlider().setValue (plugin->getNodePan(), juce::dontSendNotification);
    }
}

void PanelOutputControls::showModulatedValues (const CompositionNode& node)
{
    showModulatedValue (gainKnob.getSlider(), node, "gain");
    showModulatedValue (panKnob.getSlider(), node, "pan");
}

// Preset ids start at 1 because a dismissed menu reports 0. The ids of the save and browse items
// must stay outside 1 to names.size(), since runPresetMenuResult tests the preset range first.
// Without names the submenu and its separator are left out.
juce::PopupMenu PanelOutputControls::makePresetMenu (const juce::StringArray& names)
{
    juce::PopupMenu menu;

    if (! names.isEmpty())
    {
        juce::PopupMenu builtIn;
        for (int i = 0; i < names.size(); ++i)
            builtIn.addItem (i + 1, names[i]);
        menu.addSubMenu ("Built-in Presets", builtIn);
        menu.addSeparator();
    }

    menu.addItem (saveItemId, "Save as Preset...");
    menu.addItem (browseItemId, "Browse All...");
    return menu;
}

// Turns the menu id back into a 0-based index: result 3 calls apply (2). A result that matches no
// item, or whose callback is empty, does nothing.
void PanelOutputControls::runPresetMenuResult (int result, int numPresets, const std::function<void (int)>& apply,
                                               const std::function<void()>& save, const std::function<void()>& browse)
{
    if (result >= 1 && result <= numPresets)
    {
        if (apply)
            apply (result - 1);
    }
    else if (result == saveItemId)
    {
        if (save)
            save();
    }
    else if (result == browseItemId)
    {
        if (browse)
            browse();
    }
}

// The menu returns its result after this method has ended. So apply is moved into the callback and
// the number of names is copied, but save and browse are kept only by address: pass members of the
// owner, not temporaries.
void PanelOutputControls::showPresetMenu (NodeEditorPanel& owner, const juce::StringArray& names,
                                          std::function<void (int)> apply, const std::function<void()>& save,
                                          const std::function<void()>& browse)
{
    juce::Component::SafePointer<NodeEditorPanel> safeOwner (&owner);
    const auto numPresets = names.size();
    // Members of the owner: read only while the safe pointer says it is alive.
    const auto* saveCallback = &save;
    const auto* browseCallback = &browse;

    makePresetMenu (names).showMenuAsync (
        popupOptionsFor (&presetsButton),
        [safeOwner, numPresets, apply = std::move (apply), saveCallback, browseCallback] (int result)
        {
            if (safeOwner == nullptr || result == 0)
                return;

            auto* panel = safeOwner.getComponent();
            // Read when an item is chosen, not when the menu opens, so the action concerns the
            // node the panel is bound to by then.
            const auto nodeId = panel->getNodeId();
            // The panel's own callback takes precedence; without one the shared actions handle the
            // node by its id, and with neither the choice has no effect. The callback is tested
            // only now, so one that was set while the menu was open still counts.
            const auto save = [panel, saveCallback, nodeId]
            {
                if (*saveCallback)
                    (*saveCallback)();
                else if (panel->actions != nullptr)
                    panel->actions->savePreset (nodeId);
            };
            const auto browse = [panel, browseCallback, nodeId]
            {
                if (*browseCallback)
                    (*browseCallback)();
                else if (panel->actions != nullptr)
                    panel->actions->browsePresets (nodeId);
            };
            runPresetMenuResult (result, numPresets, apply, save, browse);
        });
}

} // namespace kalvo
