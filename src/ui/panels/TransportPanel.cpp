/*
 * Runs the transport bar between the user and the project. Clicks, menu choices and tempo gestures
 * act on the project directly, while frameTick reads its state back into the controls on every
 * frame. Those read-backs send no notifications, so a refresh cannot set off the handlers meant
 * for the user. The tempo label is shared by dragging, the wheel, typing, tapping and the running
 * clock, with dragging and lastShownTempo deciding when the clock may overwrite it. A null project
 * is accepted, and actions then leave everything unchanged.
 */
#include "ui/panels/TransportPanel.h"

#include "composition/modulation/AutomationSource.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/panels/TempoDriftRangeEditor.h"

namespace kalvo
{

namespace
{
// These code points lie in Unicode's private use area, so they show as icons only in a font that
// maps them.
constexpr juce::juce_wchar playGlyph = 0xE037, stopGlyph = 0xE047, skipToStartGlyph = 0xE045, recordGlyph = 0xE061;
constexpr double driftToleranceBpm = 0.01;
// The ids start at 1 because a popup menu reserves 0 for being dismissed without a choice.
constexpr int offItem = 1, linkItem = 2, syncItem = 3;

const char* const armTooltip = "Arm automation recording";
const char* const armRefusedTooltip = "Add an Automation modulation source first to record automation";

juce::String glyph (juce::juce_wchar c) { return juce::String::charToString (c); }

void describe (juce::Component& c, const juce::String& tooltip, const juce::String& title,
               const juce::String& description)
{
    // Component itself has no setTooltip, so the cast finds out whether this one takes a tooltip.
    // One that doesn't still gets its accessible title and description.
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
        client->setTooltip (tooltip);

    c.setTitle (title);
    c.setDescription (description);
}

// Calls f for each modulation source that is an AutomationSource and skips the others. The matrix
// is read afresh on each call, so no pointer to a source is kept between calls.
template <typename Function>
void forEachAutomationSource (KalvoProject& project, Function&& f)
{
    for (const auto& source : project.getModulationMatrix().getSources())
        if (auto* automation = kindCast<AutomationSource> (source.get()))
            f (*automation);
}
} // namespace

TransportPanel::TransportPanel (KalvoProject* p, bool hosted) : project (p), hostedMode (hosted)
{
    playButton.setButtonText (glyph (playGlyph));
    stopButton.setButtonText (glyph (stopGlyph));
    resetButton.setButtonText (glyph (skipToStartGlyph));
    recordButton.setButtonText (glyph (recordGlyph));
    setButtonRole (playButton, KalvoLookAndFeel::toggle);
    setButtonRole (linkButton, KalvoLookAndFeel::toggle);
    setButtonRole (stopButton, KalvoLookAndFeel::ghost);
    setButtonRole (resetButton, KalvoLookAndFeel::ghost);
    setButtonRole (linkModeButton, KalvoLookAndFeel::ghost);
    linkModeButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    // The button flips its own state before onClick runs. toggleAutomationArm therefore reads the
    // state the user asks for, not the one before the click.
    recordButton.setClickingTogglesState (true);
    metronomeButton.setClickingTogglesState (true);
    metronomeButton.getProperties().set ("metroIcon", true);

    describe (playButton, "Play", "Play", "Start playback");
    describe (stopButton, "Stop", "Stop", "Stop playback");
    describe (resetButton, "Reset", "Reset", "Return to beginning");
    describe (recordButton, armTooltip, "Record", "Arm MIDI recording");
    metronomeButton.setTooltip ("Metronome click");
    metronomeKnob.setTooltip ("Metronome volume");
    describe (tempoLabel, {}, "Tempo", "Current tempo in BPM");
    describe (timeLabel, {}, "Position", "Playback position in seconds");
    describe (barLabel, {}, "Bars and Beats", "Playback position in bars and beats");
    describe (linkButton,
              "Ableton Link - click to toggle, shift-click for start/stop sync, use the dropdown to pick mode",
              "Ableton Link", "Toggle tempo sync with Ableton Link");
    linkModeButton.setTooltip ("Pick Link mode (Off / Link)");
    describe (tapButton, "Tap tempo  -  click rhythmically to set BPM", "Tap Tempo", "Tap to set tempo");

    metronomeKnob.setRange (0.0, 1.0, 0.01);
    metronomeKnob.setDoubleClickReturnValue (true, (double) Metronome::defaultGain);

    tempoLabel.setText ("120", juce::dontSendNotification);
    tempoLabel.setFont (KalvoLookAndFeel::getUiFont (18.0f, 0));
    tempoLabel.setJustificationType (juce::Justification::centred);
    // A double click opens the text editor and a single click does not, which leaves a plain press
    // free for dragging. The last argument makes loss of focus commit the text instead of
    // discarding it.
    tempoLabel.setEditable (false, true, false);
    tempoLabel.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    bpmCaption.setText ("BPM", juce::dontSendNotification);
    bpmCaption.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    timeLabel.setText ("0:00.000", juce::dontSendNotification);
    timeLabel.setFont (KalvoLookAndFeel::getUiFont (18.0f, 0));
    timeLabel.setJustificationType (juce::Justification::centred);
    barLabel.setText ("1|1|000", juce::dontSendNotification);
    barLabel.setFont (KalvoLookAndFeel::getUiFont (14.0f, 1));
    barLabel.setJustificationType (juce::Justification::centred);

    if (project != nullptr)
    {
        // The controls take the project's values without a notification, because showing a stored
        // setting is not a change to the project.
        metronomeButton.setToggleState (project->getMetronome().isEnabled(), juce::dontSendNotification);
        metronomeKnob.setValue (project->getMetronome().getGain(), juce::dontSendNotification);
    }

    playButton.onClick = [this]
    {
        if (project == nullptr)
            return;

        // When the owner has set onPlayRequested, it takes over the whole request and play() is
        // not called here.
        if (onPlayRequested)
            onPlayRequested();
        else
            project->play();

        // The handler can be null, for instance while the panel is not in a window, so the
        // announcement is optional.
        if (auto* handler = getAccessibilityHandler())
            handler->postAnnouncement ("Playing", juce::AccessibilityHandler::AnnouncementPriority::high);
    };
    stopButton.onClick = [this]
    {
        if (project == nullptr)
            return;

        project->stop();

        if (auto* handler = getAccessibilityHandler())
            handler->postAnnouncement ("Stopped", juce::AccessibilityHandler::AnnouncementPriority::high);
    };
    resetButton.onClick = [this]
    {
        if (project != nullptr)
            project->rewind();
    };
    recordButton.onClick = [this] { toggleAutomationArm(); };
    metronomeButton.onClick = [this]
    {
        if (project == nullptr)
            return;

        project->getMetronome().setEnabled (metronomeButton.getToggleState());
        project->markChanged(); // the project keeps the switch
    };
    metronomeKnob.onValueChange = [this]
    {
        if (project == nullptr)
            return;

        project->getMetronome().setGain ((float) juce::jlimit (0.0, 1.0, metronomeKnob.getValue()));
        project->markChanged();
    };
    // onClick carries no mouse event, so the shift key is read from the current modifiers at the
    // time of the click.
    linkButton.onClick = [this] { clickLink (juce::ModifierKeys::currentModifiers.isShiftDown()); };
    linkModeButton.onClick = [this]
    { buildLinkModeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&linkModeButton)); };
    tapButton.onClick = [this] { tapTempo(); };
    tempoLabel.onTextChange = [this] { commitTypedTempo(); };

    for (auto* c : std::initializer_list<juce::Component*> { &playButton, &stopButton, &resetButton, &recordButton,
                                                             &metronomeButton, &metronomeKnob, &tempoLabel, &bpmCaption,
                                                             &timeLabel, &barLabel, &tapButton })
        addAndMakeVisible (c);

    // A hosted panel never adds the two Link controls as children, so they stay out of sight.
    // resized still keeps their space, and the controls after them sit at the same place in both
    // modes.
    if (! hostedMode)
    {
        addAndMakeVisible (linkButton);
        addAndMakeVisible (linkModeButton);
    }

    // Presses on the label go to the label, so the panel listens to it to get them in its own
    // mouse handlers. The false leaves out the label's children, such as its open text editor.
    tempoLabel.addMouseListener (this, false);
    applyColours();

    if (project != nullptr)
        project->addLinkListener (this);

    // Frame ticks are requested last, when the controls and their handlers are ready.
    UiFrameClock::Pump::instance().addListener (this, frameRateHz);
}

// Undoes the constructor's registrations before the members go, so neither the frame clock nor the
// project keeps a pointer to a dead panel. The arrangement view is then destroyed while the
// panel's other controls still exist.
TransportPanel::~TransportPanel()
{
    tempoLabel.removeMouseListener (this);
    UiFrameClock::Pump::instance().removeListener (this);

    if (project != nullptr)
        project->removeLinkListener (this);

    arrangementView.reset();
}

// Takes ownership of the view; null just removes the current one. The old view leaves the child
// list before the assignment deletes it, and the closing resized call gives the new one its
// bounds.
void TransportPanel::setArrangementView (std::unique_ptr<juce::Component> view)
{
    if (arrangementView != nullptr)
        removeChildComponent (arrangementView.get());

    arrangementView = std::move (view);

    if (arrangementView != nullptr)
        addAndMakeVisible (*arrangementView);

    resized();
}

//==============================================================================
void TransportPanel::frameTick()
{
    if (project != nullptr)
        refreshReadouts();
}

void TransportPanel::linkStateChanged()
{
    // The button is updated in a later message and not inside the project's callback. The panel
    // may be deleted before that message arrives, which the safe pointer detects.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<TransportPanel> (this)]
        {
            if (safe != nullptr)
                safe->refreshLinkButton();
        });
}

// Copies the project's state into the controls, touching a control only where the value differs,
// so that an idle transport causes no repaints.
void TransportPanel::refreshReadouts()
{
    if (project == nullptr)
        return;

    if (playButton.getToggleState() != project->isPlaying())
        playButton.setToggleState (project->isPlaying(), juce::dontSendNotification);

    // A load or a new project brings its own metronome.
    auto& metronome = project->getMetronome();
    if (metronomeButton.getToggleState() != metronome.isEnabled())
        metronomeButton.setToggleState (metronome.isEnabled(), juce::dontSendNotification);
    // The knob is left alone while the mouse holds it, or the refresh would work against the drag.
    // The tolerance is there because the gain is a float and the knob a double: 0.7 stored as a
    // float is not exactly 0.7.
    if (! metronomeKnob.isMouseButtonDown() && std::abs (metronomeKnob.getValue() - metronome.getGain()) > 1.0e-4)
        metronomeKnob.setValue (metronome.getGain(), juce::dontSendNotification);

    // Recording can end without a click on the button. Once no automation source is recording,
    // including when none is left, the panel drops its armed state and releases the button.
    if (automationArmed)
    {
        auto anyRecording = false;
        forEachAutomationSource (*project, [&] (AutomationSource& s) { anyRecording |= s.isRecording(); });

        if (! anyRecording)
        {
            automationArmed = false;
            recordButton.setToggleState (false, juce::dontSendNotification);
        }
    }

    refreshDriftIndicator();

    auto& clock = project->getClock();
    // The cast drops the fraction, so a clock at 120.6 shows 120 and the label changes only when
    // the whole number does.
    const auto running = (int) clock.getBpm();

    // While the label is being edited or dragged, lastShownTempo stays as it was as well. The
    // first tick afterwards still sees the difference and catches up.
    if (running != lastShownTempo && ! tempoLabel.isBeingEdited() && ! dragging)
    {
        lastShownTempo = running;
        tempoLabel.setText (juce::String (running), juce::dontSendNotification);
    }

    const auto elapsed = clock.getElapsedSeconds();
    const auto position = clock.getPosition();
    const auto beatsPerBar = clock.beatsPerBar.load();

    // Formatting is skipped while the clock stands still.
    if (elapsed != lastReadoutInputs.elapsedSeconds || lastTimeText.isEmpty())
    {
        lastReadoutInputs.elapsedSeconds = elapsed;
        lastTimeText = transportReadouts::formatTime (elapsed);
    }

    // The bar text depends on the metre as well as the position, so a change of beats per bar
    // updates it even while the transport stands still.
    if (position != lastReadoutInputs.position || beatsPerBar != lastReadoutInputs.beatsPerBar || lastBarText.isEmpty())
    {
        lastReadoutInputs.position = position;
        lastReadoutInputs.beatsPerBar = beatsPerBar;
        lastBarText = transportReadouts::formatBars (position, beatsPerBar);
    }

    // The legacy arrangement's place and length, while it plays sections.
    const auto& arrangement = project->getArrangement();
    // When the arrangement is off or empty, both suffixes become empty strings, which removes the
    // texts of an arrangement that was on before.
    const auto suffixes = arrangement.enabled && ! arrangement.sections.empty();
    lastSectionText =
        suffixes ? transportReadouts::formatSection (arrangement, transportReadouts::barIndexAt (position, beatsPerBar))
                 : juce::String();
    lastTotalText = suffixes ? transportReadouts::formatTotal (
                        arrangement.getTotalSeconds (project->getTempo(), std::max (1, beatsPerBar)))
                             : juce::String();

    const auto timeText = lastSectionText.isEmpty() ? lastTimeText : lastTimeText + "  " + lastSectionText;
    const auto barText = lastBarText + lastTotalText;

    if (timeText != timeLabel.getText())
        timeLabel.setText (timeText, juce::dontSendNotification);
    if (barText != barLabel.getText())
        barLabel.setText (barText, juce::dontSendNotification);
}

// Runs on every frame but does its work only when drift starts or stops. force skips that check
// for a theme change, where the drift state is the same but the colours are not.
void TransportPanel::refreshDriftIndicator (bool force)
{
    const auto active = project != nullptr && project->isTempoDriftActive();

    if (active == driftShown && ! force)
        return;

    driftShown = active;
    tempoLabel.setColour (juce::Label::textColourId, active ? KalvoTheme::activeState() : KalvoTheme::text());

    if (active)
        tempoLabel.setTooltip ("Drifting around " + juce::String (juce::roundToInt (project->getTempo()))
                               + " BPM. Drag or scroll to move the base tempo, right-click for tempo drift");
    else
        tempoLabel.setTooltip ("Drag or scroll to adjust tempo, double-click to type BPM, right-click for tempo drift");
}

void TransportPanel::refreshLinkButton()
{
    const auto mode = project != nullptr ? project->getLinkMode() : 0;

    if (mode != 0)
    {
        // Mode 1 with three peers and start/stop sync on reads "Link (3) S"; mode 2 changes the
        // first word to "LinkA".
        auto text =
            juce::String (mode == 2 ? "LinkA" : "Link") + " (" + juce::String ((int) project->getLinkPeerCount()) + ")";

        if (project->isLinkStartStopSyncEnabled())
            text << " S";

        linkButton.setButtonText (text);
        linkButton.setToggleState (true, juce::dontSendNotification);
    }
    else
    {
        linkButton.setButtonText ("Link");
        linkButton.setToggleState (false, juce::dontSendNotification);
    }
}

//==============================================================================
void TransportPanel::clickLink (bool shiftHeld)
{
    if (project == nullptr)
        return;

    const auto on = project->getLinkMode() != 0;

    // Shift-click flips start/stop sync, but only while Link is on; with Link off it turns Link
    // on, as a plain click does. A plain click in any mode other than 0 switches Link off.
    if (shiftHeld && on)
        project->setLinkStartStopSync (! project->isLinkStartStopSyncEnabled());
    else if (shiftHeld || ! on)
        project->setLinkMode (1);
    else
        project->setLinkMode (0);

    refreshLinkButton();
}

// Builds the Link menu in two passes: first the plain items, then a copy in which each carries its
// action. The caller can show the result without handling a returned id. Without a project the
// menu is empty.
juce::PopupMenu TransportPanel::buildLinkModeMenu()
{
    juce::PopupMenu menu;

    if (project == nullptr)
        return menu;

    const auto mode = project->getLinkMode();
    auto safe = juce::Component::SafePointer<TransportPanel> (this);
    menu.addItem (offItem, "Off", true, mode == 0);
    menu.addItem (linkItem, "Link (tempo sync)", true, mode == 1);
    menu.addSeparator();
    // Start/stop sync can be chosen only while Link is in use, though its tick shows the stored
    // setting either way.
    menu.addItem (syncItem, "Start/stop sync", mode != 0, project->isLinkStartStopSyncEnabled());

    // The actions run when an item is chosen; the menu's own ids say which.
    juce::PopupMenu withActions;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto item = it.getItem();
        const auto id = item.itemID;
        item.action = [safe, id]
        {
            // The menu is shown asynchronously, so the panel may be gone by the time an item is
            // chosen.
            if (safe == nullptr || safe->project == nullptr)
                return;

            auto& p = *safe->project;

            if (id == offItem)
                p.setLinkMode (0);
            else if (id == linkItem)
                p.setLinkMode (1);
            else if (id == syncItem)
                p.setLinkStartStopSync (! p.isLinkStartStopSyncEnabled());

            safe->refreshLinkButton();
        };
        withActions.addItem (item);
    }

    return withActions;
}

juce::PopupMenu TransportPanel::buildTempoMenu()
{
    if (project == nullptr)
        return {};

    // The tempo label serves as the anchor, so the range editor opens over it. The menu's flag is
    // passed on as it is: true for an added source, false for a changed range.
    return TempoDriftRangeEditor::buildMenu (*project, &tempoLabel,
                                             [safe = juce::Component::SafePointer<TransportPanel> (this)] (bool added)
                                             {
                                                 if (safe != nullptr && safe->onTempoDriftChanged)
                                                     safe->onTempoDriftChanged (added);
                                             });
}

void TransportPanel::toggleAutomationArm()
{
    if (project == nullptr)
        return;

    auto haveSource = false;
    forEachAutomationSource (*project, [&] (AutomationSource&) { haveSource = true; });

    // Arming needs at least one automation source to record into. Without one the button is put
    // back and its tooltip says what is missing, and that text stays until a later click is
    // accepted. Disarming is never refused.
    if (recordButton.getToggleState() && ! haveSource)
    {
        recordButton.setToggleState (false, juce::dontSendNotification);
        recordButton.setTooltip (armRefusedTooltip);
        return;
    }

    recordButton.setTooltip (armTooltip);
    automationArmed = recordButton.getToggleState();
    // Arming and disarming act on all the project's automation sources together. automationArmed
    // is set first because the lambda reads it to choose between the two calls.
    forEachAutomationSource (*project,
                             [this] (AutomationSource& s)
                             {
                                 if (automationArmed)
                                     s.beginRecording();
                                 else
                                     s.endRecording();
                             });
}

//==============================================================================
void TransportPanel::setTempoFromUi (double value)
{
    if (project == nullptr)
        return;

    // Clamping comes before rounding, and the result is a whole BPM.
    const auto tempo = std::round (juce::jlimit (transportReadouts::minTempo, transportReadouts::maxTempo, value));

    // The comparison uses the rounded project tempo, so a request for 120 while the project is at
    // 120.4 leaves the fraction in place.
    if (tempo == std::round (project->getTempo()))
        return;

    project->setTempo (tempo);
    // Recording the number shown here keeps the next frame tick from writing the label again,
    // unless the clock runs at another whole BPM.
    lastShownTempo = (int) tempo;
    tempoLabel.setText (juce::String ((int) tempo), juce::dontSendNotification);
}

// Unlike setTempoFromUi, this writes even when the tempo is unchanged, because the label must be
// put back into its normal form whatever was typed. Sending no notification keeps onTextChange
// from calling this method again.
void TransportPanel::commitTypedTempo()
{
    if (project == nullptr)
        return;

    const auto tempo = transportReadouts::tempoForText (tempoLabel.getText());
    project->setTempo (tempo);
    lastShownTempo = (int) tempo;
    tempoLabel.setText (juce::String ((int) tempo), juce::dontSendNotification);
}

void TransportPanel::tapTempoAt (juce::uint32 nowMs)
{
    const auto tempo = taps.tap (nowMs);

    // A result of zero or less means the taps give no tempo, and the current one stays.
    if (tempo <= 0.0 || project == nullptr)
        return;

    project->setTempo (tempo);
    lastShownTempo = (int) tempo;
    tempoLabel.setText (juce::String ((int) tempo), juce::dontSendNotification);
}

bool TransportPanel::isTempoLabelEvent (const juce::MouseEvent& e) const
{
    // The panel's own mouse events arrive in the same handlers as the label's. This check keeps a
    // drag or scroll elsewhere on the bar from changing the tempo.
    return e.eventComponent == &tempoLabel || e.originalComponent == &tempoLabel;
}

void TransportPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! isTempoLabelEvent (e))
        return;

    // A right-click opens the menu and returns before any drag state is set; mouseDrag ignores
    // that button for the same reason.
    if (e.mods.isPopupMenu())
    {
        buildTempoMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&tempoLabel));
        return;
    }

    dragging = false;
    wheel.reset();
    // The starting tempo is kept for the whole gesture. mouseDrag works from it and the total
    // distance, so rounding to whole BPM does not add up from step to step.
    dragStartTempo = project != nullptr ? project->getTempo() : tempoLabel.getText().getDoubleValue();
}

void TransportPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (! isTempoLabelEvent (e) || e.mods.isPopupMenu() || ! e.mouseWasDraggedSinceMouseDown())
        return;

    // From here until mouseUp the frame tick leaves the label's text alone.
    dragging = true;

    if (tempoLabel.isBeingEdited())
        return;

    setTempoFromUi (
        transportReadouts::tempoForDrag (dragStartTempo, (double) e.getDistanceFromDragStartY(), e.mods.isShiftDown()));
}

void TransportPanel::mouseUp (const juce::MouseEvent& e)
{
    if (! isTempoLabelEvent (e))
        return;

    dragging = false;
    wheel.reset();
}

void TransportPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails)
{
    if (! isTempoLabelEvent (e) || tempoLabel.isBeingEdited() || project == nullptr)
        return;

    const auto steps = wheel.add (wheelDetails.deltaY, wheelDetails.isReversed, e.mods.isShiftDown());

    // Steps count from the project's tempo, not from the running clock, so drift does not leak
    // into the base tempo. One step up from 120.4 gives 121.4, which setTempoFromUi rounds to 121.
    if (steps != 0)
        setTempoFromUi (project->getTempo() + steps);
}

//==============================================================================
void TransportPanel::applyColours()
{
    // The controls keep the colours they are given, so a change of theme reaches them only when
    // this runs again through lookAndFeelChanged.
    playButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::accent());
    playButton.setColour (juce::TextButton::textColourOnId, KalvoTheme::contrastingText (KalvoTheme::accent()));
    recordButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::record().withAlpha (0.4f));
    recordButton.setColour (juce::Slider::thumbColourId, KalvoTheme::record());
    metronomeButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::caution().withAlpha (0.4f));
    tempoLabel.setColour (juce::Label::backgroundColourId, KalvoTheme::inputBackground());
    tempoLabel.setColour (juce::Label::outlineColourId, KalvoTheme::textTint12());
    bpmCaption.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    // Forced, because the tempo text needs the new theme's colour even though the drift state has
    // not changed.
    refreshDriftIndicator (true);
}

void TransportPanel::lookAndFeelChanged() { applyColours(); }

void TransportPanel::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::surface());
    g.setColour (KalvoTheme::textTint12());
    g.fillRect (0, 0, getWidth(), 1);
}

void TransportPanel::resized()
{
    auto area = getLocalBounds().reduced (8);
    // Space is handed out from left to right. Each piece is cut to what remains, so on a narrow
    // panel the later controls shrink to nothing instead of overlapping.
    const auto take = [&area] (int width) { return area.removeFromLeft (juce::jmin (width, area.getWidth())); };

    auto block = take (330);
    // A null component leaves a gap of the given width. The pieces placed below add up to 320 of
    // the block's 330 pixels.
    const auto place = [&block] (juce::Component* c, int width)
    {
        const auto piece = block.removeFromLeft (juce::jmin (width, block.getWidth()));

        if (c != nullptr)
            c->setBounds (piece);
    };
    place (&playButton, 50);
    place (nullptr, 4);
    place (&stopButton, 50);
    place (nullptr, 4);
    place (&resetButton, 50);
    place (nullptr, 8);
    place (&recordButton, 50);
    place (nullptr, 10);
    place (&metronomeButton, 34);
    place (nullptr, 4);
    place (&metronomeKnob, 56);

    take (16);
    auto tempoBlock = take (90);
    bpmCaption.setBounds (tempoBlock.removeFromLeft (juce::jmin (35, tempoBlock.getWidth())));
    tempoLabel.setBounds (tempoBlock.removeFromLeft (juce::jmin (55, tempoBlock.getWidth())));

    take (4);
    linkButton.setBounds (take (41));
    linkModeButton.setBounds (take (14));
    take (4);
    tapButton.setBounds (take (40));

    take (16);
    auto readouts = take (150);
    timeLabel.setBounds (readouts.removeFromTop (readouts.getHeight() / 2));
    barLabel.setBounds (readouts);

    take (8);

    // The view gets what is left on the right. The fixed parts take 713 pixels and the margins 16,
    // so it is laid out from a panel width of 780 upwards.
    if (arrangementView != nullptr && area.getWidth() > 50)
        arrangementView->setBounds (area);
}

} // namespace kalvo
