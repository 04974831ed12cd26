/*
 * Divides the song view's bounds into named areas and puts its controls into them by cutting
 * strips off one shrinking rectangle, so the order of the cuts decides what sits where. Toolbar
 * and status line go first, then the editor pane and selection strip from the bottom, the library
 * from the left, and the timeline gets the remainder. The painting code draws into the areas
 * stored here, and two of them are also handed to the timeline model. Small local helpers clamp
 * the cuts and wrap rows of buttons.
 */
#include "ui/song/SongViewImpl.h"

namespace kalvo
{
namespace
{

/** Places controls left to right in rows of an area, wrapping when a row is full. */
struct RowPlacer
{
    // Held by reference, so taking a row also shrinks the caller's rectangle and later cuts start
    // below the last row.
    juce::Rectangle<int>& area;
    juce::Rectangle<int> row;

    void newRow()
    {
        area.removeFromTop (std::min (4, area.getHeight()));
        row = area.removeFromTop (std::min (32, area.getHeight()));
    }

    // The component is 2 px narrower than its slot on each side, so a width of 90 gives an 86 px
    // button. A slot wider than a whole fresh row is narrowed to that row.
    void place (juce::Component& c, int width)
    {
        if (row.getWidth() < width)
            newRow();
        const auto slot = row.removeFromLeft (std::min (width, row.getWidth()));
        c.setBounds (slot.getX() + 2, slot.getY(), std::max (slot.getWidth() - 4, 0), slot.getHeight());
    }
};

// A cut larger than what is left takes just the remainder, so in a small window the later areas
// come out empty.
juce::Rectangle<int> cutTop (juce::Rectangle<int>& r, int h) { return r.removeFromTop (std::min (h, r.getHeight())); }
juce::Rectangle<int> cutBottom (juce::Rectangle<int>& r, int h)
{
    return r.removeFromBottom (std::min (h, r.getHeight()));
}
juce::Rectangle<int> cutLeft (juce::Rectangle<int>& r, int w) { return r.removeFromLeft (std::min (w, r.getWidth())); }
juce::Rectangle<int> cutRight (juce::Rectangle<int>& r, int w)
{
    return r.removeFromRight (std::min (w, r.getWidth()));
}

void placeInset (juce::Component& c, juce::Rectangle<int> slot)
{
    c.setBounds (slot.getX() + 2, slot.getY(), std::max (slot.getWidth() - 4, 0), slot.getHeight());
}

} // namespace

void SongView::Impl::layout()
{
    const auto W = owner.getWidth(), H = owner.getHeight();
    auto rest = owner.getLocalBounds();
    // Clearing first leaves the editor pane and splitter empty when the branch that sets them is
    // not taken; paint() tests for that.
    areas = {};

    const auto selection = hasSelection();
    layoutHadSelection = selection;
    const auto stripHeight = SongViewMetrics::selectionStripHeight (W, selection);

    for (auto* b : { &duplicateButton, &splitButton, &deleteButton, &variationButton, &freezeButton, &lockButton,
                     &loopClipButton, &muteButton })
        if (! selection)
            b->setVisible (false);
    if (selection)
        updateSelectionControls();
    layoutHadSelection = selection;
    editorSwitch.setVisible (! selectedClips.empty());

    // Toolbar.
    areas.toolbar = cutTop (rest, SongViewMetrics::toolbarHeight (W));
    areas.status = cutBottom (rest, 23);
    statusLabel.setBounds (areas.status.reduced (12, 1));

    {
        const auto& tb = areas.toolbar;
        juce::Rectangle<int> inner (tb.getX() + 12, tb.getY() + 10, std::max (W - 24, 0), tb.getHeight() - 10);
        const auto rowHeight = std::min (tb.getHeight() - 20, 32);
        backButton.setBounds (inner.getRight() - 160, tb.getY() + 8, 160, 36);
        auto row = cutTop (inner, rowHeight);
        // Keeps the first row clear of the 160 px back button plus a 4 px gap. A second row can
        // use the full width: after a 32 px first row it starts 46 px down, and the button ends at
        // 44.
        row.setRight (std::max (row.getX(), row.getRight() - 164));

        auto nextRow = [&]
        {
            cutTop (inner, 4);
            row = cutTop (inner, 32);
        };

        placeInset (songSwitch, cutLeft (row, 138));
        cutLeft (row, 12);
        // Below 800 px the controls take three rows, below 1180 px two, otherwise one.
        // toolbarHeight() has to allow for the same breaks.
        if (W < 800)
        {
            placeInset (positionLabel, cutLeft (row, 92));
            placeInset (tempoLabel, cutLeft (row, 92));
            nextRow();
        }
        areas.transportGroup = { row.getX(), row.getY(), 306, row.getHeight() };
        placeInset (playButton, cutLeft (row, 56));
        placeInset (stopButton, cutLeft (row, 50));
        placeInset (recordButton, cutLeft (row, 88));
        placeInset (loopButton, cutLeft (row, 82));
        cutLeft (row, 12);
        if (W >= 800)
        {
            placeInset (positionLabel, cutLeft (row, 82));
            placeInset (tempoLabel, cutLeft (row, 90));
        }
        if (W < 1180)
            nextRow();
        // Cut from the right, so the first one placed is the outermost.
        placeInset (fitButton, cutRight (row, 46));
        placeInset (generateButton, cutRight (row, 92));
        placeInset (addSectionButton, cutRight (row, 102));
        cutRight (row, 12);
        placeInset (snapBox, cutRight (row, 76));
        snapCaption.setBounds (cutRight (row, 40));
    }

    // Editor pane, selection strip and splitter.
    const auto editorShown = editorVisible && ! selectedClips.empty() && rest.getHeight() > stripHeight + 330;
    if (editorShown)
    {
        auto pane = editorHeight;
        // The 10 px make up for the 5 px border around the viewport, so the pane is no taller than
        // its editor wants.
        if (isEditorOpen())
            pane = std::min (pane, clipEditor->getPreferredHeight() + 10);
        // With 700 px left and a 100 px strip, a 500 px pane is cut to 410. A pane already under
        // 140 px keeps its height.
        if (pane >= 140)
            pane = std::min (pane, std::max (140, rest.getHeight() - stripHeight - 190));
        areas.editorPane = cutBottom (rest, pane);
        areas.selectionStrip = cutBottom (rest, stripHeight);
        areas.splitter = cutBottom (rest, 5);
    }
    else
    {
        areas.selectionStrip = cutBottom (rest, stripHeight);
    }

    editorViewport.setBounds (areas.editorPane.reduced (5));
    editorViewport.setVisible (! areas.editorPane.isEmpty() && isEditorOpen());
    if (isEditorOpen())
    {
        // The width first: a panel's heights may follow its width.
        const auto width = std::max (300, W - 26);
        clipEditor->setBounds (0, 0, width, std::max (1, clipEditor->getPreferredHeight()));
        clipEditor->setSize (width, std::max (clipEditor->getContentHeight(), clipEditor->getPreferredHeight()));
    }

    // Library column.
    areas.library = cutLeft (rest, SongViewMetrics::libraryWidth (W));
    {
        auto lib = areas.library.reduced (10, 0);
        cutTop (lib, 8);
        areas.libraryTitle = cutTop (lib, 32);
        auto tabs = cutTop (lib, 32);
        auto left = cutLeft (tabs, tabs.getWidth() / 2);
        statesTab.setBounds (left.getX() + 1, left.getY() + 1, std::max (left.getWidth() - 2, 0),
                             std::max (left.getHeight() - 2, 0));
        scenesTab.setBounds (tabs.getX() + 1, tabs.getY() + 1, std::max (tabs.getWidth() - 2, 0),
                             std::max (tabs.getHeight() - 2, 0));
        cutTop (lib, 8);
        searchBox.setBounds (cutTop (lib, 27));
        // Cut from the bottom before the list is stored, so the list gets whatever height is left
        // between search box and button.
        placeButton.setBounds (cutBottom (lib, 29));
        cutBottom (lib, 8);
        areas.sourceList = lib;
    }

    // Timeline column.
    areas.overview = cutTop (rest, 40);
    areas.laneHeader = cutLeft (rest, SongViewMetrics::laneHeaderWidth (W));
    areas.ruler = cutTop (rest, 26);
    areas.sectionBand = cutTop (rest, 30);
    areas.zoomStrip = cutBottom (rest, 14);
    areas.rowsScroll = cutRight (rest, 13);
    areas.lanes = rest;
    // The header column was cut before the ruler and section band, so it is trimmed here to line
    // up with the lanes.
    areas.laneHeader.setTop (areas.lanes.getY());
    areas.laneHeader.setBottom (areas.lanes.getBottom());
    areas.overview.setLeft (areas.library.getRight());
    zoomStrip.setBounds (areas.zoomStrip.withLeft (areas.lanes.getX()));
    rowsScrollBar.setBounds (areas.rowsScroll);
    // The model has its own record of these two areas; setting them in the same pass keeps its
    // geometry in step with what is painted.
    model.lanesArea = areas.lanes;
    model.sectionBand = areas.sectionBand;

    // Selection strip contents.
    {
        const auto& s = areas.selectionStrip;
        juce::Rectangle<int> inner (s.getX() + 12, s.getY() + 8, std::max (s.getWidth() - 24, 0),
                                    std::max (s.getHeight() - 16, 0));
        auto top = cutTop (inner, 28);
        placeInset (editorSwitch, cutRight (top, 104));
        // The title gets half the row but at most 220 px, and the hint the rest: 300 px gives 150
        // each, 500 px gives 220 and 280.
        selectionTitle.setBounds (cutLeft (top, std::min (top.getWidth() / 2, 220)));
        selectionHint.setBounds (top);
        cutTop (inner, 6);

        if (selection)
        {
            RowPlacer placer { inner, cutTop (inner, 32) };
            placer.place (duplicateButton, 90);
            placer.place (splitButton, 58);
            placer.place (deleteButton, 68);
            cutLeft (placer.row, 12);
            placer.place (variationButton, 116);
            placer.place (freezeButton, 108);
            // With less than 326 px left, the lock, loop and mute group starts on a fresh row;
            // otherwise a 16 px gap sets it apart.
            if (placer.row.getWidth() < 326)
                placer.newRow();
            else
                cutLeft (placer.row, 16);
            placer.place (lockButton, 122);
            placer.place (loopClipButton, 110);
            placer.place (muteButton, 82);
            cutTop (inner, 6);
        }

        auto last = cutTop (inner, 28);
        automationCaption.setBounds (cutLeft (last, 78));
        placeInset (automationModeBox, cutLeft (last, 84));
        cutLeft (last, 8);
        placeInset (addAutomationButton, cutLeft (last, 116));
        placeInset (returnButton, cutLeft (last, 128));
    }

    // The empty song's buttons.
    const auto* doc = getDocument();
    // Parts do not count: a song that has parts but no clips or sections is still empty. Without a
    // document both buttons stay hidden.
    const auto empty = doc != nullptr && doc->clips.empty() && doc->sections.empty();
    const auto centre = areas.lanes.getCentre();
    createSongButton.setVisible (empty);
    // The offsets from the lanes' centre leave room for the two lines of text that paint() draws
    // above this button.
    createSongButton.setBounds (centre.x - 80, centre.y + 15, 160, 32);
    convertButton.setVisible (empty && controller != nullptr && controller->hasLegacyArrangement());
    convertButton.setBounds (centre.x - 110, centre.y + 57, 220, 32);

    juce::ignoreUnused (H);
    updateScrollBars();
    owner.repaint();
}

} // namespace kalvo
