/*
 * Edits a node that hosts an outside plug-in: the sliders write to the node, while a timer polls
 * it to show modulation and to show or hide the MIDI-effect switch. The handlers look the node up
 * again through getPluginNode and leave the plug-in alone when that gives null. Values travel from
 * node to controls without notification, so showing them does not count as an edit. Switching the
 * MIDI-effect role reaches beyond the node: it changes connections or tracks, resolves the hosting
 * again and then reports the changed ports.
 */
#include "ui/editors/instruments/PluginEditorPanel.h"

#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"
#include "engine/AudioTrack.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/editors/instruments/PanelOutputControls.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
constexpr int rowHeight = 28, labelWidth = 40, textBoxWidth = 50, textBoxHeight = 18;
constexpr int inset = 6, rowGap = 4, buttonGap = 8, buttonIndent = 40, toggleIndent = 20, toggleHeight = 24;

void setupSlider (juce::Slider& slider, double minimum, double maximum, double interval, const char* suffix)
{
    slider.setRange (minimum, maximum, interval);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, textBoxHeight);
    slider.setTextValueSuffix (suffix);
    // Zero is neutral for both gain and pan, so a double-click, or a single click with Alt held,
    // returns there.
    slider.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
}

// Hands out no more height than is left, so the last rows of a short panel shrink instead of
// running past its bottom: with 20 px left, a 28 px row gets 20 and the next one 0.
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)
{
    return area.removeFromTop (std::min (height, area.getHeight()));
}
} // namespace

PluginEditorPanel::PluginEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    // The ranges must be set before the values are loaded: a slider limits a value to its range,
    // so a gain of -12 dB would be lost in the default range of 0 to 10.
    setupControls();
    refreshFromNode();
    startTimerHz (refreshHz);
}

PluginEditorPanel::~PluginEditorPanel() { stopTimer(); }

PluginNode* PluginEditorPanel::getPluginNode() const
{
    auto* node = getNode();
    return node != nullptr ? node->asPluginNode() : nullptr;
}

void PluginEditorPanel::setupControls()
{
    for (auto* label : { &gainLabel, &panLabel })
    {
        label->setColour (juce::Label::textColourId, KalvoTheme::textDim());
        label->setFont (KalvoLookAndFeel::getUiFont (10.0f, 1));
        addAndMakeVisible (*label);
    }

    setupSlider (gainSlider, PluginNode::minGainDb, PluginNode::maxGainDb, 0.1, " dB");
    gainSlider.setTitle ("Gain");
    gainSlider.onValueChange = [this]
    {
        if (auto* node = getPluginNode())
            node->setNodeGainDb ((float) gainSlider.getValue());
        if (onNodeChanged)
            onNodeChanged (false);
    };
    addAndMakeVisible (gainSlider);

    setupSlider (panSlider, -1.0, 1.0, 0.01, "");
    panSlider.setTitle ("Pan");
    panSlider.onValueChange = [this]
    {
        if (auto* node = getPluginNode())
            node->setNodePan ((float) panSlider.getValue());
        if (onNodeChanged)
            onNodeChanged (false);
    };
    addAndMakeVisible (panSlider);

    openButton.onClick = [this] { openPluginWindow(); };
    addAndMakeVisible (openButton);

    midiEffectToggle.setColour (juce::ToggleButton::textColourId, KalvoTheme::text());
    midiEffectToggle.setColour (juce::ToggleButton::tickColourId, KalvoTheme::midiPort());
    midiEffectToggle.onClick = [this] { applyMidiEffectToggle(); };
    addChildComponent (midiEffectToggle);
}

// An effect without MIDI output never qualifies. Turning the role on clears the effect flag, so
// the switch still applies afterwards and can turn the role off again.
bool PluginEditorPanel::midiEffectSwitchApplies (const PluginNode* node)
{
    return node != nullptr && node->internalType.isEmpty() && (! node->effect || node->producesMidi());
}

void PluginEditorPanel::refreshFromNode()
{
    const auto* node = getPluginNode();

    if (node == nullptr)
        return;

    gainSlider.setValue (node->getNodeGainDb(), juce::dontSendNotification);
    panSlider.setValue (node->getNodePan(), juce::dontSendNotification);
    midiEffectToggle.setToggleState (node->midiEffect, juce::dontSendNotification);
    midiEffectToggle.setVisible (midiEffectSwitchApplies (node));
}

void PluginEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    // Read before refreshFromNode changes it, to tell whether the new node needs another panel
    // height.
    const auto wasVisible = midiEffectToggle.isVisible();

    if (getPluginNode() == nullptr)
        return;

    refreshFromNode();

    if (wasVisible != midiEffectToggle.isVisible())
    {
        resized();
        if (onLayoutChanged)
            onLayoutChanged();
    }
}

// The 28 px difference is the toggle's 24 px row plus the 4 px gap above it.
int PluginEditorPanel::getPreferredHeight() const
{
    return midiEffectToggle.isVisible() ? preferredHeightWithToggle : preferredHeight;
}

void PluginEditorPanel::openPluginWindow()
{
    auto* node = getPluginNode();

    if (node == nullptr)
        return;

    if (auto* external = kindCast<engine::ExternalPlugin> (node->getPlugin()))
        external->windowState.showWindowExplicitly();
}

void PluginEditorPanel::applyMidiEffectToggle()
{
    auto* node = getPluginNode();

    if (node == nullptr || project == nullptr)
        return;

    const auto on = midiEffectToggle.getToggleState();

    if (! on && node->midiEffect)
    {
        // A plug-in hosted by an instrument node is moved back to its holding track first, while
        // it is still marked as a MIDI effect; the code below then releases that track.
        if (! node->hostInstrumentNodeId.isNull())
            project->getMidiEffectHost().moveMidiEffectToHoldingTrack (node);

        // The pointer is carried out of the locked block so that renaming and muting the track do
        // not keep the clock thread waiting.
        engine::Track* holding = nullptr;
        {
            // The clock thread reads these flags while it routes notes.
            const juce::ScopedLock sl (project->getGraphLock());
            node->midiEffect = false;
            node->effect = node->isEffect();
            holding = node->holdingTrack;
            node->holdingTrack = nullptr;
            node->midiEffectHosting = PluginNode::Unconnected;
        }

        // The holding track becomes the node's ordinary track: it takes the node's name, is muted
        // if the plug-in is an effect, and its volume goes to 0 dB.
        if (holding != nullptr)
        {
            holding->setName (node->name);
            holding->setMute (node->effect);

            if (auto* audioTrack = kindCast<engine::AudioTrack> (holding))
                if (auto* volume = audioTrack->getVolumePlugin())
                    volume->setVolumeDb (0.0f);
        }
    }
    else if (on && ! node->midiEffect)
    {
        // An audio effect loses its connections before its flags change, because its ports are
        // different once it is a MIDI effect.
        if (node->effect)
            project->disconnectAll (node);

        {
            const juce::ScopedLock sl (project->getGraphLock());
            node->midiEffect = true;
            node->effect = false;
        }

        // Runs after the flags are set and outside the lock.
        project->getMidiEffectHost().ensureMidiEffectHoldingTrack (node);
    }

    // Runs for all nodes, and also when the toggle already matched the node, since neither branch
    // above returns.
    project->getMidiEffectHost().resolveAllMidiEffectHosting();

    if (onNodeChanged)
        onNodeChanged (true);

    if (midiEffectToggled)
        midiEffectToggled (node);
    else if (actions != nullptr)
        actions->rebuildNodeComponent (getNodeId()); // its ports changed
}

void PluginEditorPanel::refresh()
{
    const auto* node = getPluginNode();

    if (node == nullptr)
        return;

    // The flags behind this answer can change without a call to setNode, so the timer compares it
    // with what is shown and lays out again only on a difference.
    if (const auto applies = midiEffectSwitchApplies (node); applies != midiEffectToggle.isVisible())
    {
        midiEffectToggle.setVisible (applies);
        midiEffectToggle.setToggleState (node->midiEffect, juce::dontSendNotification);
        resized();
        if (onLayoutChanged)
            onLayoutChanged();
    }

    // Shown without notification: otherwise onValueChange would store the modulated value as the
    // node's own gain or pan.
    PanelOutputControls::showModulatedValue (gainSlider, *node, "gain");
    PanelOutputControls::showModulatedValue (panSlider, *node, "pan");
}

void PluginEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds().reduced (inset);

    auto gainRow = takeTop (area, rowHeight);
    gainLabel.setBounds (gainRow.removeFromLeft (labelWidth));
    gainSlider.setBounds (gainRow);
    takeTop (area, rowGap);

    auto panRow = takeTop (area, rowHeight);
    panLabel.setBounds (panRow.removeFromLeft (labelWidth));
    panSlider.setBounds (panRow);
    takeTop (area, buttonGap);

    const auto buttonRow = takeTop (area, rowHeight);
    // takeTop leaves the area's x and width alone, so the button is centred by the same indent on
    // both sides: 300 px of width give a 220 px button.
    openButton.setBounds (area.getX() + buttonIndent, buttonRow.getY(),
                          std::max (0, area.getWidth() - 2 * buttonIndent), buttonRow.getHeight());
    takeTop (area, rowGap);

    if (midiEffectToggle.isVisible())
    {
        const auto toggleRow = takeTop (area, toggleHeight);
        midiEffectToggle.setBounds (area.getX() + toggleIndent, toggleRow.getY(),
                                    std::max (0, area.getWidth() - 2 * toggleIndent), toggleRow.getHeight());
    }
}

} // namespace kalvo
