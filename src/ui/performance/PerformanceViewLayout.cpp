/*
 * Places and paints the performance view: a header with transport controls, a mixer along the
 * bottom, and a scrolling area of scene pads and macro sliders. resized() hands out the space, and
 * the mixer must take its part before the scenes get the rest. The layout stores mixerHeaderArea,
 * scenesArea and macrosArea for paint() and paintContent() to read later, so both sides share
 * pixel offsets that have to change together. Each ScenePad draws its own flags with colours and
 * crossfade progress taken from the view, and passes presses, taps and the Return key to
 * handleSlotClick().
 */
#include "ui/performance/PerformanceView.h"

#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

namespace
{
// Local names for the look-and-feel ids that colourFor() can replace with a derived shade.
enum ColourIds
{
    raisedSurfaceId = KalvoLookAndFeel::panelColourId,
    baseSurfaceId = KalvoLookAndFeel::inputBackgroundColourId,
    activeSurfaceId = KalvoLookAndFeel::raisedColourId,
    secondaryTextId = KalvoLookAndFeel::dimTextColourId,
    separatorId = KalvoLookAndFeel::hairlineColourId
};

// Takes a slice off the left and shrinks the caller's area, so successive calls place items side
// by side. The clamp turns a negative width into zero and a too-large one into what remains:
// cutting 44 from 30 gives 30, and later cuts come out empty.
juce::Rectangle<int> cut (juce::Rectangle<int>& area, int width)
{
    return area.removeFromLeft (juce::jlimit (0, area.getWidth(), width));
}
} // namespace

// Prefers a colour set on this component or its look-and-feel, and otherwise derives one. Asking
// findColour() for an id nobody registered would assert and give black.
juce::Colour PerformanceView::colourFor (int id) const
{
    if (isColourSpecified (id) || getLookAndFeel().isColourSpecified (id))
        return findColour (id);

    // Surfaces are mixed from the background towards the text colour, so they stand out in dark
    // and light themes alike: on black with white text, 0.04 gives a grey of about 10 out of 255
    // and 0.10 about 25. baseSurfaceId takes the default branch, the plain background.
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    const auto text = findColour (juce::Label::textColourId);
    switch (id)
    {
        case raisedSurfaceId: return background.interpolatedWith (text, 0.04f);
        case activeSurfaceId: return background.interpolatedWith (text, 0.10f);
        case secondaryTextId: return text.withAlpha (0.65f);
        case separatorId: return text.withAlpha (0.12f);
        default: return background;
    }
}

// setColour() stores a fixed value in each label, so this has to run again whenever the theme
// changes; lookAndFeelChanged() sees to that.
void PerformanceView::applyThemeColours()
{
    const auto secondary = colourFor (secondaryTextId);
    transitionLabel.setColour (juce::Label::textColourId, secondary);
    macroHint.setColour (juce::Label::textColourId, secondary);
}

void PerformanceView::lookAndFeelChanged() { applyThemeColours(); }

//==============================================================================
void PerformanceView::resized()
{
    auto body = getLocalBounds();
    const auto width = body.getWidth();
    auto header = body.removeFromTop (std::min (body.getHeight(), headerHeight));

    // Header: title, transport and readouts from the left, the back button at the right.
    auto inner = header.withTrimmedLeft (std::min (16, header.getWidth())).withWidth (std::max (0, width - 32));
    // Right-aligned inside the 16 pixel margins. At a width of 800 the inner area is 16 to 784 and
    // the button 624 to 784; the row below then ends at 624, so the transport controls can't run
    // under it.
    backButton.setBounds (inner.getRight() - std::min (160, inner.getWidth()), header.getY() + 14,
                          std::min (160, inner.getWidth()), 36);
    auto row = inner.withTrimmedRight (std::min (160, inner.getWidth()))
                   .withY (header.getY() + 12)
                   .withHeight (std::max (0, header.getHeight() - 24));
    // Reserves room for the "Performance" title, which paint() draws 132 wide from x 16 at the
    // same 720 threshold. At a width of 800 the play button therefore starts at 156; in a narrower
    // view it starts at 16.
    cut (row, width >= 720 ? 140 : 0);
    playButton.setBounds (cut (row, 44));
    cut (row, 4);
    stopButton.setBounds (cut (row, 40));
    resetButton.setBounds (cut (row, 40));
    cut (row, 12);
    tempoReadout.setBounds (cut (row, 88));
    positionReadout.setBounds (cut (row, 110));

    // Takes body by reference and cuts the mixer off its bottom, so it must come before the scenes
    // are laid out.
    layOutMixer (body);
    layOutScenesAndMacros (body);
}

void PerformanceView::layOutMixer (juce::Rectangle<int>& body)
{
    // Without strips the body stays whole, and the emptied header area tells paint() to leave out
    // the "Mixer" heading.
    if (strips.empty())
    {
        mixerViewport.setVisible (false);
        mixerHeaderArea = {};
        return;
    }

    // A third of the body, held between 128 and 192 but never more than there is: 450 gives 150,
    // 600 gives 192, and 90 gives 90.
    const auto height = std::min (body.getHeight(), juce::jlimit (128, 192, body.getHeight() / 3));
    auto mixer = body.removeFromBottom (height);
    mixerHeaderArea = mixer.removeFromTop (std::min (30, mixer.getHeight()));
    mixerViewport.setBounds (mixer.getX() + 16, mixer.getY() + 4, std::max (0, mixer.getWidth() - 32),
                             std::max (0, height - mixerHeaderArea.getHeight() - 8));
    mixerViewport.setVisible (true);

    // Leaves room for a horizontal scroll bar. Under the minimum of 80 the content becomes taller
    // than the viewport instead of squeezing the faders further.
    const auto contentHeight = std::max (80, mixerViewport.getHeight() - mixerViewport.getScrollBarThickness());
    mixerContent.setSize (std::max (1, (int) strips.size() * stripSpacing), contentHeight);
    // These offsets belong with paintMixerStrips(): x 45 lies right of the two painted meters, y
    // 30 just below the name, and the 56 taken off the height keeps the fader above the dB
    // readout.
    for (size_t i = 0; i < strips.size(); ++i)
        strips[i]->fader.setBounds (stripSpacing * (int) i + 45, 30, 44, std::max (24, contentHeight - 56));
}

void PerformanceView::layOutScenesAndMacros (juce::Rectangle<int> body)
{
    scenesViewport.setBounds (body.reduced (16, 12));
    // The minimum sizes keep the pads usable in a small window; the viewport scrolls over whatever
    // doesn't fit.
    const auto contentWidth = std::max (240, scenesViewport.getWidth() - scenesViewport.getScrollBarThickness());
    const auto scenesHeight = std::max (360, scenesViewport.getHeight());
    const auto macrosHeight = 60 + 78 * (int) macros.size();

    // Macros sit beside the scenes when there is width for both. A content width of 900 gives
    // macros 300 wide at x 600 and scenes 572 wide, with a 28 pixel gap; below 760 the macros go
    // underneath.
    if (! macros.empty() && contentWidth >= 760)
    {
        const auto macroWidth = juce::jlimit (260, 380, contentWidth / 3);
        scenesArea = { 0, 0, contentWidth - macroWidth - 28, scenesHeight };
        macrosArea = { scenesArea.getRight() + 28, 0, macroWidth, macrosHeight };
    }
    else
    {
        scenesArea = { 0, 0, contentWidth, scenesHeight };
        macrosArea = macros.empty() ? juce::Rectangle<int>()
                                    : juce::Rectangle<int> (0, scenesArea.getBottom() + 20, contentWidth, macrosHeight);
    }
    // The taller column decides the height. With no macros, macrosArea is empty and its bottom is
    // 0, so the scenes decide alone.
    scenesContent.setSize (contentWidth, std::max (scenesArea.getBottom(), macrosArea.getBottom()));

    // Scenes: the header, the transition row, a gap, the hint (without macros) and the pads.
    auto scenes = scenesArea;
    // paintContent() draws in these 50 pixels: the heading in the first 44 and the crossfade bar
    // at 47 to 49.
    scenes.removeFromTop (std::min (50, scenes.getHeight()));
    auto chooserRow = scenes.removeFromTop (std::min (30, scenes.getHeight()));
    transitionLabel.setBounds (cut (chooserRow, 78));
    transitionChooser.setBounds (cut (chooserRow, 110));
    scenes.removeFromTop (std::min (10, scenes.getHeight()));
    // The hint must take its 36 pixels before the pad height is worked out, or it would cover the
    // bottom row.
    if (macros.empty())
        macroHint.setBounds (scenes.removeFromBottom (std::min (36, scenes.getHeight())));

    // Slots fill four columns row by row, so slot 6 lands in column 2, row 1. Four rows hold
    // sixteen slots; a larger numSlots would run past the bottom. Integer division leaves up to 3
    // spare pixels at the right and bottom.
    const auto padWidth = scenes.getWidth() / 4, padHeight = scenes.getHeight() / 4;
    for (int i = 0; i < SceneManager::numSlots; ++i)
        pads[(size_t) i]->setBounds (scenes.getX() + (i % 4) * padWidth, scenes.getY() + (i / 4) * padHeight, padWidth,
                                     padHeight);

    auto macroArea = macrosArea;
    macroArea.removeFromTop (std::min (54, macroArea.getHeight()));
    for (auto& m : macros)
    {
        // Each 78 pixel row splits into a 25 pixel label, a 41 pixel slider and a 12 pixel gap.
        // The 78 also appears in macrosHeight above.
        auto macroRow = macroArea.removeFromTop (std::min (78, macroArea.getHeight()));
        const auto labelHeight = std::min (macroRow.getHeight(), 25);
        m->label.setBounds (macroRow.removeFromTop (labelHeight));
        m->slider.setBounds (macroRow.withHeight (std::max (0, macroRow.getHeight() - 12)));
    }
}

//==============================================================================
void PerformanceView::drawSectionHeader (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                                         const juce::String& subtitle, juce::Colour text, juce::Colour secondary)
{
    // area is a copy, and what the title leaves of it becomes the subtitle's line: 44 splits into
    // 24 and 20.
    auto titleArea = area.removeFromTop (std::min (24, area.getHeight()));
    g.setColour (text);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (title, titleArea, juce::Justification::centredLeft, true);

    if (subtitle.isNotEmpty())
    {
        g.setColour (secondary);
        g.setFont (juce::Font (12.0f, juce::Font::plain));
        g.drawText (subtitle, area, juce::Justification::centredLeft, true);
    }
}

void PerformanceView::paint (juce::Graphics& g)
{
    // A named local, so it lives until paint() returns and spans all the drawing below.
    const PaintDiagnosticsCollector::ScopedPaintTimer timer (*this);
    const auto text = findColour (juce::Label::textColourId);
    const auto secondary = colourFor (secondaryTextId);

    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    const auto header = getLocalBounds().removeFromTop (std::min (getHeight(), headerHeight));
    g.setColour (colourFor (raisedSurfaceId));
    g.fillRect (header);
    g.setColour (colourFor (separatorId));
    g.fillRect (0, 63, getWidth(), 1);

    if (getWidth() >= 720)
    {
        g.setColour (text);
        g.setFont (KalvoLookAndFeel::getUiFont (16.0f, 3));
        g.drawText ("Performance", 16, 0, 132, header.getHeight(), juce::Justification::centredLeft, true);
    }

    if (! mixerHeaderArea.isEmpty())
    {
        g.setColour (colourFor (separatorId));
        g.fillRect (mixerHeaderArea.getX(), mixerHeaderArea.getY(), mixerHeaderArea.getWidth(), 1);
        const auto area = mixerHeaderArea.reduced (16, 0);
        g.setColour (text);
        g.setFont (KalvoLookAndFeel::getUiFont (13.0f, 3));
        g.drawText ("Mixer", area, juce::Justification::centredLeft, true);
        g.setColour (secondary);
        g.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
        const auto count = (int) strips.size();
        g.drawText (juce::String (count) + (count == 1 ? " channel" : " channels"), area,
                    juce::Justification::centredRight, true);
    }
}

// Draws in scenesContent's coordinates, because scenesArea and macrosArea are measured from its
// origin and not from the view's.
void PerformanceView::paintContent (juce::Graphics& g)
{
    const auto text = findColour (juce::Label::textColourId);
    const auto secondary = colourFor (secondaryTextId);

    drawSectionHeader (g, scenesArea.withHeight (std::min (44, scenesArea.getHeight())), "Scenes",
                       "Launch a captured musical state", text, secondary);
    if (! macrosArea.isEmpty())
        drawSectionHeader (g, macrosArea.withHeight (std::min (44, macrosArea.getHeight())), "Macros",
                           "Shape the performance", text, secondary);

    if (crossfading)
    {
        g.setColour (findColour (juce::Slider::thumbColourId));
        g.fillRect ((float) scenesArea.getX(), (float) scenesArea.getY() + 47.0f,
                    (float) scenesArea.getWidth() * juce::jlimit (0.0f, 1.0f, crossfadeProgress), 2.0f);
    }
}

//==============================================================================
PerformanceView::ScenePad::ScenePad (PerformanceView& o, int s) : owner (o), slot (s)
{
    // Pads can be reached by keyboard for keyPressed(), while a click leaves the focus where it
    // was.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip ("Launch scene. Command-click to capture the current performance in this slot.");
    setName ("Scene pad " + juce::String (slot + 1));
}

// Flags can be set together, so their order matters: an active pad that is also queued reads
// "QUEUED".
juce::String PerformanceView::ScenePad::getStateWord() const
{
    return queued ? "QUEUED" : transition ? "TRANSITION" : active ? "ACTIVE" : "";
}

juce::String PerformanceView::ScenePad::getShownName() const
{
    return name.isNotEmpty() ? name : "Scene " + juce::String (slot + 1);
}

void PerformanceView::ScenePad::paint (juce::Graphics& g)
{
    const PaintDiagnosticsCollector::ScopedPaintTimer timer (*this);
    const auto accent = owner.findColour (juce::Slider::thumbColourId);
    const auto text = owner.findColour (juce::Label::textColourId);
    const auto secondary = owner.colourFor (secondaryTextId);
    const auto hovered = isMouseOver (true);

    const auto bounds = getLocalBounds().reduced (3).toFloat();
    g.setColour (owner.colourFor (active ? activeSurfaceId : stored ? raisedSurfaceId : baseSurfaceId));
    g.fillRoundedRectangle (bounds, 5.0f);

    const auto highlighted = active || transition || queued || hasKeyboardFocus (false);
    const auto separator = owner.colourFor (separatorId);
    // A plain empty pad gets a fainter outline: with the derived separator its alpha is 0.12 times
    // 0.4, about 0.05.
    g.setColour (highlighted ? accent : separator.withMultipliedAlpha (stored || hovered ? 1.0f : 0.4f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, active ? 1.5f : 1.0f);

    if (active)
    {
        g.setColour (accent);
        g.fillRoundedRectangle (bounds.getX(), bounds.getY() + 12.0f, 3.0f, std::max (0.0f, bounds.getHeight() - 24.0f),
                                1.5f);
    }

    auto box = bounds.toNearestInt().reduced (12, 8);
    auto top = box.removeFromTop (std::min (18, box.getHeight()));
    g.setFont (KalvoLookAndFeel::getUiFont (11.0f, 2));
    g.setColour (secondary);
    // cut() removes the number's 24 pixels from top, so the state word drawn next can't overlap
    // it.
    g.drawText (juce::String (slot + 1).paddedLeft ('0', 2), cut (top, std::min (24, top.getWidth())),
                juce::Justification::centredLeft, true);
    g.setColour (accent);
    g.drawText (getStateWord(), top, juce::Justification::centredRight, true);

    if (stored)
    {
        // "Launch" is shown only if the name keeps enough room. The insets and top line use 40
        // pixels, so a pad needs a height of at least 79.
        auto launch =
            box.getHeight() > 38 ? box.removeFromBottom (std::min (17, box.getHeight())) : juce::Rectangle<int>();
        g.setColour (text);
        g.setFont (KalvoLookAndFeel::getUiFont (15.0f, 3));
        g.drawFittedText (getShownName(), box, juce::Justification::centredLeft, 2);
        if (! launch.isEmpty())
        {
            g.setColour (secondary);
            g.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
            g.drawText ("Launch", launch, juce::Justification::centredLeft, true);
        }
    }
    else
    {
        g.setColour (secondary.withMultipliedAlpha (hovered ? 0.8f : 0.35f));
        g.setFont (KalvoLookAndFeel::getUiFont (20.0f, 1));
        g.drawText ("+", getLocalBounds(), juce::Justification::centred, false);
    }

    if (transition)
    {
        g.setColour (accent);
        g.fillRect (bounds.getX(), bounds.getBottom() - 3.0f,
                    bounds.getWidth() * juce::jlimit (0.0f, 1.0f, owner.crossfadeProgress), 3.0f);
    }
}

// A mouse launches on the press for immediate response; touch waits for mouseUp().
void PerformanceView::ScenePad::mouseDown (const juce::MouseEvent& e)
{
    if (e.source.canHover())
        owner.handleSlotClick (slot, e.mods);
}

void PerformanceView::ScenePad::mouseUp (const juce::MouseEvent& e)
{
    if (! e.source.isTouch())
        return;
    // Tells a tap from a drag: a finger that moved 5 pixels across and 5 down (about 7) still
    // launches, one that moved 10 or left the pad does not.
    if (e.getPosition().getDistanceFrom (e.getMouseDownPosition()) <= 8 && getLocalBounds().contains (e.getPosition()))
        owner.handleSlotClick (slot, e.mods);
}

// Compares only the key code, so Return also works with modifiers held, and they are passed on
// just as for a click. Returning false lets other keys travel on to the parent.
bool PerformanceView::ScenePad::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::returnKey)
        return false;
    owner.handleSlotClick (slot, key.getModifiers());
    return true;
}

} // namespace kalvo
