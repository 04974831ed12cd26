/*
 * Shows the sounds of a node's sampler as eight pads and edits the selected one. Sampler state
 * comes in through refreshControls, which fills pads and knobs silently and then has selectSound
 * derive the enabled states, labels, waveform and layout. User edits go out through writeGains and
 * loadSample, and both report to the host through onNodeChanged. An audition is a note-on whose
 * number stays in soundingNote until stopAudition sends the matching note-off, so selecting a
 * slot, rebinding the panel and destroying it all begin with stopAudition.
 */
#include "ui/editors/instruments/MarzelEditorPanel.h"

#include "base/Logger.h"
#include "composition/plugins/PluginNode.h"
#include "engine/plugins/SamplerPlugin.h"
#include "ui/FileDialogs.h"
#include "ui/editors/instruments/SamplePreview.h"
#include "ui/editors/instruments/SoundRowPad.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo
{

namespace
{
constexpr int gap = 12, inset = 8;
// Two rows of pads end 34 + 2 * 68 + 8 = 178 below the content top, inside the sounds section,
// which runs from 8 to 188 at full height.
constexpr int padHeight = 68, padGapDown = 8, padTop = 34;
constexpr int soundsHeight = 180, lowerRowHeight = 176, outputWidth = 170, narrowOutputHeight = 104;
constexpr int rightColumnWidth = 160, knobWidth = 78, auditionWidth = 76;
constexpr float auditionVelocity = 0.75f;

void setupSlotKnob (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 68, 18);
}
} // namespace

// Pad is only declared in the header, so the constructor and destructor, which need the complete
// type, are defined here.
MarzelEditorPanel::SoundRow::SoundRow() : pad (std::make_unique<Pad>()) {}
MarzelEditorPanel::SoundRow::~SoundRow() = default;

// The preview is created in the initialiser list because setupControls already dereferences it.
MarzelEditorPanel::MarzelEditorPanel (CompositionNode* node)
    : InstrumentEditorPanel (node, builtInPortrait ("marzel", "Marzel, the dog this instrument is named after")),
      preview (std::make_unique<SamplePreview>())
{
    setupControls();
    finishSetup();
}

// Without this, a panel closed while the button is held would leave the note sounding.
MarzelEditorPanel::~MarzelEditorPanel() { stopAudition(); }

engine::SamplerPlugin* MarzelEditorPanel::getSamplerPlugin() const
{
    const auto* node = getPluginNode();
    return node != nullptr ? kindCast<engine::SamplerPlugin> (node->getPlugin()) : nullptr;
}

// The table gives the pitch class and the division the octave: 127 is names[7] and 127 / 12 - 2 =
// 8, so "G8", and 0 is "C-2". The range test comes first because a negative remainder would index
// before the table.
juce::String MarzelEditorPanel::noteText (int keyNote)
{
    if (keyNote < 0 || keyNote > 127)
        return "--";
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[keyNote % 12]) + juce::String (keyNote / 12 - 2);
}

void MarzelEditorPanel::setupControls()
{
    for (auto* section : { &soundsSection, &selectedSection, &outputSection })
        addAndMakeVisible (*section);

    for (int i = 0; i < numSlots; ++i)
    {
        auto& row = rows[(size_t) i];
        const juce::String n (i + 1);

        row.pad->slotIndex = i;
        row.pad->setTitle ("Select sound " + n);
        row.pad->onClick = [this, i] { selectSound (i); };
        addAndMakeVisible (*row.pad);

        setupSlotKnob (row.gainKnob);
        row.gainKnob.setRange (-24.0, 12.0, 0.1);
        row.gainKnob.setTitle ("Slot " + n + " Gain");
        row.gainKnob.setTooltip ("Slot " + n + " gain");
        row.gainKnob.setTextValueSuffix (" dB");
        // Gain and pan share one handler, since the sampler takes both values in one call.
        row.gainKnob.onValueChange = [this, i] { writeGains (i); };

        setupSlotKnob (row.panKnob);
        row.panKnob.setRange (-1.0, 1.0, 0.01);
        row.panKnob.setDoubleClickReturnValue (true, 0.0);
        row.panKnob.setTitle ("Slot " + n + " Pan");
        row.panKnob.setTooltip ("Slot " + n + " pan");
        row.panKnob.onValueChange = [this, i] { writeGains (i); };

        row.loadButton.setTitle ("Slot " + n + " Load Sample");
        row.loadButton.onClick = [this, i] { showLoadDialog (i); };

        // Added hidden: the knobs and load buttons of the eight rows share one place, and
        // selectSound shows those of the selected row.
        addChildComponent (row.gainKnob);
        addChildComponent (row.panKnob);
        addChildComponent (row.loadButton);
        setupSliderReadout (row.gainKnob, "Slot " + n + " Gain", " dB", 1);
        setupSliderReadout (row.panKnob, "Slot " + n + " Pan", "", 2);
    }

    preview->setTitle ("Selected sound waveform");
    addAndMakeVisible (*preview);

    selectedNameLabel.setFont (KalvoLookAndFeel::getUiFont (16.0f, 2));
    selectedInfoLabel.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    for (auto* caption : { &gainCaption, &panCaption })
    {
        caption->setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
        caption->setJustificationType (juce::Justification::centred);
    }
    for (auto* label : { &selectedNameLabel, &selectedInfoLabel, &gainCaption, &panCaption })
        addAndMakeVisible (*label);

    auditionButton.setTitle ("Audition selected sound");
    auditionButton.setTooltip ("Hold to audition the selected sound");
    setButtonRole (auditionButton, KalvoLookAndFeel::primary);
    // A click is reported only on release. The state change also reports the press and the pointer
    // leaving the held button, so the note lasts exactly as long as the button is down.
    auditionButton.onStateChange = [this] { auditionStateChanged(); };
    addAndMakeVisible (auditionButton);

    setupOutputKnobs ({}, {});
    setupHeaderButtons (false);
}

void MarzelEditorPanel::setNode (CompositionNode* node)
{
    // Must precede the rebinding: stopAudition sends to the node bound at that moment, so a later
    // call would give the note-off to the new node and leave the old one sounding.
    stopAudition();
    InstrumentEditorPanel::setNode (node);
}

// A sampler with five sounds leaves slots 5 to 7 empty. A true result also means that
// getSamplerPlugin was not null, which selectSound, writeGains and loadSample rely on when they
// use the sampler without a null test of their own.
bool MarzelEditorPanel::slotHoldsSound (int slot) const
{
    auto* sampler = getSamplerPlugin();
    return sampler != nullptr && juce::isPositiveAndBelow (slot, sampler->getNumSounds());
}

void MarzelEditorPanel::refreshControls()
{
    auto* sampler = getSamplerPlugin();
    if (sampler == nullptr)
    {
        // Without a sampler slotHoldsSound is false for every slot, so this disables the pads and
        // the audition button and gives the preview no file.
        selectSound (selectedSlot);
        return;
    }

    const int count = sampler->getNumSounds();
    for (int i = 0; i < numSlots; ++i)
    {
        auto& row = rows[(size_t) i];
        const bool holds = i < count;
        row.pad->soundName = holds ? sampler->getSoundName (i) : juce::String ("Empty sound");
        row.pad->noteText = holds ? noteText (sampler->getKeyNote (i)) : juce::String ("-");
        // Silent, or the new gain would trigger writeGains and be stored together with the pan the
        // row still shows from before.
        row.gainKnob.setValue (holds ? sampler->getSoundGainDb (i) : 0.0, juce::dontSendNotification);
        row.panKnob.setValue (holds ? sampler->getSoundPan (i) : 0.0, juce::dontSendNotification);
    }

    // Comes after the loop because selectSound copies the pads' names and note texts into the
    // labels and descriptions. Passing the current slot keeps the selection across a refresh.
    selectSound (selectedSlot);
    if (const auto* node = getPluginNode())
        output.showStoredValues (*node);
}

// Runs in full even when the index is already selected, because refreshControls uses it to redraw
// everything that depends on the sounds.
void MarzelEditorPanel::selectSound (int index)
{
    stopAudition();
    selectedSlot = juce::jlimit (0, numSlots - 1, index);

    for (int i = 0; i < numSlots; ++i)
    {
        auto& row = rows[(size_t) i];
        const bool selected = i == selectedSlot, enabled = slotHoldsSound (i);
        row.pad->setToggleState (selected, juce::dontSendNotification);
        row.pad->setDescription (row.pad->soundName + ", " + row.pad->noteText);
        row.pad->repaint();
        for (auto* c : std::initializer_list<juce::Component*> { &row.gainKnob, &row.panKnob, &row.loadButton })
        {
            c->setVisible (selected);
            c->setEnabled (enabled);
        }
        row.pad->setEnabled (enabled);
    }

    const auto& shown = *rows[(size_t) selectedSlot].pad;
    selectedNameLabel.setText (shown.soundName, juce::dontSendNotification);
    selectedInfoLabel.setText ("Sound " + juce::String (selectedSlot + 1) + "  /  " + shown.noteText,
                               juce::dontSendNotification);

    const bool holds = slotHoldsSound (selectedSlot);
    preview->setFile (holds ? getSamplerPlugin()->getSoundFile (selectedSlot) : juce::File());
    auditionButton.setEnabled (holds);
    // The row just shown may not have been laid out yet: layoutSelected places the knobs and load
    // button of the selected row only.
    resized();
}

void MarzelEditorPanel::writeGains (int slot)
{
    if (! slotHoldsSound (slot))
        return;

    const auto& row = rows[(size_t) slot];
    getSamplerPlugin()->setSoundGains (slot, (float) row.gainKnob.getValue(), (float) row.panKnob.getValue());
    if (onNodeChanged)
        onNodeChanged (false);
}

// Runs on any state change of the button, hovering included, so repeated calls must do no harm:
// stopAudition sends nothing when no note sounds, and a press during a sounding note sends no
// second note-on.
void MarzelEditorPanel::auditionStateChanged()
{
    if (! auditionButton.isDown())
    {
        stopAudition();
        return;
    }

    auto* node = getPluginNode();
    if (node == nullptr || soundingNote >= 0 || ! slotHoldsSound (selectedSlot))
        return;

    // The note is remembered instead of being read again on release, so the note-off matches even
    // if the slot's key note has changed meanwhile. The clamp also keeps it from being negative,
    // which would read as "nothing sounding".
    soundingNote = juce::jlimit (0, 127, getSamplerPlugin()->getKeyNote (selectedSlot));
    node->sendMidiMessage (juce::MidiMessage::noteOn (1, soundingNote, auditionVelocity));
}

void MarzelEditorPanel::stopAudition()
{
    if (soundingNote >= 0)
        if (auto* node = getPluginNode())
            node->sendMidiMessage (juce::MidiMessage::noteOff (1, soundingNote));
    // Reset even when the node is gone and no note-off could be sent, or the next audition would
    // be refused.
    soundingNote = -1;
}

void MarzelEditorPanel::showLoadDialog (int slot)
{
    if (getSamplerPlugin() == nullptr)
        return;

    loadSlot = slot;
    // The callback may run after the panel is gone, hence the safe pointer. The target is loadSlot
    // and not selectedSlot, since the selection may have moved while the dialog was open.
    dialogs::launchOpenDialog ("Load Sample", {}, "*.wav;*.aif;*.aiff;*.mp3;*.flac;*.ogg",
                               [safe = juce::Component::SafePointer (this)] (const dialogs::PickedFile& picked)
                               {
                                   if (safe != nullptr)
                                       safe->loadSample (safe->loadSlot, picked.file);
                               });
}

// The slot must already hold a sound: loading replaces its sample and never adds a sound. The
// message counts from 1, so slot 2 is named as sound 3.
juce::String MarzelEditorPanel::loadSample (int slot, const juce::File& file)
{
    auto* node = getPluginNode();
    if (node == nullptr || ! slotHoldsSound (slot))
        return "There is no sound " + juce::String (slot + 1) + " to load into";

    // The store keeps the sample first: a file it refuses is not played either.
    if (const auto refusal = node->setCustomSample (slot, file); refusal.isNotEmpty())
    {
        if (onStatusMessage)
            onStatusMessage (refusal);
        return refusal;
    }

    auto* sampler = getSamplerPlugin();
    sampler->setSoundMedia (slot, file.getFullPathName());
    sampler->setSoundName (slot, file.getFileNameWithoutExtension());
    // The excerpt was the old sound's: the new one plays whole.
    sampler->setSoundExcerpt (slot, 0.0, 0.0);
    // Reads the new name and file back from the sampler and, through selectSound, ends an audition
    // that is still running.
    refreshControls();
    if (onNodeChanged)
        onNodeChanged (true);
    KALVO_LOG_INFO ("Marzel: Loaded sample '%s' into slot %d", file.getFileName().toRawUTF8(), slot);
    return {};
}

// Uses the same width test as resized, so that height and arrangement agree. The narrow form is
// 116 taller because the output section moves below the selected sound: its height of 104 plus a
// gap of 12. A width of 0, as before the first layout, counts as wide.
int MarzelEditorPanel::getPreferredHeight() const { return getWidth() <= 0 || getWidth() >= wideWidth ? 440 : 556; }

void MarzelEditorPanel::showPresetMenu()
{
    // No names and a callback that does nothing: this panel offers no factory presets.
    InstrumentEditorPanel::showPresetMenu ({}, [] (int) {});
}

void MarzelEditorPanel::resized()
{
    InstrumentEditorPanel::resized();

    const auto c = getContentBounds();
    const int w = std::max (0, c.getWidth() - 16), x0 = c.getX() + inset;
    const auto sounds =
        juce::Rectangle<int> (x0, c.getY() + inset, w, std::clamp (c.getHeight() - 16, 0, soundsHeight));
    soundsSection.setBounds (sounds);

    // 16 is the margin of 8 on both sides and 36 the three gaps between four pads, so a w of 760
    // gives (760 - 52) / 4 = 177. Below, slot 5 lands in column 1 of row 1.
    const int padWidth = std::max (0, (w - 16 - 36) / 4);
    for (int i = 0; i < numSlots; ++i)
        rows[(size_t) i].pad->setBounds (c.getX() + 16 + (i % 4) * (padWidth + gap),
                                         c.getY() + padTop + (i / 4) * (padHeight + padGapDown), padWidth, padHeight);

    const int rowTop = sounds.getBottom() + gap;
    auto row = juce::Rectangle<int> (x0, rowTop, w, std::clamp (c.getBottom() - rowTop, 0, lowerRowHeight));

    placePortrait (row);

    if (getWidth() >= wideWidth)
    {
        outputSection.setBounds (row.removeFromRight (std::min (row.getWidth(), outputWidth)));
        row.removeFromRight (std::min (row.getWidth(), gap));
        selectedSection.setBounds (row);
    }
    else
    {
        selectedSection.setBounds (row);
        outputSection.setBounds (x0, row.getBottom() + gap, w, narrowOutputHeight);
    }

    layoutSelected (selectedSection.getBounds());
    layoutOutput (outputSection.getBounds());
}

// Cuts the fixed strips first and leaves the rest to the waveform and the knobs. At the full
// section height of 176 the inner area is 146 high, which leaves 146 - 52 = 94 for the waveform
// and 146 - 28 - 18 = 100 for the knobs. Each cut is limited to what is left, so a small section
// gives empty rectangles and no negative sizes.
void MarzelEditorPanel::layoutSelected (juce::Rectangle<int> section)
{
    const int g = std::max (0, section.getWidth() - 16), f = std::max (0, section.getHeight() - 30);
    auto inner = juce::Rectangle<int> (section.getX() + inset, section.getY() + 26, g, f);
    auto right = inner.removeFromRight (std::min (g, rightColumnWidth));
    inner.removeFromRight (std::min (inner.getWidth(), gap));
    auto left = inner;

    const auto take = [] (juce::Rectangle<int>& area, int height)
    { return area.removeFromTop (std::clamp (height, 0, area.getHeight())); };
    selectedNameLabel.setBounds (take (left, 24));
    selectedInfoLabel.setBounds (take (left, 20));
    take (left, 8);
    preview->setBounds (left);

    auto& shown = rows[(size_t) selectedSlot];
    auto buttons = right.removeFromBottom (std::min (right.getHeight(), 28));
    auditionButton.setBounds (buttons.removeFromLeft (std::min (buttons.getWidth(), auditionWidth)));
    buttons.removeFromLeft (std::min (buttons.getWidth(), 4));
    shown.loadButton.setBounds (buttons);

    auto captions = right.removeFromBottom (std::min (right.getHeight(), 18));
    gainCaption.setBounds (captions.removeFromLeft (std::min (captions.getWidth(), knobWidth)));
    panCaption.setBounds (captions);

    shown.gainKnob.setBounds (right.removeFromLeft (std::min (right.getWidth(), knobWidth)));
    shown.panKnob.setBounds (right);
}

void MarzelEditorPanel::layoutOutput (juce::Rectangle<int> section)
{
    // Both knobs and a gap of 4 share the width inside the margins: a section 170 wide gives (170
    // - 20) / 2 = 75 each. The cap of 88 stops them stretching when the section spans the whole
    // panel.
    const int knob = std::max (1, std::min (88, (section.getWidth() - 16 - 4) / 2));
    const int top = section.getY() + SectionBlock::headerHeight + 4, height = std::max (0, section.getHeight() - 30);
    output.gainKnob.setBounds (section.getX() + inset, top, knob, height);
    output.panKnob.setBounds (section.getX() + inset + knob + 4, top, knob, height);
}

} // namespace kalvo
