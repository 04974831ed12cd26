/*
 * Lets the user limit tempo drift to a low and high BPM, and builds the popup menu that opens this
 * editor or adds a drift source. Edits from the toggle, the slider and the centre button meet in
 * applyRange, which writes through setRange first and, for a committed change, calls onChanged
 * afterwards. Programmatic moves go through setSliderRange, which sends no notification, so a
 * caller that wants the new values stored must call applyRange itself.
 */
#include "ui/panels/TempoDriftRangeEditor.h"

#include "core/project/KalvoProject.h"
#include "core/project/ProjectModulation.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/widgets/ScaledCallOut.h"

namespace kalvo
{

namespace
{
constexpr float disabledAlpha = 0.4f;
}

TempoDriftRangeEditor::TempoDriftRangeEditor (Callbacks c) : callbacks (std::move (c))
{
    titleLabel.setText ("Tempo drift", juce::dontSendNotification);
    titleLabel.setFont (KalvoLookAndFeel::getUiFont (13.0f, 2));

    limitToggle.setTooltip ("Off: tempo routes keep the classic scaling (depth x 280 BPM).\n"
                            "On: tempo stays inside Low..High, and a route at 100% reaches the bounds exactly.");
    rangeSlider.setRange (sliderMinBpm, sliderMaxBpm, 1.0);
    rangeSlider.setTitle ("Tempo drift range");

    for (auto* label : { &lowLabel, &highLabel })
        label->setFont (KalvoLookAndFeel::getUiFont (12.0f, 2));

    lowLabel.setJustificationType (juce::Justification::centredLeft);
    highLabel.setJustificationType (juce::Justification::centredRight);

    helpLabel.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
    helpLabel.setJustificationType (juce::Justification::topLeft);
    helpLabel.setText ("Route an LFO, Random, Step Seq, MIDI CC or Macro to Tempo. At 100% depth a bipolar source "
                       "sweeps Low to High; a centred CC or Macro puts Low and High at its ends.",
                       juce::dontSendNotification);

    centreButton.setTooltip ("Reset the range to a sixth either side of the current tempo");

    // A range whose low is not below its high counts as no limit. The toggle then starts off, and
    // the slider shows the range around the tempo as a suggestion. Nothing is written back here,
    // so merely opening the editor leaves the stored range alone.
    auto range = callbacks.getRange ? callbacks.getRange() : TempoDriftRange {};
    limitToggle.setToggleState (range.low < range.high, juce::dontSendNotification);

    if (! (range.low < range.high))
        range = rangeAroundTempo();

    setSliderRange (range);

    limitToggle.onClick = [this]
    {
        // Switching on starts from a fresh range around the current tempo, not from the old
        // thumbs. Switching off leaves the thumbs where they are, and applyRange clears the stored
        // range.
        if (limitToggle.getToggleState())
            setSliderRange (rangeAroundTempo());

        applyRange (true);
    };
    // Each step of a drag writes the range but holds back onChanged, which follows once when the
    // thumb is released.
    rangeSlider.onValueChange = [this] { applyRange (false); };
    rangeSlider.onDragEnd = [this] { applyRange (true); };
    centreButton.onClick = [this]
    {
        // The toggle has to be on before applyRange runs, which would otherwise clear the range
        // instead of storing the centred one.
        limitToggle.setToggleState (true, juce::dontSendNotification);
        setSliderRange (rangeAroundTempo());
        applyRange (true);
    };

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &limitToggle, &rangeSlider, &lowLabel,
                                                             &highLabel, &helpLabel, &centreButton })
        addAndMakeVisible (c);

    lookAndFeelChanged();
    // Setting the size triggers resized, so it comes after the children have been set up and
    // added.
    setSize (editorWidth, editorHeight);
}

TempoDriftRange TempoDriftRangeEditor::rangeAroundTempo() const
{
    // Without a getTempo callback the range is built around 120 BPM.
    return driftRangeAroundTempo (callbacks.getTempo ? callbacks.getTempo() : 120.0);
}

void TempoDriftRangeEditor::setSliderRange (TempoDriftRange range)
{
    // Both ends are clamped to the slider's limits, so a range of 290 to 340 puts the thumbs at
    // 290 and 300. The slider's interval also snaps them to whole BPM. With no notification sent,
    // onValueChange does not run and the labels must be updated by hand.
    rangeSlider.setMinAndMaxValues (juce::jlimit (sliderMinBpm, sliderMaxBpm, range.low),
                                    juce::jlimit (sliderMinBpm, sliderMaxBpm, range.high), juce::dontSendNotification);
    updateLabels();
}

// Sends the slider's state to the owner. The range is stored before onChanged is called, so a
// listener that reads it back sees the new values.
void TempoDriftRangeEditor::applyRange (bool commit)
{
    if (callbacks.setRange)
    {
        const auto low = rangeSlider.getMinValue(), high = rangeSlider.getMaxValue();

        // Thumbs that meet, say both at 120, describe no range and clear the limit just as an
        // unticked toggle does.
        if (limitToggle.getToggleState() && low < high)
            callbacks.setRange (low, high);
        else
            callbacks.setRange (0.0, 0.0);
    }

    updateLabels();

    if (commit && callbacks.onChanged)
        callbacks.onChanged();
}

// Brings everything that depends on the toggle or the thumbs into line: the slider's enabled state
// and fading, the two texts and their colours. With the limit off the numbers stay visible but
// dimmed.
void TempoDriftRangeEditor::updateLabels()
{
    const auto on = limitToggle.getToggleState();
    rangeSlider.setEnabled (on);
    rangeSlider.setAlpha (on ? 1.0f : disabledAlpha);
    lowLabel.setText ("Low " + juce::String (juce::roundToInt (rangeSlider.getMinValue())) + " BPM",
                      juce::dontSendNotification);
    highLabel.setText ("High " + juce::String (juce::roundToInt (rangeSlider.getMaxValue())) + " BPM",
                       juce::dontSendNotification);

    for (auto* label : { &lowLabel, &highLabel })
        label->setColour (juce::Label::textColourId, on ? KalvoTheme::text() : KalvoTheme::textDim());
}

// Colours set on a label stay with that label, so they are written again when the look changes.
// The constructor calls this too, for the first set of colours.
void TempoDriftRangeEditor::lookAndFeelChanged()
{
    helpLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    updateLabels();
}

void TempoDriftRangeEditor::paint (juce::Graphics& g) { g.fillAll (KalvoTheme::surface()); }

void TempoDriftRangeEditor::resized()
{
    // At the editor's own size the margins leave 276 by 156 pixels. The rows and gaps above the
    // help text use 100 of the height, which leaves it 56.
    auto area = getLocalBounds().reduced (12, 10);
    auto top = area.removeFromTop (20);
    centreButton.setBounds (top.removeFromRight (110));
    titleLabel.setBounds (top);
    area.removeFromTop (6);
    limitToggle.setBounds (area.removeFromTop (22));
    area.removeFromTop (4);
    rangeSlider.setBounds (area.removeFromTop (24));
    auto labels = area.removeFromTop (18);
    lowLabel.setBounds (labels.removeFromLeft (labels.getWidth() / 2));
    highLabel.setBounds (labels);
    area.removeFromTop (6);
    helpLabel.setBounds (area);
}

//==============================================================================
void TempoDriftRangeEditor::launch (Callbacks callbacks, juce::Component& anchor)
{
    // The call-out receives ownership of the editor, so the caller keeps no pointer to it.
    launchScaledCallOut (std::make_unique<TempoDriftRangeEditor> (std::move (callbacks)), anchor.getScreenBounds(),
                         &anchor);
}

// The callbacks hold the project by reference and must not be used after it is gone.
TempoDriftRangeEditor::Callbacks TempoDriftRangeEditor::makeProjectCallbacks (KalvoProject& project,
                                                                              std::function<void()> onChanged)
{
    Callbacks c;
    c.getRange = [&project] { return project.getTempoDriftRange(); };
    c.setRange = [&project] (double low, double high) { project.setTempoDriftRange (low, high); };
    c.getTempo = [&project] { return project.getTempo(); };
    c.onChanged = std::move (onChanged);
    return c;
}

juce::PopupMenu TempoDriftRangeEditor::buildMenu (KalvoProject& project, juce::Component* anchor,
                                                  std::function<void (bool)> onChanged)
{
    juce::PopupMenu menu;
    const auto linkOn = project.getLinkMode() != 0;

    // With Link on, the submenu of drift sources is disabled and this header gives the reason. The
    // range item stays usable.
    if (linkOn)
        menu.addSectionHeader ("Off while Ableton Link is on");

    const auto range = project.getTempoDriftRange();
    // A stored range of 100 to 140 reads "Drift range: 100 - 140 BPM...", and without one the item
    // has no numbers.
    const auto rangeText = range.high > range.low
                               ? "Drift range: " + juce::String (juce::roundToInt (range.low)) + " - "
                                     + juce::String (juce::roundToInt (range.high)) + " BPM..."
                               : juce::String ("Drift range...");

    menu.addItem (rangeText,
                  [&project, safeAnchor = juce::Component::SafePointer<juce::Component> (anchor), onChanged]
                  {
                      // The item may be chosen after the anchor has been deleted. The editor needs
                      // the anchor's screen bounds, so it is not opened then.
                      if (safeAnchor == nullptr)
                          return;

                      // The editor's onChanged takes no argument. This wrapper turns it into the
                      // menu's callback with false, meaning a range change and not an added
                      // source.
                      launch (makeProjectCallbacks (project,
                                                    [onChanged]
                                                    {
                                                        if (onChanged)
                                                            onChanged (false);
                                                    }),
                              *safeAnchor);
                  });

    struct DriftSource
    {
        const char* text;
        int kind;
    };

    static const DriftSource sources[] = {
        { "Slow LFO (a ~30 s tide)", ProjectModulation::tempoDriftLfo },
        { "Smooth random", ProjectModulation::tempoDriftRandom },
        { "MIDI CC (learn the next CC)", ProjectModulation::tempoController },
        { "Macro knob (centre = your tempo)", ProjectModulation::tempoMacro },
    };

    juce::PopupMenu add;

    for (const auto& source : sources)
        add.addItem (source.text,
                     [&project, kind = source.kind, onChanged]
                     {
                         // The source is added before the callback runs, so a listener that
                         // rebuilds its view finds it in the project.
                         project.addTempoModulator (kind);

                         if (onChanged)
                             onChanged (true);
                     });

    menu.addSubMenu ("Add drift source", add, ! linkOn);
    return menu;
}

} // namespace kalvo
