/*
 * Controls one lane of a waveform node: on/off, direction, speed and level, plus a call-out with
 * finer settings. Edits are stored in the lane's atomic fields, refreshFromNode copies those
 * fields back into the controls, and changed tells the owner. Switching on or off is immediate
 * while no other lane is enabled; otherwise a pending action is posted for the clock, and a timer
 * blinks the button until the action is taken or the wait runs out. The node is looked up for each
 * action, and a null node makes the action do nothing.
 */
#include "ui/editors/samples/WaveLaneControlStrip.h"

#include "composition/sampling/Waveform.h"
#include "ui/editors/samples/WaveformDisplay.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoTheme.h"
#include "ui/widgets/ScaledCallOut.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr juce::juce_wchar settingsGlyph = 0xE8B8;
constexpr int enableRole = 4, speedRole = 6, settingsRole = 2;
const char* const speedTexts[] = { "1/4x", "1/2x", "1x", "2x" };
const char* const speedTitles[] = { "Quarter Speed", "Half Speed", "Normal Speed", "Double Speed" };

// Counts lanes that are enabled now; a start that is still pending in another lane does not make
// it count.
bool otherLaneEnabled (const Waveform& w, int lane)
{
    for (int i = 0; i < Waveform::numLanes; ++i)
        if (i != lane && w.lanes[(size_t) i].enabled.load())
            return true;
    return false;
}

/** Switches the lane at once (under the graph lock: the clock's step sees all three or none). */
void switchLane (Waveform& w, int lane, bool on)
{
    const CompositionNode::ScopedGraphLock lock (w);
    auto& record = w.lanes[(size_t) lane];
    // Any request still waiting is dropped along with the switch, so it cannot be applied a second
    // time afterwards.
    record.pendingAction.store (WaveLane::none);

    // A lane that starts begins at the loop start. A lane that stops keeps its playhead where it
    // is.
    if (on)
        record.playhead.store (w.loopStart);

    record.enabled.store (on);
}

/** The settings call-out: free speed, level and looping of one lane. It may outlive the
    strip and the node, so it looks the lane up at every change. */
class LaneSettings : public juce::Component
{
public:
    using LaneSource = std::function<WaveLane*()>;

    // The initial lane is read only while the controls are built and is not kept. Later edits go
    // through laneSource, since the lane may be gone by then.
    LaneSettings (const WaveLane& initial, LaneSource laneSource, std::function<void()> refresh,
                  std::function<void()> changed)
        : source (std::move (laneSource))
    {
        setSize (200, 100);

        for (auto* slider : { &speed, &level })
        {
            slider->setSliderStyle (juce::Slider::LinearHorizontal);
            slider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 50, 20);
            addAndMakeVisible (slider);
        }

        speed.setRange (0.1, 4.0, 0.01);
        // The value is set silently and before the handler is attached, so opening the call-out
        // writes nothing to the lane.
        speed.setValue (initial.speedRatio.load(), juce::dontSendNotification);
        speed.setBounds (10, 10, 180, 25);
        speed.onValueChange = [this, refresh, changed]
        {
            edit ([this] (WaveLane& l) { l.speedRatio.store ((float) speed.getValue()); });
            // The strip highlights the speed button that matches the ratio, so it has to be
            // refreshed when the free speed moves on or off one of them.
            refresh();
            changed();
        };

        level.setRange (0.0, 2.0, 0.01);
        level.setValue (initial.gainScale.load(), juce::dontSendNotification);
        level.setBounds (10, 40, 180, 25);
        level.onValueChange = [this, changed]
        {
            edit ([this] (WaveLane& l) { l.gainScale.store ((float) level.getValue()); });
            changed();
        };

        loop.setToggleState (initial.looping.load(), juce::dontSendNotification);
        loop.setBounds (10, 70, 80, 25);
        loop.onClick = [this, changed]
        {
            edit ([this] (WaveLane& l) { l.looping.store (loop.getToggleState()); });
            changed();
        };
        addAndMakeVisible (loop);
    }

private:
    template <typename Edit>
    void edit (Edit&& apply)
    {
        // With the strip or the node gone the lookup gives null and the edit is dropped.
        if (auto* l = source())
            apply (*l);
    }

    LaneSource source;
    juce::Slider speed, level;
    juce::ToggleButton loop { "Loop" };
};
} // namespace

// The index is limited once here; the rest of the class uses it on the lane arrays without
// checking again.
WaveLaneControlStrip::WaveLaneControlStrip (int laneIndex) : lane (juce::jlimit (0, Waveform::numLanes - 1, laneIndex))
{
    const auto title = "Lane " + juce::String (lane + 1) + " ";
    const auto colour = juce::Colour (WaveformDisplay::laneColours[(size_t) lane]);

    enableButton.setClickingTogglesState (true);
    setButtonRole (enableButton, enableRole);
    enableButton.setColour (juce::TextButton::buttonOnColourId, colour);
    enableButton.setColour (juce::TextButton::textColourOnId, KalvoTheme::contrastingText (colour));
    enableButton.setTitle (title + "Enable");
    enableButton.onClick = [this] { applyControls(); };
    addAndMakeVisible (enableButton);

    // The ids are the lane's direction value plus one, because a combo box keeps id 0 for "nothing
    // selected": Forward is stored as 0 and Reverse as 1.
    directionBox.addItem ("Forward", 1);
    directionBox.addItem ("Reverse", 2);
    directionBox.setSelectedId (1, juce::dontSendNotification);
    directionBox.setTitle (title + "Direction");
    directionBox.onChange = [this] { applyControls(); };
    addAndMakeVisible (directionBox);

    for (size_t i = 0; i < speedButtons.size(); ++i)
    {
        auto& button = speedButtons[i];
        button.setButtonText (speedTexts[i]);
        button.setTitle (title + speedTitles[i]);
        setButtonRole (button, speedRole);
        // The ratio has to be stored before applyControls, whose refresh reads it back to light
        // the matching button.
        button.onClick = [this, i]
        {
            if (auto* w = node())
            {
                w->lanes[(size_t) lane].speedRatio.store (speeds[i]);
                applyControls();
            }
        };
        addAndMakeVisible (button);
    }

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 20);
    levelSlider.setTextValueSuffix ("x");
    levelSlider.setTooltip ("Lane level multiplier");
    levelSlider.setRange (0.0, 2.0, 0.01);
    levelSlider.setValue (1.0, juce::dontSendNotification);
    levelSlider.setDoubleClickReturnValue (true, 1.0);
    levelSlider.setTitle (title + "Level");
    levelSlider.onValueChange = [this]
    {
        if (auto* w = node())
        {
            w->lanes[(size_t) lane].gainScale.store ((float) levelSlider.getValue());
            changed();
        }
    };
    addAndMakeVisible (levelSlider);

    settingsButton.setButtonText (juce::String::charToString (settingsGlyph));
    setButtonRole (settingsButton, settingsRole);
    settingsButton.setTitle (title + "Settings");
    settingsButton.onClick = [this] { showSettingsPopup(); };
    addAndMakeVisible (settingsButton);
}

WaveLaneControlStrip::~WaveLaneControlStrip() = default;

void WaveLaneControlStrip::changed()
{
    if (onChange)
        onChange();
}

// A lane waiting to start already counts as active, so its controls brighten at the click. A lane
// waiting to stop stays active until it is really off.
bool WaveLaneControlStrip::isActive() const
{
    const auto* w = node();
    return w != nullptr
           && (w->lanes[(size_t) lane].enabled.load()
               || w->lanes[(size_t) lane].pendingAction.load() == WaveLane::start);
}

void WaveLaneControlStrip::applyControls()
{
    auto* w = node();

    if (w == nullptr)
        return;

    auto& record = w->lanes[(size_t) lane];
    record.direction.store (directionBox.getSelectedId() - 1);
    const auto wanted = enableButton.getToggleState();

    // The button toggles itself on a click, so a difference from the lane's state means a switch
    // was asked for. Suppose this lane is off and another is on: the first click posts a start and
    // sets the button back to off. A second click makes it differ again, finds the start pending
    // and cancels it.
    if (wanted != record.enabled.load())
    {
        if (record.pendingAction.load() != WaveLane::none)
        {
            // The clock may take the toggle at this very beat: then this cancels nothing,
            // and the refresh below shows the lane as the clock left it.
            record.pendingAction.exchange (WaveLane::none);
            enableButton.setToggleState (record.enabled.load(), juce::dontSendNotification);
            stopTimer();
        }
        else if (otherLaneEnabled (*w, lane))
        {
            record.pendingAction.store (wanted ? WaveLane::start : WaveLane::stop);
            // The button shows what the lane does now, not what was requested. Putting it back is
            // also what lets the next click be recognised as a cancel.
            enableButton.setToggleState (record.enabled.load(), juce::dontSendNotification);
            // Start of the wait that timerCallback measures against pendingBlinkMs.
            pendingSince = juce::Time::getMillisecondCounterHiRes();
            startTimerHz (blinkHz);
        }
        else
        {
            switchLane (*w, lane, wanted);
        }
    }

    refreshFromNode();
    changed();
}

// Runs only while a switch is pending. It ends in one of three ways: the node is gone, the action
// was taken or cancelled elsewhere, or the wait ran out and the switch is made here.
void WaveLaneControlStrip::timerCallback()
{
    auto* w = node();

    if (w == nullptr)
    {
        stopTimer();
        return;
    }

    const auto pending = w->lanes[(size_t) lane].pendingAction.load();

    if (pending != WaveLane::none)
    {
        if (juce::Time::getMillisecondCounterHiRes() - pendingSince <= pendingBlinkMs)
        {
            blinkPhase = ! blinkPhase;
            enableButton.setAlpha (blinkPhase ? 1.0f : 0.3f);
            repaint();
            return;
        }

        // Reached when nothing has taken the request in time, for instance because no clock is
        // running; the lane is then switched directly so the request does not hang.
        switchLane (*w, lane, pending == WaveLane::start);
    }

    stopTimer();
    blinkPhase = false;
    refreshFromNode();
    changed();
}

// Every control is set without notification. Otherwise the enable button and the direction box
// could call applyControls, which calls this method again.
void WaveLaneControlStrip::refreshFromNode()
{
    const auto* w = node();

    if (w == nullptr)
        return;

    const auto& record = w->lanes[(size_t) lane];
    enableButton.setToggleState (record.enabled.load(), juce::dontSendNotification);
    directionBox.setSelectedId (record.direction.load() + 1, juce::dontSendNotification);
    const auto speed = record.speedRatio.load();

    // Compared with a tolerance, as the ratio can also come from the call-out's slider. A free
    // speed near none of the presets leaves all four buttons unlit.
    for (size_t i = 0; i < speedButtons.size(); ++i)
        speedButtons[i].setToggleState (std::abs (speed - speeds[i]) < 0.01f, juce::dontSendNotification);

    levelSlider.setValue (record.gainScale.load(), juce::dontSendNotification);

    // An inactive lane's controls are only dimmed, not disabled, so it can be set up before it is
    // started.
    const auto alpha = isActive() ? 1.0f : 0.4f;

    for (juce::Component* c :
         { (juce::Component*) &directionBox, (juce::Component*) &levelSlider, (juce::Component*) &settingsButton })
        c->setAlpha (alpha);

    for (auto& button : speedButtons)
        button.setAlpha (alpha);

    // While an action is pending the button's alpha belongs to the blink timer. Once nothing is
    // pending, this restores full opacity, also when the blink stopped in its faint phase.
    if (record.pendingAction.load() == WaveLane::none)
        enableButton.setAlpha (1.0f);

    repaint();
}

void WaveLaneControlStrip::showSettingsPopup()
{
    auto* w = node();

    if (w == nullptr)
        return;

    // The call-out can outlive this strip, so its callbacks hold a safe pointer that turns null
    // when the strip is deleted. The lane index is copied into the lookup.
    const juce::Component::SafePointer<WaveLaneControlStrip> safe (this);
    auto content = std::make_unique<LaneSettings> (
        w->lanes[(size_t) lane],
        [safe, index = lane]() -> WaveLane*
        {
            auto* current = safe != nullptr ? safe->node() : nullptr;
            return current != nullptr ? &current->lanes[(size_t) index] : nullptr;
        },
        [safe]
        {
            if (safe != nullptr)
                safe->refreshFromNode();
        },
        [safe]
        {
            if (safe != nullptr)
                safe->changed();
        });
    launchScaledCallOut (std::move (content), settingsButton.getScreenBounds(), nullptr);
}

void WaveLaneControlStrip::paint (juce::Graphics& g)
{
    const auto colour = juce::Colour (WaveformDisplay::laneColours[(size_t) lane]);
    const auto active = isActive();
    g.setColour (colour.withAlpha (active ? 0.08f : 0.03f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    g.setColour (colour.withAlpha (active ? 0.6f : 0.2f));
    // The bar at the left edge is inset by 2 pixels above and below; the max keeps its height from
    // going negative in a very low strip.
    g.fillRoundedRectangle (0.0f, 2.0f, 3.0f, std::max (0.0f, (float) getHeight() - 4.0f), 1.5f);
}

void WaveLaneControlStrip::resized()
{
    const auto compact = getWidth() < compactWidth;
    enableButton.setButtonText (compact ? juce::String (lane + 1) : "Lane " + juce::String (lane + 1));

    auto area = juce::Rectangle<int> (8, 2, std::max (0, getWidth() - 16), std::max (0, getHeight() - 4));
    // Hands out space from the left and never more than is left, so in a narrow strip the later
    // controls shrink to zero width instead of overlapping.
    const auto take = [&area] (int width) { return area.removeFromLeft (std::min (width, area.getWidth())); };

    enableButton.setBounds (take (compact ? 40 : 88));
    take (8);
    directionBox.setBounds (take (88));
    take (12);

    for (size_t i = 0; i < speedButtons.size(); ++i)
    {
        // The fixed part up to the last speed button takes 88 + 8 + 88 + 12 + 4 * 44 = 372 pixels
        // in the wide layout. The compact one takes 40 + 8 + 88 + 12 + 2 * 44 + 2 * 32 = 300.
        const auto cell = take (compact && i >= 2 ? 32 : 44);
        // Leaves one pixel free on both sides, so a cell of 44 holds a button of 42.
        speedButtons[i].setBounds (cell.withTrimmedLeft (1).withWidth (std::max (0, cell.getWidth() - 2)));
    }

    // The settings button takes its place at the right before the slider is laid out. The slider
    // then gets what remains, less a gap of 8 and at most 220 pixels.
    settingsButton.setBounds (area.removeFromRight (std::min (28, area.getWidth())));
    take (16);
    levelSlider.setBounds (area.withWidth (std::min (220, std::max (0, area.getWidth() - 8))));
}

} // namespace kalvo
