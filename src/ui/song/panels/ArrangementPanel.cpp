/*
 * Shows the project's sections as a strip that scrolls and zooms sideways and follows the
 * playhead. hasSongSections() picks the source: the song document when it has sections, else the
 * scene arrangement. That choice decides the length, the painting and where the toggle writes.
 * Positions are counted in bars and become pixels as bars * pixelsPerBar - scrollOffset, plus the
 * left edge of getOverviewBounds(). The wheel, the frame tick and setScrollOffset() change
 * scrollOffset and then pass it through clampScroll() before a repaint.
 */
#include "ui/song/panels/ArrangementPanel.h"

#include "core/project/KalvoProject.h"
#include "core/song/SongController.h"
#include "song/document/SongArrangement.h"
#include "song/document/SongDocument.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <cmath>

namespace kalvo
{

namespace
{
/** Beats per bar as a divisor: never below one. */
double barBeats (int beatsPerBar) { return (double) std::max (beatsPerBar, 1); }
} // namespace

ArrangementPanel::ArrangementPanel (KalvoProject* p) : project (p)
{
    enableToggle.setTitle ("Enable Arrangement");
    enableToggle.setTooltip ("Enable/disable song arrangement");
    // JUCE flips the toggle state before it calls onClick, so enableToggled() reads the state the
    // user has just chosen.
    enableToggle.setClickingTogglesState (true);
    enableToggle.onClick = [this] { enableToggled(); };

    openButton.setTitle ("Open Arrangement View");
    openButton.setTooltip ("Open the arrangement editor (F10)");
    openButton.onClick = [this] { openView(); };

    addAndMakeVisible (enableToggle);
    addAndMakeVisible (openButton);
    // The pump is given a pointer to this panel, so the destructor has to take it out again before
    // the panel goes.
    UiFrameClock::Pump::instance().addListener (this, frameHz);
}

ArrangementPanel::~ArrangementPanel() { UiFrameClock::Pump::instance().removeListener (this); }

//==============================================================================
bool ArrangementPanel::hasSongSections() const
{
    // A missing project, a missing controller and an empty section list all give false. Callers
    // rely on this: after true they use the project and its song controller without testing either
    // pointer.
    auto* controller = project != nullptr ? project->getSongController() : nullptr;
    return controller != nullptr && ! controller->getDocument().sections.empty();
}

bool ArrangementPanel::isArrangementActive() const
{
    if (project == nullptr)
        return false;
    auto* controller = project->getSongController();
    // Either switch is enough. The arrangement's flag decides when there is no controller or song
    // mode is off.
    return (controller != nullptr && controller->isSongModeEnabled()) || project->getArrangement().enabled;
}

void ArrangementPanel::refreshSongModeState()
{
    // Sent without notification, or the button would run onClick, which writes the state back into
    // the project and marks it changed.
    if (project != nullptr)
        enableToggle.setToggleState (isArrangementActive(), juce::dontSendNotification);
    repaint();
}

void ArrangementPanel::enableToggled()
{
    if (project == nullptr)
        return;
    const auto on = enableToggle.getToggleState();
    // The switch goes to the source the strip is showing; true here also means that the song
    // controller exists.
    if (hasSongSections())
        project->getSongController()->setSongModeEnabled (on);
    else
        project->getArrangement().enabled = on;
    project->markChanged(); // the project keeps the switch
    project->refreshRequestedTempo();
    repaint();
}

void ArrangementPanel::openView()
{
    if (onOpenView)
        onOpenView();
}

void ArrangementPanel::resetScroll()
{
    scrollOffset = 0.0f;
    repaint();
}

void ArrangementPanel::setScrollOffset (float offset)
{
    scrollOffset = offset;
    // Callers may pass any offset; the clamp brings it back between zero and the largest useful
    // scroll.
    clampScroll();
    repaint();
}

//==============================================================================
juce::Rectangle<int> ArrangementPanel::getOverviewBounds() const
{
    const auto w = getWidth(), h = getHeight();
    // Keeps 36 pixels on the left for the toggle and 28 on the right for the open button. A panel
    // of 300 by 24 gives x 36, width 236 and height 20. At a width of 50 the left part takes 36,
    // the right part gets the 14 that remain and the overview is 0 wide, never negative.
    const auto left = std::min (w, 36);
    return { left, 2, w - left - std::min (w - left, 28), std::max (h - 4, 0) };
}

void ArrangementPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    // At a width of 300, inner is 296: the toggle covers 2 to 34 and the open button 274 to 298,
    // which leaves 2 pixels on each side of the overview. When space runs out the toggle is served
    // first, then a gap of 2, and the open button gets what is left.
    const auto inner = std::max (w - 4, 0);
    const auto toggleWidth = std::min (inner, 32);
    enableToggle.setBounds (2, 2, toggleWidth, std::max (h - 4, 0));
    const auto remaining = inner - toggleWidth;
    const auto openWidth = std::min (remaining - std::min (remaining, 2), 24);
    openButton.setBounds (2 + inner - openWidth, 2, openWidth, std::max (h - 4, 0));
}

double ArrangementPanel::getLengthInBars() const
{
    if (project == nullptr)
        return 0.0;
    if (hasSongSections())
    {
        const auto& document = project->getSongController()->getDocument();
        // Rounded up to whole bars: content that ends at beat 18 with 4 beats per bar is 4.5 bars
        // and counts as 5.
        return std::ceil (document.getContentEndBeat() / barBeats (document.beatsPerBar));
    }
    return (double) project->getArrangement().getTotalBars();
}

void ArrangementPanel::clampScroll()
{
    if (project == nullptr || scrollOffset < 0.0f)
    {
        scrollOffset = 0.0f;
        return;
    }
    // Lets the view run two bars past the end. With 40 bars at 30 pixels and an overview of 236,
    // the limit is 1200 - 236 + 60 = 1024. With 5 bars the sum is negative, so the offset stays at
    // 0.
    const auto largest = std::max (
        (float) getLengthInBars() * pixelsPerBar - (float) getOverviewBounds().getWidth() + 2.0f * pixelsPerBar, 0.0f);
    scrollOffset = std::min (scrollOffset, largest);
}

//==============================================================================
void ArrangementPanel::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        openView();
}

void ArrangementPanel::mouseDoubleClick (const juce::MouseEvent&) { openView(); }

void ArrangementPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (project == nullptr)
        return;
    if (e.mods.isCtrlDown())
    {
        const auto old = pixelsPerBar;
        // Zooms about the mouse, so the bar under it stays put. With the mouse 100 pixels into the
        // overview, an offset of 50 and a zoom from 30 to 33, the new offset is 150 / 30 * 33 -
        // 100 = 65. The formula uses the limited zoom, so at either limit the offset does not
        // drift.
        pixelsPerBar = juce::jlimit (minPixelsPerBar, maxPixelsPerBar, (wheel.deltaY * 0.3f + 1.0f) * old);
        const auto m = e.position.x - (float) getOverviewBounds().getX();
        scrollOffset = (m + scrollOffset) / old * pixelsPerBar - m;
    }
    else
    {
        // The vertical wheel counts first and the sideways one only when the vertical is zero. A
        // delta of 1 moves three bars at any zoom, towards the start when positive.
        const auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
        scrollOffset -= delta * pixelsPerBar * 3.0f;
    }
    clampScroll();
    repaint();
}

//==============================================================================
void ArrangementPanel::frameTick()
{
    if (project == nullptr)
        return;
    const auto playingSection = project->getCurrentSection();
    if (isArrangementActive() && project->isPlaying())
    {
        const auto barPosition = project->getCurrentBeat() / barBeats (project->getBeatsPerBar()) * pixelsPerBar;
        // p is the playhead's place within the overview. The view jumps in steps instead of
        // sliding: with a width of 236, passing 188.8 puts the playhead back at 70.8, and a
        // playhead left of the edge is put at 23.6.
        const auto p = (float) barPosition - scrollOffset;
        const auto v = (float) getOverviewBounds().getWidth();
        if (p > 0.8f * v)
            scrollOffset = (float) barPosition - 0.3f * v;
        else if (p < 0.0f)
            scrollOffset = (float) barPosition - 0.1f * v;
        // Close to the start the jump can ask for a negative offset, and close to the end for one
        // past the limit.
        clampScroll();
        shownSectionIndex = playingSection;
        repaint();
    }
    else if (playingSection != shownSectionIndex)
    {
        // While nothing plays, a repaint is asked for only when the current section differs from
        // the one last stored.
        shownSectionIndex = playingSection;
        repaint();
    }
}

//==============================================================================
juce::Rectangle<float> ArrangementPanel::songSectionBounds (const song::SongSection& section, int beatsPerBar,
                                                            float ppb, float offset, juce::Rectangle<int> overview)
{
    const auto b = barBeats (beatsPerBar);
    // Each section is drawn one pixel in from both ends, so neighbours show a gap of 2. A section
    // at beat 16, 16 beats long, with 4 beats per bar, 30 pixels per bar, no offset and the
    // overview at x 36, gets x 157 and width 118; the next one starts at 277.
    const auto x = (float) (section.startBeat / b) * ppb + (float) overview.getX() - offset + 1.0f;
    const auto width = std::max ((float) (section.lengthBeats / b) * ppb - 2.0f, 0.0f);
    return { x, (float) overview.getY() + 1.0f, width, (float) std::max (overview.getHeight() - 2, 0) };
}

juce::String ArrangementPanel::sectionLabel (const ArrangementSection& section)
{
    auto text = section.name;
    // Scene indices count from 0, and a negative one means that the section has no scene, so the
    // brackets are left out.
    if (section.sceneIndex >= 0)
        text << " [" << (section.sceneIndex + 1) << "]";
    if (section.repeats > 1)
        text << " " << juce::String::charToString ((juce::juce_wchar) 0x00D7) << section.repeats;
    return text;
}

void ArrangementPanel::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::background().darker (0.1f));
    if (project == nullptr)
        return;
    const auto overview = getOverviewBounds();
    if (hasSongSections())
        paintSongSections (g, overview);
    else
        paintArrangementSections (g, overview);
}

void ArrangementPanel::paintSongSections (juce::Graphics& g, juce::Rectangle<int> overview)
{
    // Called only after hasSongSections(), so the controller is not null here.
    auto* controller = project->getSongController();
    const auto& document = controller->getDocument();
    const auto songMode = controller->isSongModeEnabled();
    juce::Graphics::ScopedSaveState state (g);
    // The loop does not test whether a section is in view; this clip keeps the ones scrolled out
    // from being drawn under the buttons. The saved state undoes it on return.
    g.reduceClipRegion (overview);
    g.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));

    for (const auto& section : document.sections)
    {
        const auto r = songSectionBounds (section, document.beatsPerBar, pixelsPerBar, scrollOffset, overview);
        g.setColour (juce::Colour (section.colour).withAlpha (songMode ? 0.65f : 0.25f));
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (KalvoTheme::text());
        g.drawText (section.name,
                    juce::Rectangle<float> (r.getX() + 3.0f, (float) overview.getY() + 4.0f,
                                            std::max (r.getWidth() - 6.0f, 0.0f),
                                            std::max (r.getHeight() - 6.0f, 0.0f)),
                    juce::Justification::centredLeft, true);
    }

    // Divides by the document's beats per bar, as the sections do, so the playhead and the blocks
    // share one scale. It is drawn whether or not the project is playing.
    const auto x = (float) (project->getCurrentBeat() / barBeats (document.beatsPerBar)) * pixelsPerBar
                   + (float) overview.getX() - scrollOffset;
    g.setColour (KalvoTheme::playhead());
    g.drawVerticalLine ((int) std::round (x), (float) overview.getY(), (float) overview.getBottom());
}

void ArrangementPanel::paintArrangementSections (juce::Graphics& g, juce::Rectangle<int> overview)
{
    if (overview.getWidth() <= 0)
        return;
    const auto& arrangement = project->getArrangement();
    const auto playing = project->getCurrentSection();
    const auto area = overview.toFloat();
    g.setFont (KalvoLookAndFeel::getUiFont (10.0f, 1));

    for (int i = 0; i < (int) arrangement.sections.size(); ++i)
    {
        const auto& section = arrangement.sections[(size_t) i];
        const auto x = (float) section.startBar * pixelsPerBar - scrollOffset + area.getX();
        const auto right = x + (float) section.lengthBars * pixelsPerBar;
        // Sections wholly outside the overview are skipped. Those partly inside are cut by their
        // coordinates, not by a clip region, so the outline closes at the edge and the label of a
        // section that began further left starts at the visible edge.
        if (right <= area.getX() || x >= area.getRight())
            continue;
        const auto r = juce::Rectangle<float>::leftTopRightBottom (std::max (x, area.getX()), area.getY(),
                                                                   std::min (right, area.getRight()), area.getBottom());

        // A section without a scene has no cycle colour and takes the dim text colour. Muting
        // lowers both saturation and opacity.
        auto colour = section.sceneIndex < 0 ? KalvoTheme::textDim() : KalvoTheme::cycleColour (section.sceneIndex);
        if (section.muted)
            colour = colour.withSaturation (0.15f);
        g.setColour (colour.withAlpha (section.muted ? 0.2f : 0.4f));
        g.fillRoundedRectangle (r, 3.0f);
        if (i == playing)
        {
            g.setColour (KalvoTheme::playhead());
            g.drawRoundedRectangle (r, 3.0f, 1.5f);
        }
        else
        {
            g.setColour (colour.withAlpha (0.8f));
            g.drawRoundedRectangle (r, 3.0f, 1.0f);
        }
        g.setColour (KalvoTheme::text().withAlpha (section.muted ? 0.45f : 1.0f));
        g.drawText (sectionLabel (section), r.withTrimmedLeft (3.0f).withTrimmedRight (3.0f),
                    juce::Justification::centredLeft, true);
    }

    if (arrangement.enabled)
    {
        if (project->isPlaying())
        {
            // Held within the overview, so a playhead that is scrolled out of view stays visible
            // at the nearer edge.
            const auto x =
                juce::jlimit (area.getX(), area.getRight(),
                              (float) (project->getCurrentBeat() / barBeats (project->getBeatsPerBar())) * pixelsPerBar
                                  - scrollOffset + area.getX());
            g.setColour (KalvoTheme::playhead());
            g.fillRect (x - 1.0f, area.getY(), 2.0f, area.getHeight());
        }
        return;
    }
    // Reached only when the arrangement is off: the finished strip is dimmed, unless there are no
    // sections to dim.
    if (! arrangement.sections.empty())
    {
        g.setColour (KalvoTheme::shade());
        g.fillRect (overview);
    }
}

} // namespace kalvo
