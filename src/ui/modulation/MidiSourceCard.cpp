/*
 * Edits one MidiSource: its mode, channel, smoothing, controller learning and centred flag.
 * Control handlers write straight to the source, and updateState() then derives the toggles and
 * the scope's polarity from it, so the source stays the one place that holds the state. refresh()
 * adds the accent colours and the status text on top of that. After retire() the pointer is null
 * and the handlers do nothing.
 */
#include "ui/modulation/MidiSourceCard.h"

#include "composition/modulation/MidiSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "ui/modulation/RouteDropTargets.h"
#include "ui/modulation/SourceCardLayout.h"

namespace kalvo
{

namespace
{
// Indexed by mode: the position here is the number passed to setMode and compared with getMode, so
// the order must follow MidiSource's mode values.
const char* const modeGlyphs[] = { "CC", "Vel", "AT", "PB" };
}

MidiSourceCard::MidiSourceCard (MidiSource* source, ModulationMatrix* matrix)
    : SourceCardBase (source, matrix), midi (source)
{
    for (int k = 0; k < (int) modeToggles.size(); ++k)
    {
        auto& toggle = modeToggles[(size_t) k];
        toggle = std::make_unique<GlyphToggle> (modeGlyphs[k]);
        // k is captured by value, which gives each toggle its own mode number after the loop has
        // ended.
        toggle->onClick = [this, k]
        {
            if (midi == nullptr)
                return;
            midi->setMode (k);
            updateState();
        };
        addAndMakeVisible (*toggle);
    }

    channelChooser.addItem ("Omni", 1);
    for (int n = 1; n <= 16; ++n)
        channelChooser.addItem ("Ch " + juce::String (n), n + 1);
    // Chooser ids can't be 0, so they are shifted: channel -1 (omni) is id 1, and channels 0 to 15
    // are ids 2 to 17. Channel 9 becomes id 11, shown as "Ch 10", and onChange turns 11 back into
    // 9.
    channelChooser.setSelectedId (midi->getChannel() < 0 ? 1 : midi->getChannel() + 2, juce::dontSendNotification);
    channelChooser.onChange = [this]
    {
        const auto id = channelChooser.getSelectedId();
        // An id of 0 means that nothing is selected and leaves the channel alone.
        if (midi != nullptr && id > 0)
            midi->setChannel (id == 1 ? -1 : id - 2);
    };
    addAndMakeVisible (channelChooser);

    smoothingKnob.configure ("Smoothing", 0.0, 1.0, 0.01, midi->getSmoothing(), 0.0);
    // Attached after configure has set the starting value, so setting up the knob does not write
    // to the source.
    smoothingKnob.slider.onValueChange = [this]
    {
        if (midi != nullptr)
            midi->setSmoothing ((float) smoothingKnob.slider.getValue());
    };
    addAndMakeVisible (smoothingKnob);
    RouteDropTargets::setTargetId (smoothingKnob, makeSourceParamTargetId (source->id, "smoothing"));

    learnButton.setClickingTogglesState (true);
    learnButton.onClick = [this]
    {
        if (midi == nullptr)
            return;
        if (learnButton.getToggleState())
            midi->startLearn();
        else
            midi->stopLearn();
    };
    addAndMakeVisible (learnButton);

    setUpCardLabel (statusLabel, {});
    statusLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (statusLabel);

    centredToggle.setTooltip ("Centred: CC 64 is \"no change\", 0 and 127 swing the target down and up (e.g. CC 0 = "
                              "Low and CC 127 = High of a tempo drift range)");
    centredToggle.onClick = [this]
    {
        if (midi == nullptr)
            return;
        midi->centred = ! midi->centred.get();
        updateState();
        // Comes last because the panel answers by rebuilding its cards, which retires this one.
        if (onChanged)
            onChanged();
    };
    // Added hidden; updateState decides from the mode whether it shows.
    addChildComponent (centredToggle);

    MidiSourceCard::refresh();
}

// Lights the toggle of the current mode and no other, so the four act as a radio group without
// sharing a button group.
void MidiSourceCard::updateState()
{
    if (midi == nullptr)
        return;
    const auto mode = midi->getMode();
    for (int k = 0; k < (int) modeToggles.size(); ++k)
        modeToggles[(size_t) k]->setOn (mode == k);
    // The pitch wheel is shown as bipolar whatever the flag says, so the toggle has nothing to
    // choose there. The flag itself is kept and applies again in the other modes.
    centredToggle.setVisible (mode != MidiSource::pitchWheel);
    centredToggle.setOn (midi->centred.get());
    getLiveScope().setBipolar (mode == MidiSource::pitchWheel || midi->centred.get());
}

// Does not test midi itself; refresh() does so before calling.
void MidiSourceCard::updateStatusText()
{
    juce::String text;
    switch (midi->getMode())
    {
        case MidiSource::controller:
            text = midi->ccNumber.load() < 0 ? "(unlearned  -  click Learn)"
                                             : "CC " + juce::String (midi->ccNumber.load());
            break;
        case MidiSource::noteVelocity: text = "Note velocity"; break;
        case MidiSource::channelPressure: text = "Channel pressure"; break;
        default: text = "Pitch wheel"; break;
    }
    statusLabel.setText (text, juce::dontSendNotification);
}

void MidiSourceCard::refresh()
{
    SourceCardBase::refresh();
    if (midi == nullptr)
        return;
    const auto colour = getSourceColour();
    for (auto& toggle : modeToggles)
        toggle->setAccent (colour);
    centredToggle.setAccent (colour);
    updateState();
    updateStatusText();
}

// Clears this class's pointer as well as letting the base retire, since the handlers here test
// midi. A second call is harmless to this pointer.
void MidiSourceCard::retire()
{
    midi = nullptr;
    SourceCardBase::retire();
}

void MidiSourceCard::layoutBody (juce::Rectangle<int> body)
{
    const auto x = body.getX(), y = body.getY(), w = body.getWidth();
    const auto r1 = juce::jmin (body.getHeight(), 28);
    // A quarter of the width for each toggle, less 2 px on either side: with w = 200, e is 50 and
    // the toggles are 46 wide, starting at x + 2, x + 52, x + 102 and x + 152.
    const auto e = w / 4;
    for (int k = 0; k < 4; ++k)
        modeToggles[(size_t) k]->setBounds (x + k * e + 2, y + 2, juce::jmax (0, e - 4), juce::jmax (0, r1 - 4));
    body.removeFromTop (r1);
    body.removeFromTop (juce::jmin (4, body.getHeight()));

    auto row = body.removeFromTop (juce::jmin (body.getHeight(), 32));
    const auto y2 = row.getY(), r2 = row.getHeight();
    // Takes up to 4 px from the row that is left, so a narrow card runs down to empty bounds
    // instead of negative widths.
    const auto gap = [&row] { row.removeFromLeft (juce::jmin (4, row.getWidth())); };
    channelChooser.setBounds (
        row.removeFromLeft (juce::jmin (row.getWidth(), 78)).withY (y2 + 4).withHeight (juce::jmax (0, r2 - 8)));
    gap();
    smoothingKnob.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 54)));
    gap();
    learnButton.setBounds (
        row.removeFromLeft (juce::jmin (row.getWidth(), 60)).withY (y2 + 4).withHeight (juce::jmax (0, r2 - 8)));

    body.removeFromTop (juce::jmin (4, body.getHeight()));
    // At the full body height of 86 the rows above and their gaps use 28 + 4 + 32 + 4 = 68, so
    // this row gets the remaining 18 px, not 22.
    auto lastRow = body.removeFromTop (juce::jmin (body.getHeight(), 22));
    centredToggle.setBounds (lastRow.removeFromRight (juce::jmin (w, 28)));
    statusLabel.setBounds (lastRow);
}

} // namespace kalvo
