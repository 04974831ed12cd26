/*
 * Runs the shared part of a node editor: header, height drag, knob refresh and slider automation.
 * The constructor and setNode fill the header straight from the node they are handed, while later
 * reads look the node up with getNode() and have to cope with null. Edits from the freeze button
 * and the name label write to the node first and then call onNodeChanged. The timer drives
 * refreshTick, which copies modulated values into the registered knobs without notifying, so that
 * showing modulation does not count as an edit. Knobs come in through registerKnob for readouts
 * and registerParameterKnob for modulation, drop targets and automation.
 */
#include "ui/editors/NodeEditorPanel.h"

#include "composition/nodes/CompositionNode.h"
#include "core/project/KalvoProject.h"
#include "ui/editors/SliderAutomationHook.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/modulation/RouteDropTargets.h"

#include <algorithm>

namespace kalvo
{

namespace
{
constexpr int headerInsetX = 8, headerInsetY = 4, freezeButtonWidth = 24, typeLabelPadding = 12;
constexpr float cornerSize = 4.0f;

// With no decimals the value is rounded to a whole number, so 2.6 reads "3"; with one decimal it
// reads "2.6".
juce::String formatNumber (double value, int decimals)
{
    return decimals > 0 ? juce::String (value, decimals) : juce::String (juce::roundToInt (value));
}
}

NodeEditorPanel::NodeEditorPanel (CompositionNode* node) : freezeButton (juce::String::charToString (freezeGlyph))
{
    if (node != nullptr)
        nodeId = node->getId();

    nameLabel.setJustificationType (juce::Justification::centredLeft);
    // A double click starts editing, a single click does not, and losing the focus keeps the typed
    // text instead of discarding it.
    nameLabel.setEditable (false, true, false);
    nameLabel.addListener (this);
    addAndMakeVisible (nameLabel);

    typeLabel.setJustificationType (juce::Justification::centredLeft);
    typeLabel.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
    addAndMakeVisible (typeLabel);

    freezeButton.setClickingTogglesState (true);
    freezeButton.setTitle ("Freeze");
    freezeButton.setTooltip ("Freeze: repeat the same random draws every cycle");
    freezeButton.onClick = [this]
    {
        // The button has already flipped its toggle state when onClick runs, so that state is the
        // new value for the node.
        if (auto* n = getNode())
        {
            n->setFrozen (freezeButton.getToggleState());
            if (onNodeChanged)
                onNodeChanged (true);
        }
    };
    // The node is passed on directly: project is still null during construction, so getNode()
    // would find nothing. The button comes before the title because refreshTitleFrom ends in
    // resized(), which gives the button its share of the header row.
    showFreezeButtonFor (node);

    refreshTimer.startTimerHz (refreshHz);
    updateColours();
    refreshTitleFrom (node);
}

NodeEditorPanel::~NodeEditorPanel()
{
    refreshTimer.stopTimer();
    nameLabel.removeListener (this);
}

//==============================================================================
void NodeEditorPanel::setNode (CompositionNode* node)
{
    // The id changes first because the drop targets below are built from it. Automation hooks need
    // no such pass, as they read the panel's node id at each gesture.
    nodeId = node != nullptr ? node->getId() : juce::Uuid::null();
    for (auto& record : parameterKnobs)
        if (record.knob != nullptr)
            markRouteDropTarget (*record.knob, record.parameterId);
    showFreezeButtonFor (node);
    refreshTitleFrom (node);
}

int NodeEditorPanel::getPreferredHeight() const { return basePreferredHeight; }

int NodeEditorPanel::getContentHeight() const { return 0; }

void NodeEditorPanel::coloursChanged() {}

void NodeEditorPanel::periodicRefresh() {}

CompositionNode* NodeEditorPanel::getNode() const
{
    // The detached node wins over the project lookup, even when nodeId also names a node in the
    // project.
    if (detachedNode != nullptr)
        return detachedNode;
    return project != nullptr && ! nodeId.isNull() ? project->findNode (nodeId) : nullptr;
}

juce::Rectangle<int> NodeEditorPanel::getContentBounds() const
{
    // A panel of 300 by 240 leaves 200 below the header and returns x 8, y 48, width 284, height
    // 184. At the base height of 56 the content height comes to 0, and the clamps keep smaller
    // panels from going negative.
    const auto belowHeader = std::max (0, getHeight() - headerHeight);
    return { 8, headerHeight + 8, std::max (0, getWidth() - 16), std::max (0, belowHeader - 16) };
}

void NodeEditorPanel::refreshTitle() { refreshTitleFrom (getNode()); }

// A node named "Pattern" that the user called "Bass" shows "Bass" and "(Pattern)"; without a user
// name only "Pattern" shows. The texts are set without notification, otherwise labelTextChanged
// would take them for a rename and write them back to the node.
void NodeEditorPanel::refreshTitleFrom (const CompositionNode* node)
{
    if (node == nullptr)
    {
        nameLabel.setText ({}, juce::dontSendNotification);
        typeLabel.setText ({}, juce::dontSendNotification);
    }
    else if (node->displayName.isEmpty())
    {
        nameLabel.setText (node->name, juce::dontSendNotification);
        typeLabel.setText ({}, juce::dontSendNotification);
    }
    else
    {
        nameLabel.setText (node->displayName, juce::dontSendNotification);
        typeLabel.setText ("(" + node->name + ")", juce::dontSendNotification);
    }

    // The label widths depend on the text and on the freeze button, and neither change alters the
    // panel's bounds, so the layout has to be asked for here.
    resized();
}

// Does not lay out the header itself; callers follow it with refreshTitleFrom, which does. Setting
// the toggle state without notification keeps onClick from running for a state that came from the
// node.
void NodeEditorPanel::showFreezeButtonFor (const CompositionNode* node)
{
    if (node != nullptr && node->usesRandomness())
    {
        addAndMakeVisible (freezeButton);
        freezeButton.setToggleState (node->frozen, juce::dontSendNotification);
    }
    else
    {
        removeChildComponent (&freezeButton);
        // Removing the button from its parent leaves its visible flag set, and resized() tests
        // that flag. Without this line the row would still give up 24 px to a button that is not
        // there.
        freezeButton.setVisible (false);
    }
}

//==============================================================================
void NodeEditorPanel::registerParameterKnob (ParamKnob& knob, const juce::String& parameterId)
{
    parameterKnobs.push_back ({ &knob, parameterId, false });
    markRouteDropTarget (knob, parameterId);
    // Automation ids carry no leading colon: ":plugin:gain" is bound as "plugin:gain", while the
    // modulation record and the drop target keep the colon.
    bindAutomationSlider (knob.getSlider(), {},
                          parameterId.startsWithChar (':') ? parameterId.substring (1) : parameterId);
}

// Both ":cycle" and "cycle" end up as "<node id>:cycle". Without a node the target id is set to an
// empty string, which replaces the id of the node shown before.
void NodeEditorPanel::markRouteDropTarget (ParamKnob& knob, const juce::String& parameterId) const
{
    // A route handle dropped on the knob modulates this node's parameter ("<node id>:<parameter id>").
    RouteDropTargets::setTargetId (
        knob, nodeId.isNull() ? juce::String()
                              : nodeId.toString() + (parameterId.startsWithChar (':') ? "" : ":") + parameterId);
}

NodeEditorPanel::SliderAutomationHook* NodeEditorPanel::findAutomationHook (const juce::Slider& slider) const
{
    for (auto& hook : automationHooks)
        if (hook->getSlider() == &slider)
            return hook.get();
    return nullptr;
}

void NodeEditorPanel::pruneAutomationHooks()
{
    automationHooks.erase (std::remove_if (automationHooks.begin(), automationHooks.end(),
                                           [] (const auto& hook) { return hook->getSlider() == nullptr; }),
                           automationHooks.end());
}

void NodeEditorPanel::bindAutomationSlider (juce::Slider& slider, const juce::String& label,
                                            const juce::String& parameterId)
{
    // Pruning here keeps the list from growing when a panel rebuilds its controls and binds the
    // new sliders.
    pruneAutomationHooks();
    auto* hook = findAutomationHook (slider);
    if (hook == nullptr)
        hook = automationHooks.emplace_back (std::make_unique<SliderAutomationHook> (*this, slider)).get();

    if (label.isNotEmpty())
        hook->setLabel (label);
    if (parameterId.isNotEmpty())
    {
        hook->setParameterId (parameterId);
        slider.getProperties().set ("kalvoParameterId", parameterId);
    }

    // A slider inside a ParamKnob gets its menu from the knob's right click, and the hook's own
    // mouseDown stands back for such sliders. The slider must already be the knob's child when it
    // is bound, or this wiring is skipped.
    if (auto* knob = dynamic_cast<ParamKnob*> (slider.getParentComponent()))
    {
        // The knob may keep this callback longer than the panel or the slider lives, hence the
        // safe pointers. The hook is looked up at the click, not captured, since it may be gone by
        // then.
        knob->onRightClick = [safePanel = juce::Component::SafePointer<NodeEditorPanel> (this),
                              safeSlider = juce::Component::SafePointer<juce::Slider> (&slider)]
        {
            if (safePanel == nullptr || safeSlider == nullptr)
                return;
            if (auto* h = safePanel->findAutomationHook (*safeSlider))
                h->menu();
        };
    }
}

void NodeEditorPanel::setupSliderReadout (juce::Slider& slider, const juce::String& label, const juce::String& suffix,
                                          int decimals)
{
    // Binding comes first so that the lookup below finds a hook. The list holds hooks by
    // unique_ptr, so the raw pointer captured below stays good when the list grows, and pruning
    // drops a hook only after its slider is gone.
    bindAutomationSlider (slider, label, {});
    auto* hook = findAutomationHook (slider);

    // The hook's gesture runs from the press to the release: the button is down on the slider.
    auto previousChange = slider.onValueChange;
    // Wraps the handler already on the slider and runs it first; a second call for the same slider
    // would wrap this one too. With label "Length", one decimal and suffix " s", dragging to 2.5
    // reports "Length: 2.5 s". Value changes outside a gesture report nothing.
    slider.onValueChange = [this, &slider, hook, previousChange, label, suffix, decimals]
    {
        if (previousChange)
            previousChange();
        if (! hook->isGestureActive() || ! onStatusMessage)
            return;
        const auto value = slider.getValue();
        const auto text = slider.textFromValueFunction != nullptr ? slider.textFromValueFunction (value)
                                                                  : formatNumber (value, decimals) + suffix;
        onStatusMessage (label + ": " + text);
    };

    auto previousEnd = slider.onDragEnd;
    slider.onDragEnd = [this, previousEnd]
    {
        if (previousEnd)
            previousEnd();
        if (onStatusMessage)
            onStatusMessage ({});
    };
}

// Forgets the modulation records only. The automation hooks and the drop target ids of those knobs
// stay as they are.
void NodeEditorPanel::clearParameterKnobs() { parameterKnobs.clear(); }

// The list holds plain pointers it does not own, so a knob has to be unregistered before it is
// destroyed. Null and repeated knobs are ignored, which gives a knob one readout update per batch.
void NodeEditorPanel::registerKnob (ParamKnob* knob)
{
    if (knob != nullptr && std::find (hostedKnobs.begin(), hostedKnobs.end(), knob) == hostedKnobs.end())
        hostedKnobs.push_back (knob);
}

void NodeEditorPanel::unregisterKnob (ParamKnob* knob)
{
    hostedKnobs.erase (std::remove (hostedKnobs.begin(), hostedKnobs.end(), knob), hostedKnobs.end());
}

//==============================================================================
void NodeEditorPanel::refreshTick()
{
    // Taken before the count goes up, so the first tick is already a slow one and modulation
    // colours appear at once; ticks 0, 15 and 30 follow the same rule. The readouts below use the
    // raised count and so run on ticks 1, 3, 5. They loop over a copy, which lets a knob register
    // or unregister during its update.
    const auto slowPhase = tickCount % slowPhaseTicks == 0;
    ++tickCount;

    // Knob readouts at 15 Hz, in one batch for the whole panel.
    if (tickCount % 2 == 0)
        for (auto* knob : std::vector<ParamKnob*> (hostedKnobs))
            knob->updateValueReadout();

    showModulation (slowPhase);

    if (slowPhase)
        periodicRefresh();
}

void NodeEditorPanel::showModulation (bool slowPhase)
{
    if (parameterKnobs.empty() || project == nullptr)
        return;

    const auto* node = getNode();
    if (node == nullptr)
        return;

    auto& matrix = project->getModulationMatrix();
    const auto& prefix = node->idString;

    // The modulated value is written on every tick, the indicator colour only on slow ones, so a
    // new route may take up to half a second to show its colour. A knob whose mouse button is down
    // keeps the value the user is setting.
    for (auto& record : parameterKnobs)
    {
        // The record may outlive its knob; the safe pointer then gives null and the record is
        // passed over.
        auto* knob = record.knob.getComponent();
        if (knob == nullptr)
            continue;

        // No separator is inserted: the colon at the front of the registered id does that job.
        const auto targetId = prefix + record.parameterId;
        const auto routes = matrix.getRoutesForTarget (targetId);

        if (slowPhase)
        {
            // With several routes on one parameter, the first one decides the colour. No route, or
            // a source that is not found, clears the indicator.
            auto* source = routes.empty() ? nullptr : matrix.findSource (routes.front().sourceId);
            knob->setModulationIndicator (source != nullptr ? KalvoTheme::cycleColour (source->getCycleColourIndex())
                                                            : juce::Colours::transparentBlack);
        }

        // Once the last route goes, the knob shows the plain value one more time.
        if (! routes.empty() || record.wasModulated)
            if (auto* target = matrix.getTarget (targetId);
                target != nullptr && ! knob->getSlider().isMouseButtonDown())
                knob->getSlider().setValue (target->getModulatedValue(), juce::dontSendNotification);

        record.wasModulated = ! routes.empty();
    }
}

//==============================================================================
void NodeEditorPanel::updateColours()
{
    // The widgets keep their own copies of these colours, so a theme change reaches them only by
    // running this again; paint() reads the theme afresh each time.
    nameLabel.setFont (KalvoLookAndFeel::getUiFont (16.0f, 3));
    nameLabel.setColour (juce::Label::textColourId, KalvoTheme::text());
    nameLabel.setColour (juce::Label::textWhenEditingColourId, KalvoTheme::text());
    nameLabel.setColour (juce::Label::backgroundWhenEditingColourId, KalvoTheme::inputBackground());
    nameLabel.setColour (juce::Label::outlineWhenEditingColourId, KalvoTheme::accent().withAlpha (0.6f));
    typeLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());

    const auto frozenColour = KalvoTheme::cycleColour (0);
    freezeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    freezeButton.setColour (juce::TextButton::buttonOnColourId, frozenColour.withAlpha (0.3f));
    freezeButton.setColour (juce::TextButton::textColourOffId, KalvoTheme::textDim());
    freezeButton.setColour (juce::TextButton::textColourOnId, frozenColour);
}

void NodeEditorPanel::lookAndFeelChanged()
{
    // The shared header colours are set before coloursChanged(), so a subclass can replace them
    // there.
    updateColours();
    coloursChanged();
    repaint();
}

void NodeEditorPanel::paint (juce::Graphics& g)
{
    g.setColour (KalvoTheme::surface());
    g.fillRoundedRectangle (getLocalBounds().toFloat(), cornerSize);
    g.fillRoundedRectangle (getLocalBounds().removeFromTop (std::min (headerHeight, getHeight())).toFloat(),
                            cornerSize);
    g.setColour (KalvoTheme::textTint12());
    g.fillRect (0, headerHeight - 1, getWidth(), 1);
}

void NodeEditorPanel::resized()
{
    const auto header = getLocalBounds().removeFromTop (std::min (headerHeight, getHeight()));
    // A header 300 wide gives a row of 284 by 32. The constructor gets here before the panel has a
    // size, and the clamps turn the negative widths and heights into 0.
    auto row = juce::Rectangle<int> (header.getX() + headerInsetX, header.getY() + headerInsetY,
                                     std::max (0, header.getWidth() - 2 * headerInsetX),
                                     std::max (0, header.getHeight() - 2 * headerInsetY));

    if (freezeButton.isVisible())
        freezeButton.setBounds (row.removeFromRight (freezeButtonWidth));

    layoutTitleLabels (row);
}

void NodeEditorPanel::layoutTitleLabels (juce::Rectangle<int> row)
{
    if (typeLabel.getText().isEmpty())
    {
        nameLabel.setBounds (row);
        typeLabel.setBounds ({});
        return;
    }

    // In a row of 260, a text 51 wide asks for 63 with the padding and gets it, leaving 197 for
    // the name. A text 120 wide asks for 132 but is held to 86, a third of the row.
    const auto textWidth = (int) std::ceil (typeLabel.getFont().getStringWidthFloat (typeLabel.getText()));
    typeLabel.setBounds (row.removeFromRight (std::min (textWidth + typeLabelPadding, row.getWidth() / 3)));
    nameLabel.setBounds (row);
}

//==============================================================================
void NodeEditorPanel::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (e.position.y < resizeZoneHeight ? juce::MouseCursor::UpDownResizeCursor
                                                    : juce::MouseCursor::NormalCursor);
}

void NodeEditorPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! (e.position.y < resizeZoneHeight))
        return;

    dragging = true;
    const auto needed = std::max (getPreferredHeight(), getContentHeight());
    // A stored height above what the content needs is cut back to that need, so the drag starts
    // from there. With 300 needed and 500 stored, moving up 60 px gives 360, not 560.
    dragStartHeight = userHeight > 0 ? std::min (userHeight, needed) : needed;
    // Screen coordinates stay fixed while the panel changes size under the mouse; local ones would
    // shift with its top edge.
    dragStartScreenY = e.getScreenY();
}

void NodeEditorPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // Upwards makes the panel taller.
    userHeight = juce::jlimit (minUserHeight, maxUserHeight, dragStartHeight + (dragStartScreenY - e.getScreenY()));
    layoutChanged();
}

void NodeEditorPanel::mouseUp (const juce::MouseEvent&) { dragging = false; }

void NodeEditorPanel::layoutChanged()
{
    if (onLayoutChanged)
        onLayoutChanged();
    else if (auto* parent = getParentComponent())
        parent->resized();
}

//==============================================================================
void NodeEditorPanel::labelTextChanged (juce::Label* label)
{
    auto* node = getNode();

    if (label != &nameLabel || node == nullptr)
        return;

    // Empty, or the kind name itself: the node goes back to its kind name.
    const auto text = nameLabel.getText().trim();
    // "  Bass " is stored as "Bass". Storing an empty name for the kind name keeps the header from
    // showing "Pattern (Pattern)".
    node->displayName = text.isEmpty() || text == node->name ? juce::String() : text;
    // Puts the trimmed or restored name back into the label and shows or hides the kind name,
    // before the owner hears of the edit.
    refreshTitle();

    if (onNodeChanged)
        onNodeChanged (true);
}

} // namespace kalvo
