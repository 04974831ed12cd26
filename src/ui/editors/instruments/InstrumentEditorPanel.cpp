/*
 * Carries the setup, frame updates and layout that the built-in instrument panels share. A panel
 * builds its own controls, then finishSetup fills them, registers them and joins the frame clock;
 * from then on frameTick brings modulation and plug-in state into the controls. setNode binds
 * another node and runs the same refresh and registration again. Layout goes from the header row
 * to the portrait, which takes its space from the band handed to it.
 */
#include "ui/editors/instruments/InstrumentEditorPanel.h"

#include "composition/plugins/PluginNode.h"

#include <BinaryData.h>

namespace kalvo
{

InstrumentEditorPanel::PortraitInfo InstrumentEditorPanel::builtInPortrait (const char* instrumentId,
                                                                            const juce::String& description)
{
    int size = 0;
    // Embedded resources are looked up by a name in which the dot of the file name is an
    // underscore, so quadrel.png is found as quadrel_png.
    const auto* data = BinaryData::getNamedResource ((juce::String (instrumentId) + "_png").toRawUTF8(), size);
    return { instrumentId, data, data != nullptr ? size : 0, description };
}

InstrumentEditorPanel::InstrumentEditorPanel (CompositionNode* node, const PortraitInfo& info)
    : NodeEditorPanel (node), portrait (info.instrumentId), portraitInfo (info)
{
    // The panel's height depends on the portrait: whoever places the panel lays it out again.
    portrait.onShownOrHidden = [this]
    {
        if (onLayoutChanged)
            onLayoutChanged();
    };
}

// The pump outlives the panel, so the panel has to leave it before it is gone.
InstrumentEditorPanel::~InstrumentEditorPanel() { UiFrameClock::Pump::instance().removeListener (this); }

PluginNode* InstrumentEditorPanel::getPluginNode() const
{
    auto* node = getNode();
    return node != nullptr ? node->asPluginNode() : nullptr;
}

void InstrumentEditorPanel::setupKnobs (std::span<const KnobSetup> setups, const std::function<void()>& changed)
{
    for (const auto& s : setups)
    {
        // The range comes first: the skew is worked out from the minimum and maximum it sets.
        s.knob.setRange (s.minimum, s.maximum, s.interval, s.defaultValue);
        auto& slider = s.knob.getSlider();
        if (s.skewMidPoint != 0)
            slider.setSkewFactorFromMidPoint (s.skewMidPoint);
        slider.setTextValueSuffix (s.suffix);
        slider.setTitle (s.title);
        // Assigned before setupSliderReadout, so that the readout can chain this handler instead
        // of being replaced by it.
        slider.onValueChange = changed;
        setupSliderReadout (slider, s.readout, s.suffix, s.decimals);
    }
}

ParamKnob* InstrumentEditorPanel::findKnobTitled (const std::vector<ParamKnob*>& knobs, const juce::String& title)
{
    for (auto* knob : knobs)
        if (knob->getSlider().getTitle() == title)
            return knob;
    return nullptr;
}

void InstrumentEditorPanel::setupOutputKnobs (const juce::String& gainTooltip, const juce::String& panTooltip)
{
    output.setupOutputKnobs (
        *this, { gainTooltip, panTooltip, "Node Gain", "Node Pan" }, [this] { return getNode(); },
        [this]
        {
            if (onNodeChanged)
                onNodeChanged (false);
        });
    output.setupReadouts (*this, "Node Gain", "Node Pan");
}

void InstrumentEditorPanel::setupHeaderButtons (bool showRandomize)
{
    output.setupHeaderButtons (
        *this, showRandomize, [this] { randomize(); }, [this] { showPresetMenu(); });
}

void InstrumentEditorPanel::finishSetup()
{
    // Reaches the direct children that are knobs, so a panel must have added its knobs before this
    // call.
    for (auto* child : getChildren())
        if (auto* knob = dynamic_cast<ParamKnob*> (child))
            knob->setValueReadout (true);

    if (portraitInfo.imageData != nullptr && portraitInfo.imageSize > 0)
        portrait.setImage (juce::ImageCache::getFromMemory (portraitInfo.imageData, portraitInfo.imageSize));

    portrait.setImagePlacement (juce::RectanglePlacement::centred);
    portrait.setTitle (portraitInfo.description);
    portrait.setTooltip (portraitInfo.description);
    addChildComponent (portrait);
    portrait.updateVisibility();

    // Virtual calls: made from this base's own constructor they would not reach the subclass.
    refreshControls();
    registerKnobs();

    auto& pump = UiFrameClock::Pump::instance();
    // Removing first keeps a repeated call from listing the panel twice.
    pump.removeListener (this);
    pump.addListener (this, frameRateHz);
}

void InstrumentEditorPanel::setNode (CompositionNode* node)
{
    // Bound first, because refresh and registration look the plug-in up through the node.
    bindNode (node);
    refreshControls();
    registerKnobs();
}

void InstrumentEditorPanel::bindNode (CompositionNode* node) { NodeEditorPanel::setNode (node); }

void InstrumentEditorPanel::frameTick()
{
    const auto* node = getPluginNode();

    if (node == nullptr)
        return;

    output.showModulatedValues (*node);
    syncFromPlugin();
}

void InstrumentEditorPanel::resized()
{
    NodeEditorPanel::resized();
    layoutHeader();
}

void InstrumentEditorPanel::layoutHeader()
{
    const auto row = PanelOutputControls::headerRow (getLocalBounds(), getFreezeButton().isVisible());
    layoutTitleLabels (output.layoutHeaderButtons (row));
}

bool InstrumentEditorPanel::isPortraitShown() const
{
    // Without artwork the portrait would be an empty square.
    return const_cast<InstrumentPortrait&> (portrait).shouldShow() && portrait.getImage().isValid();
}

void InstrumentEditorPanel::placePortrait (juce::Rectangle<int>& band)
{
    constexpr int size = 128, gap = 12;
    const bool show = isPortraitShown();
    portrait.setVisible (show);
    if (! show)
    {
        portrait.setBounds ({});
        return;
    }

    // A band 400 px wide gives a 128 px portrait and keeps 260; one 100 px wide goes to the
    // portrait entirely.
    const int width = std::min (size, band.getWidth());
    portrait.setBounds (band.getX(), band.getCentreY() - size / 2, width, size);
    band.removeFromLeft (std::min (band.getWidth(), width + gap));
}

void InstrumentEditorPanel::showPresetMenu (const juce::StringArray& names, std::function<void (int)> apply)
{
    output.showPresetMenu (*this, names, std::move (apply), onSavePreset, onBrowsePresets);
}

} // namespace kalvo
