/*
 * Lets the user switch one pattern lane on or off and set its direction, octave and speed, and
 * shows the lane's state back. The pattern is looked up anew for each action, so the strip keeps
 * no copy of the settings: a handler reads them whole, changes a field and writes them back.
 * Switching is the involved part: applyLaneState either switches at once or leaves a pending
 * command on the pattern and starts the timer, and blinkTick blinks until the command is gone or
 * its time limit has passed. refresh carries the lane's state to the controls, and changed reports
 * to the owner.
 */
#include "ui/editors/pattern/LaneControlStrip.h"

#include "composition/patterns/Pattern.h"
#include "ui/editors/pattern/LaneSettingsContent.h"
#include "ui/editors/pattern/PianoRollGrid.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/widgets/ScaledCallOut.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr juce::juce_wchar arrowDownGlyph = 0xE313, arrowUpGlyph = 0xE316, settingsGlyph = 0xE8B8;
constexpr int speedButtonRole = 6;
// The fixed parts in resized add up to 186: 8 + 24 + 2 + 58 + 6 + 24 + 1 + 24 + 6 before the speed
// buttons, 3 for the gaps between them, then 6 + 24. So 190 leaves 4 spare; a changed width or gap
// there has to be carried over to this sum by hand.
constexpr int iconWidth = 24, directionWidth = 58, margin = 4, fixedWidths = 190;
// Runs parallel to LaneControlStrip::speeds: index 0 is 0.25, index 3 is 2.0. Reordering one
// without the other would make a button set a speed it does not name.
const char* const speedTexts[] = { "1/4", "1/2", "1", "2" };

// The text's width rounded up plus 16 pixels of padding, but no less than 24. A text 20.3 wide
// gives 21 + 16 = 37. getMinimumWidth and resized both use it, so the minimum matches the real
// layout.
int speedButtonWidth (int index)
{
    const auto font = KalvoLookAndFeel::getUiFont (12.0f, 2);
    return std::max (24, (int) std::ceil (font.getStringWidthFloat (speedTexts[index])) + 16);
}

// Leaves the given lane out, since its own state must not decide whether its switch has to wait.
bool otherLaneEnabled (const Pattern& pattern, int lane)
{
    for (int i = 0; i < Pattern::numLanes; ++i)
        if (i != lane && pattern.getLaneSettings (i).enabled)
            return true;
    return false;
}
} // namespace

// An index out of range becomes the nearest valid lane. The member is const and indexes
// laneColours unchecked, so this clamp is what keeps that access in bounds.
LaneControlStrip::LaneControlStrip (int laneIndex) : lane (juce::jlimit (0, Pattern::numLanes - 1, laneIndex))
{
    const auto colour = PianoRollGrid::laneColours[(size_t) lane];

    laneButton.setButtonText (juce::String (lane + 1));
    // The button has already flipped when onClick runs, so applyLaneState reads the wanted state
    // from it rather than the old one.
    laneButton.setClickingTogglesState (true);
    laneButton.setColour (juce::TextButton::buttonOnColourId, colour.withAlpha (0.6f));
    laneButton.setTitle ("Lane " + juce::String (lane + 1));
    laneButton.setTooltip ("Switch the lane on or off (at the next beat while another lane plays)");
    laneButton.onClick = [this] { applyLaneState(); };

    // Ids are the lane's direction plus one, because a JUCE combo box keeps id 0 for "nothing
    // selected". refresh and applyLaneState convert both ways.
    directionBox.addItem ("Fwd", 1);
    directionBox.addItem ("Rev", 2);
    directionBox.addItem ("Pend", 3);
    directionBox.setJustificationType (juce::Justification::centredLeft);
    directionBox.setTitle ("Lane Direction");
    directionBox.setTooltip ("Forward, reverse or back and forth");
    directionBox.onChange = [this] { applyLaneState(); };

    pitchDownButton.setButtonText (juce::String::charToString (arrowDownGlyph));
    pitchDownButton.setTitle ("Octave Down");
    pitchDownButton.setTooltip ("Transpose the lane an octave down");
    pitchDownButton.onClick = [this] { shiftPitch (-12); };
    pitchUpButton.setButtonText (juce::String::charToString (arrowUpGlyph));
    pitchUpButton.setTitle ("Octave Up");
    pitchUpButton.setTooltip ("Transpose the lane an octave up");
    pitchUpButton.onClick = [this] { shiftPitch (12); };

    for (size_t i = 0; i < speedButtons.size(); ++i)
    {
        auto& button = speedButtons[i];
        button.setButtonText (speedTexts[i]);
        button.setTitle ("Lane Speed " + juce::String (speedTexts[i]));
        button.setTooltip ("Play the lane at " + juce::String (speedTexts[i]) + " speed");
        setButtonRole (button, speedButtonRole);
        // The index is captured by value, as the loop variable is gone by the time of a click. The
        // refresh afterwards lights the chosen button and puts out the others.
        button.onClick = [this, i]
        {
            if (auto* p = getPattern())
            {
                auto settings = p->getLaneSettings (lane);
                settings.speedRatio = speeds[i];
                p->setLaneSettings (lane, settings);
                refresh();
                changed();
            }
        };
    }

    settingsButton.setButtonText (juce::String::charToString (settingsGlyph));
    settingsButton.setTitle ("Lane Settings");
    settingsButton.setTooltip ("Speed, pitch, velocity, inversion and looping of the lane");
    settingsButton.onClick = [this] { showSettingsPopup(); };

    for (auto* c : std::initializer_list<juce::Component*> { &laneButton, &directionBox, &pitchDownButton,
                                                             &pitchUpButton, &settingsButton })
        addAndMakeVisible (c);
    for (auto& b : speedButtons)
        addAndMakeVisible (b);
}

LaneControlStrip::~LaneControlStrip() { stopTimer(); }

void LaneControlStrip::setPattern (PatternLookup newLookup)
{
    // A switch still pending keeps blinking: the node carries it out, or the timer does after a second.
    lookup = std::move (newLookup);
    refresh();
}

int LaneControlStrip::getMinimumWidth()
{
    int width = fixedWidths;
    for (int i = 0; i < 4; ++i)
        width += speedButtonWidth (i);
    return width;
}

void LaneControlStrip::changed()
{
    if (onChanged)
        onChanged();
}

// A lane waiting to start already counts as lit, and one waiting to stop stays lit because it is
// still enabled.
bool LaneControlStrip::isLit() const
{
    auto* p = getPattern();
    return p != nullptr
           && (p->getLaneSettings (lane).enabled || p->getLanePendingCommand (lane) == PatternLane::startLane);
}

// Values are set without notification; otherwise the box and buttons could call applyLaneState in
// turn and write back what was just read.
void LaneControlStrip::refresh()
{
    auto* p = getPattern();
    if (p == nullptr)
        return;

    const auto settings = p->getLaneSettings (lane);
    laneButton.setToggleState (settings.enabled, juce::dontSendNotification);
    if (settings.direction >= 0 && settings.direction <= 2)
        directionBox.setSelectedId (settings.direction + 1, juce::dontSendNotification);

    // The settings call-out can set speeds between the four steps, so the match has a tolerance:
    // 0.5 lights "1/2", while 0.75 lights none.
    for (size_t i = 0; i < speedButtons.size(); ++i)
        speedButtons[i].setToggleState (std::abs (settings.speedRatio - speeds[i]) < 0.01f, juce::dontSendNotification);

    const auto strength = isLit() ? 1.0f : 0.4f;
    for (auto* c :
         std::initializer_list<juce::Component*> { &directionBox, &pitchDownButton, &pitchUpButton, &settingsButton })
        c->setAlpha (strength);
    for (auto& b : speedButtons)
        b.setAlpha (strength);

    // While a command is pending the alpha belongs to blinkTick, and resetting it here would
    // disturb the blink.
    if (p->getLanePendingCommand (lane) == PatternLane::noCommand)
        laneButton.setAlpha (1.0f);
    repaint();
}

// Serves both the direction box and the lane button. Each control is compared with the stored
// settings, so only what differs is acted on.
void LaneControlStrip::applyLaneState()
{
    auto* p = getPattern();
    if (p == nullptr)
        return;

    auto settings = p->getLaneSettings (lane);
    const auto id = directionBox.getSelectedId();
    if (id >= 1 && id <= 3 && settings.direction != id - 1)
    {
        settings.direction = id - 1;
        p->setLaneSettings (lane, settings);
    }

    const auto wanted = laneButton.getToggleState();
    if (wanted != settings.enabled)
    {
        // A click during the wait cancels the switch. Example: the lane is off, the first click
        // leaves startLane pending and puts the button back to off; the second click flips it to
        // on again, differs from the stored state once more and lands here.
        if (p->getLanePendingCommand (lane) != PatternLane::noCommand)
        {
            p->setLanePendingCommand (lane, PatternLane::noCommand);
            laneButton.setToggleState (settings.enabled, juce::dontSendNotification);
            stopTimer();
            blinkPhase = false;
        }
        else if (otherLaneEnabled (*p, lane))
        {
            p->setLanePendingCommand (lane, wanted ? PatternLane::startLane : PatternLane::stopLane);
            // The button keeps showing the lane's real state until the switch happens; the
            // blinking alone tells of the request.
            laneButton.setToggleState (settings.enabled, juce::dontSendNotification);
            pendingSince = juce::Time::getMillisecondCounterHiRes();
            startTimerHz (blinkHz);
        }
        else
        {
            // With no other lane enabled there is nothing to wait for, so the switch is immediate.
            p->switchLane (lane, wanted);
        }
    }

    refresh();
    changed();
}

// Ends in one of three ways: the pattern is gone, the command has been taken by the node, or
// deferLimitMs has run out and the switch is made here. The last two share the clean-up at the
// end, where refresh restores full alpha.
void LaneControlStrip::blinkTick()
{
    auto* p = getPattern();
    if (p == nullptr)
    {
        stopTimer();
        return;
    }

    const auto command = p->getLanePendingCommand (lane);
    if (command != PatternLane::noCommand)
    {
        if (juce::Time::getMillisecondCounterHiRes() - pendingSince < deferLimitMs)
        {
            blinkPhase = ! blinkPhase;
            laneButton.setAlpha (blinkPhase ? 1.0f : 0.3f);
            repaint();
            return;
        }
        // The node has not carried it out (the transport is stopped, say): do it here.
        p->switchLane (lane, command == PatternLane::startLane);
    }

    stopTimer();
    blinkPhase = false;
    refresh();
    changed();
}

// Clamps to four octaves either way: from 40, an octave up gives 48 rather than 52, and the next
// octave down gives 36. No refresh is needed, as the strip does not display the pitch.
void LaneControlStrip::shiftPitch (int semitones)
{
    if (auto* p = getPattern())
    {
        auto settings = p->getLaneSettings (lane);
        settings.pitchOffset = juce::jlimit (-48, 48, settings.pitchOffset + semitones);
        p->setLaneSettings (lane, settings);
        changed();
    }
}

void LaneControlStrip::showSettingsPopup()
{
    if (getPattern() == nullptr)
        return;

    // The call-out may outlive the strip: it reaches the pattern and the report through a safe pointer.
    juce::Component::SafePointer<LaneControlStrip> safe (this);
    auto content = std::make_unique<LaneSettingsContent> (
        [safe]() -> Pattern* { return safe != nullptr ? safe->getPattern() : nullptr; }, lane,
        [safe]
        {
            if (safe != nullptr)
                safe->changed();
        });
    launchScaledCallOut (std::move (content), settingsButton.getScreenBounds(), this);
}

// Draws a faint lane-coloured background with a stronger 3-pixel bar at the left edge. Both dim
// when isLit is false, which is why refresh ends with a repaint.
void LaneControlStrip::paint (juce::Graphics& g)
{
    const auto colour = PianoRollGrid::laneColours[(size_t) lane];
    const bool lit = isLit();
    g.setColour (colour.withAlpha (lit ? 0.08f : 0.03f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    g.setColour (colour.withAlpha (lit ? 0.6f : 0.2f));
    g.fillRoundedRectangle (0.0f, 2.0f, 3.0f, std::max (0.0f, (float) getHeight() - 4.0f), 1.5f);
}

void LaneControlStrip::resized()
{
    const auto h = getHeight();
    int x = 0, left = getWidth();

    // Each width in turn takes what is left, so the last children shrink first.
    auto take = [&x, &left] (int wanted)
    {
        // With 10 pixels left, a wanted 24 gives 10, and everything after it gets zero width but
        // never a negative one.
        const auto w = std::max (0, std::min (wanted, left));
        const auto start = x;
        x += w;
        left -= w;
        return std::pair { start, w };
    };
    auto place = [&take, h] (juce::Component& c, int wanted)
    {
        const auto [start, w] = take (wanted);
        c.setBounds (start, 0, w, h);
    };

    // Calls that ignore the returned pair only advance x, which makes them gaps.
    take (margin + 4);
    place (laneButton, iconWidth);
    take (2);
    place (directionBox, directionWidth);
    take (6);
    place (pitchDownButton, iconWidth);
    take (1);
    place (pitchUpButton, iconWidth);
    take (6);
    for (size_t i = 0; i < speedButtons.size(); ++i)
    {
        if (i > 0)
            take (1);
        place (speedButtons[i], speedButtonWidth ((int) i));
    }
    take (6);
    place (settingsButton, iconWidth);
}

} // namespace kalvo
