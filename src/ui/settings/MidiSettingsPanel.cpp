/*
 * Builds a settings panel whose controls write straight to the input manager and the binding
 * manager. User edits go out through the controls' callbacks, while changes to the bindings come
 * back as listener calls that are moved to the message thread before they touch the list box. The
 * list box asks its model for rows, and the model reads the binding manager's list anew each time.
 * Device rows are rebuilt as a whole and followed by a layout pass, because they push everything
 * below them down. The panel only refers to both managers, so they have to outlive it.
 */
#include "ui/settings/MidiSettingsPanel.h"

#include "core/control/MidiInputManager.h"
#include "ui/dialogs/DialogWindowLaunch.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/settings/SettingsPanelLayout.h"

namespace kalvo
{

namespace
{
constexpr int octaveSliderWidth = 170, velocitySliderWidth = 180, deviceRowGap = 2;
// Lies in Unicode's private use area, so it has to be drawn with the icon font rather than the
// text font.
constexpr juce::juce_wchar binGlyph = 0xE872;
} // namespace

MidiSettingsPanel::MidiSettingsPanel (MidiInputManager& i, MidiCCBindingManager& b) : inputs (i), bindings (b)
{
    devicesHeading.setText ("Input Devices", juce::dontSendNotification);
    qwertyHeading.setText ("QWERTY Keyboard", juce::dontSendNotification);
    bindingsHeading.setText ("CC Bindings", juce::dontSendNotification);

    for (auto* heading : { &devicesHeading, &qwertyHeading, &bindingsHeading })
        settingsLayout::styleHeading (*heading);

    emptyLabel.setText ("No MIDI input devices found", juce::dontSendNotification);
    emptyLabel.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    emptyLabel.setBorderSize ({});

    octaveLabel.setText ("Base Octave", juce::dontSendNotification);
    velocityLabel.setText ("Velocity", juce::dontSendNotification);
    settingsLayout::styleRowLabel (octaveLabel);
    settingsLayout::styleRowLabel (velocityLabel);

    refreshButton.setTooltip ("Rescan for connected MIDI input devices");
    clearAllButton.setTooltip ("Remove all MIDI CC bindings");

    octaveSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    octaveSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 30, 20);
    octaveSlider.setRange (0.0, 8.0, 1.0);
    octaveSlider.setDoubleClickReturnValue (true, (double) MidiInputManager::defaultBaseOctave);
    octaveSlider.setTooltip ("Octave of the lowest note row on the QWERTY keyboard");
    octaveSlider.setTitle ("Base Octave");
    // The range is set before the value because a slider clamps what it is given to its current
    // range.
    octaveSlider.setValue (inputs.getBaseOctave(), juce::dontSendNotification);

    velocitySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    velocitySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 20);
    velocitySlider.setRange (0.0, 1.0, 0.01);
    velocitySlider.setDoubleClickReturnValue (true, (double) MidiInputManager::defaultQwertyVelocity);
    velocitySlider.setTooltip ("Note velocity used for QWERTY keyboard input");
    velocitySlider.setTitle ("Velocity");
    velocitySlider.setValue (inputs.getQwertyVelocity(), juce::dontSendNotification);

    refreshButton.onClick = [this] { refreshDeviceList(); };
    // The slider moves in steps of 1.0, so the cast to int loses nothing.
    octaveSlider.onValueChange = [this] { inputs.setBaseOctave ((int) octaveSlider.getValue()); };
    velocitySlider.onValueChange = [this] { inputs.setQwertyVelocity ((float) velocitySlider.getValue()); };
    // The list is not touched here: it follows when the manager reports the change through
    // bindingsChanged().
    clearAllButton.onClick = [this] { bindings.clearBindings(); };

    bindingList.setRowHeight (rowHeightPx);
    bindingList.setOutlineThickness (0);

    for (auto* c : std::initializer_list<juce::Component*> {
             &devicesHeading, &refreshButton, &qwertyHeading, &octaveLabel, &octaveSlider, &velocityLabel,
             &velocitySlider, &bindingsHeading, &clearAllButton, &bindingList })
        addAndMakeVisible (c);

    // Added hidden, because refreshDeviceList() decides whether the label shows.
    addChildComponent (emptyLabel);
    applyColours();
    bindings.addListener (this);
    refreshDeviceList();
    // Setting the size last gives the first real layout; the resized() call inside
    // refreshDeviceList() ran while the panel was still empty.
    setSize (panelWidth, panelHeight);
}

// Ends the reports before the panel goes. Work already posted by onMessageThread() is dropped by
// its own pointer check.
MidiSettingsPanel::~MidiSettingsPanel() { bindings.removeListener (this); }

// The pointers stay owned by the panel and are valid until the next refreshDeviceList(), which
// destroys the toggles behind them.
std::vector<juce::ToggleButton*> MidiSettingsPanel::getDeviceToggles() const
{
    std::vector<juce::ToggleButton*> toggles;

    for (const auto& t : deviceToggles)
        toggles.push_back (t.get());

    return toggles;
}

// Each toggle's state is read from the input manager, not carried over from the old toggle, so a
// rescan shows what is enabled at that moment.
void MidiSettingsPanel::refreshDeviceList()
{
    for (auto& toggle : deviceToggles)
        removeChildComponent (toggle.get());

    deviceToggles.clear();

    for (const auto& device : inputs.getAvailableDevices())
    {
        auto toggle = std::make_unique<DeviceToggle> (device.name);
        toggle->identifier = device.identifier;
        toggle->setToggleState (inputs.isDeviceEnabled (device.identifier), juce::dontSendNotification);
        // The captured pointer names the button that owns this callback, so both go away together.
        // The toggle state has already flipped when onClick runs, so it tells what the user now
        // wants.
        toggle->onClick = [this, t = toggle.get()]
        {
            if (t->getToggleState())
                inputs.enableDevice (t->identifier);
            else
                inputs.disableDevice (t->identifier);
        };
        addAndMakeVisible (*toggle);
        deviceToggles.push_back (std::move (toggle));
    }

    // Visibility has to be settled before resized(), which reserves a row for the label only while
    // it is visible.
    emptyLabel.setVisible (deviceToggles.empty());
    resized();
}

// The work receives the panel as an argument instead of capturing it, so a posted call uses the
// pointer that was checked just before it ran.
void MidiSettingsPanel::onMessageThread (std::function<void (MidiSettingsPanel&)> work)
{
    // The binding manager reports on the thread that changed its list; the list box is the message thread's.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Runs directly, without queueing, so the panel is up to date before the reporting call
        // returns.
        work (*this);
        return;
    }

    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<MidiSettingsPanel> (this), work = std::move (work)]
        {
            if (safe != nullptr)
                work (*safe);
        });
}

void MidiSettingsPanel::bindingsChanged()
{
    onMessageThread (
        [] (MidiSettingsPanel& panel)
        {
            // updateContent() picks up a new row count; the repaint covers rows whose text changed
            // while the count stayed the same.
            panel.bindingList.updateContent();
            panel.bindingList.repaint();
        });
}

void MidiSettingsPanel::learnStateChanged (bool)
{
    onMessageThread ([] (MidiSettingsPanel& panel) { panel.repaint(); });
}

void MidiSettingsPanel::applyColours()
{
    settingsLayout::applyDimText (
        { &devicesHeading, &qwertyHeading, &bindingsHeading, &emptyLabel, &octaveLabel, &velocityLabel });
    // Keeps the list box from covering the background that the panel paints behind it.
    bindingList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    clearAllButton.setColour (juce::TextButton::textColourOffId, KalvoTheme::error().withAlpha (0.9f));
}

void MidiSettingsPanel::lookAndFeelChanged() { applyColours(); }

void MidiSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::background());
    settingsLayout::paintRules (g, rules);
    settingsLayout::paintListFrame (g, bindingList.getBounds());
}

void MidiSettingsPanel::resized()
{
    using namespace settingsLayout;
    // The headings fill this list again on each layout; without the clear, rules from earlier
    // layouts would pile up and be painted too.
    rules.clear();
    auto area = getLocalBounds().reduced (inset);

    layOutHeading (devicesHeading, area, true, rules);

    if (emptyLabel.isVisible())
        emptyLabel.setBounds (area.removeFromTop (controlHeight));

    for (auto& toggle : deviceToggles)
    {
        toggle->setBounds (area.removeFromTop (controlHeight));
        area.removeFromTop (deviceRowGap);
    }

    area.removeFromTop (4);
    refreshButton.setBounds (area.removeFromTop (buttonRowHeight).removeFromRight (buttonWidth));

    layOutHeading (qwertyHeading, area, false, rules);
    layOutRow (octaveLabel, octaveSlider, area, octaveSliderWidth);
    layOutRow (velocityLabel, velocitySlider, area, velocitySliderWidth);
    layOutHeading (bindingsHeading, area, false, rules);

    clearAllButton.setBounds (takeButtonRow (area).removeFromRight (buttonWidth));
    // The list takes what is left of the area, one pixel in on each side; paint() places the frame
    // from these bounds.
    bindingList.setBounds (area.reduced (1));
}

//==============================================================================
int MidiSettingsPanel::BindingListModel::getNumRows() { return (int) manager.getBindings().size(); }

void MidiSettingsPanel::BindingListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height,
                                                            bool selected)
{
    const auto& list = manager.getBindings();

    // A list box can ask for rows past the end of the list, for instance to fill empty space, so
    // the row is checked before it is used as an index.
    if (! juce::isPositiveAndBelow (row, (int) list.size()))
        return;

    if (selected)
        g.fillAll (KalvoTheme::accent().withAlpha (0.25f));

    const auto& binding = list[(size_t) row];
    g.setColour (KalvoTheme::text());
    g.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    // The text ends where the bin column starts: in a row 300 wide it runs from 8 to 268, and the
    // glyph's box from 268 to 292. A binding of controller 7 named "Volume" reads "CC7 -> Volume".
    g.drawText ("CC" + juce::String (binding.ccNumber) + " -> " + binding.displayName, 8, 0, width - 40, height,
                juce::Justification::centredLeft, true);
    g.setColour (KalvoTheme::textDim());
    g.setFont (KalvoLookAndFeel::getIconFont (14.0f));
    g.drawText (juce::String::charToString (binGlyph), width - binColumnWidth, 0, 24, height,
                juce::Justification::centred, false);
}

void MidiSettingsPanel::BindingListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    const auto rowWidth = e.eventComponent != nullptr ? e.eventComponent->getWidth() : 0;

    // The whole bin column counts as the button, not just the glyph: in a row 300 wide, a click at
    // x = 269 removes the binding and one at 268 does not. The row number is also the index in the
    // manager's list, so the model must keep showing bindings in that order.
    if (e.x > rowWidth - binColumnWidth)
        manager.removeBinding (row);
}

void showMidiSettingsDialog (MidiInputManager& inputs, MidiCCBindingManager& bindings, juce::Component* caller)
{
    openDialogWindow (caller, std::make_unique<MidiSettingsPanel> (inputs, bindings), "MIDI Settings",
                      KalvoTheme::surface());
}

} // namespace kalvo
