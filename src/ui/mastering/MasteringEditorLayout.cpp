/*
 * Places the mastering editor's children by cutting strips off one shrinking rectangle: the header
 * from the top, the status row from the bottom, then the body according to the current view. Each
 * cut changes what the next one gets, so the order of the statements is the layout itself. The
 * closed editor shows one large visual and returns early; the open one adds tabs, and its chain
 * tab also adds tiles, a module row and a visual above the deck. Paint runs later and relies on
 * the tab row bounds stored here.
 */
#include "ui/mastering/EditorColours.h"
#include "ui/mastering/MasteringEditorImpl.h"

namespace kalvo::mastering
{

namespace
{
/** A gap taken from an edge and dropped. */
void skip (juce::Rectangle<int>& r, int top) { r.removeFromTop (top); }

// Insets horizontally alone, with top and height taken as given; a 28 pixel band with an inset of
// 1 yields a component 26 wide. The clamp keeps a band thinner than both insets from giving a
// negative width.
void placeInset (juce::Component& c, juce::Rectangle<int> band, int y, int height, int inset)
{
    c.setBounds (band.getX() + inset, y, juce::jmax (0, band.getWidth() - 2 * inset), height);
}
} // namespace

void MasteringEditor::Impl::layout()
{
    const auto compact = editor.getHeight() < 600;
    auto area = editor.getLocalBounds().reduced (16, compact ? 8 : 10);
    // Measured after 16 pixels are taken off both sides, so an editor less than 632 wide counts as
    // narrow.
    const auto narrow = area.getWidth() < 600;
    const auto& v = view;

    // Must hold the rows cut from it below: narrow uses 32 + 4 + 32 + 8 + 32 = 108 of 112, compact
    // uses 32 + 6 + 32 = 70 exactly, and the regular size uses 72 of 76.
    auto header = area.removeFromTop (narrow ? 112 : (compact ? 70 : 76));
    // An alias, not a copy: cutting from body shrinks area too. Those cuts come off the top and
    // bottom, so area's left edge and width stay usable throughout.
    auto& body = area;

    // Title, toggles and the open button.
    auto row1 = header.removeFromTop (32);
    titleLabel.setBounds (row1.removeFromLeft (narrow ? 100 : 138));
    const auto openBand = row1.removeFromRight (148);
    // Taller than its row on purpose: 38 against 32, starting 3 pixels higher to stay centred on
    // it.
    openButton.setBounds (openBand.getX(), row1.getY() - 3, openBand.getWidth(), 38);

    auto toggles = row1;
    if (narrow)
    {
        skip (header, 4);
        toggles = header.removeFromTop (32);
    }
    bypassButton.setBounds (toggles.removeFromLeft (146));
    toggles.removeFromLeft (12);
    deepButton.setBounds (toggles.removeFromLeft (juce::jmin (138, toggles.getWidth())));

    // Quality, meters and trim.
    skip (header, compact && ! narrow ? 6 : 8);
    auto controls = header.removeFromTop (32);
    qualityLabel.setBounds (controls.removeFromLeft (48));
    qualityBox.setBounds (controls.removeFromLeft (122));
    controls.removeFromLeft (16);
    // The quality controls have already used 186 pixels, so the meters need a content width of 606
    // and do not appear in the narrow layout.
    const auto showMeters = controls.getWidth() >= 420;
    meterStrip.setVisible (showMeters);
    if (showMeters)
        meterStrip.setBounds (controls.removeFromRight (238));
    // Tested after the meters took their 238 pixels; as they need 420 to begin with, at least 182
    // remain and the trim shows beside them.
    const auto showTrim = controls.getWidth() >= 150;
    trimSlider.setVisible (showTrim);
    trimLabel.setVisible (showTrim);
    const auto labelWidth = juce::jmin (65, controls.getWidth());
    trimLabel.setBounds (controls.getX(), controls.getY(), labelWidth, controls.getHeight());
    trimSlider.setBounds (controls.getX() + labelWidth + 2, controls.getY() + 1,
                          juce::jmax (0, controls.getWidth() - labelWidth - 4),
                          juce::jmax (0, controls.getHeight() - 2));

    // Status row.
    auto status = body.removeFromBottom (compact ? 24 : 26);
    // Visibility is read here, not set, so it must be up to date before layout runs. When hidden,
    // the status text gets the button's 78 pixels.
    if (cancelButton.isVisible())
        placeInset (cancelButton, status.removeFromRight (78), status.getY(), status.getHeight(), 2);
    statusLabel.setBounds (area.getX() + 4, status.getY() + 3, juce::jmax (0, status.getWidth() - 8),
                           juce::jmax (0, status.getHeight() - 6));

    // Visibility.
    tabRowLine = {};
    const auto chainView = v.editorOpen && v.selectedTab == EditorView::chainTab;
    realtimeLabel.setVisible (! v.editorOpen);
    deckViewport.setVisible (v.editorOpen);
    for (auto& t : tabs)
        t->setVisible (v.editorOpen);
    for (auto& t : tiles)
        t.setVisible (chainView);
    summaryLabel.setVisible (chainView);
    for (auto* b : { &moduleOnButton, &lockButton, &earlierButton, &laterButton })
        b->setVisible (chainView && ! v.inspectingProposal);
    applyButton.setVisible (chainView && v.inspectingProposal);
    returnButton.setVisible (chainView && v.inspectingProposal);
    auto& shown = visualOf (v.selectedModule);
    // At most one visual ends up visible: the maximizer while closed, the selected module's on the
    // chain tab, none on the other tabs.
    for (auto* visual : visuals())
        visual->setVisible ((! v.editorOpen && visual == &maximizerVisual) || (chainView && visual == &shown));

    if (! v.editorOpen)
    {
        const auto text = body.removeFromTop (45);
        realtimeLabel.setBounds (area.getX() + 5, text.getY() + 1, area.getWidth() - 10,
                                 juce::jmax (0, text.getHeight() - 2));
        maximizerVisual.setBounds (area.getX() + 2, text.getBottom() + 2, juce::jmax (0, area.getWidth() - 4),
                                   juce::jmax (0, body.getHeight() - 4));
        return;
    }

    // Tabs.
    auto tabRow = body.removeFromTop (compact ? 28 : 36);
    // Stored before the loop below consumes tabRow.
    tabRowLine = tabRow;
    const auto tabWidth = juce::jmin (area.getWidth() / 4, 114);
    for (auto& t : tabs)
        placeInset (*t, tabRow.removeFromLeft (juce::jmin (tabWidth, tabRow.getWidth())), tabRow.getY(),
                    tabRow.getHeight(), 2);
    skip (body, compact ? 6 : 10);

    if (chainView)
    {
        auto tileRow = body.removeFromTop (compact ? 42 : 52);
        const auto tileWidth = area.getWidth() / 7;
        // The last tile takes the rest of the row, including the pixels lost by the integer
        // division.
        for (int i = 0; i < numModules; ++i)
            tiles[(size_t) i].setBounds (
                i < numModules - 1 ? tileRow.removeFromLeft (juce::jmin (tileWidth, tileRow.getWidth())) : tileRow);

        skip (body, compact ? 4 : 6);
        const auto moduleRow = body.removeFromTop (compact ? 28 : 34);
        auto inner = moduleRow.reduced (1);

        if (v.inspectingProposal)
        {
            placeInset (returnButton, inner.removeFromRight (142), inner.getY(), inner.getHeight(), 2);
            placeInset (applyButton, inner.removeFromRight (124), inner.getY(), inner.getHeight(), 2);
            summaryLabel.setBounds (inner.getX() + 8, inner.getY(), juce::jmax (0, inner.getWidth() - 16),
                                    inner.getHeight());
        }
        else
        {
            placeInset (moduleOnButton, inner.removeFromLeft (124), inner.getY(), inner.getHeight(), 2);
            const auto lockBand = inner.removeFromLeft (124);
            placeInset (lockButton, lockBand, inner.getY(), inner.getHeight(), 2);
            // Cut from the right edge first, which leaves the earlier button on its left.
            placeInset (laterButton, inner.removeFromRight (28), inner.getY(), inner.getHeight(), 1);
            placeInset (earlierButton, inner.removeFromRight (28), inner.getY(), inner.getHeight(), 1);
            summaryLabel.setBounds (lockBand.getRight() + 8, inner.getY(), juce::jmax (0, inner.getWidth() - 16),
                                    inner.getHeight());
        }

        const auto r = body.getHeight();
        // The deck takes 38% of the remaining height within 116 to 202, but not more than half:
        // 400 gives 152, 600 gives 202, and 200 is raised to 116 and then cut to 100. The visual
        // gets the rest less 6, a gap of 3 above and below.
        auto d = juce::jlimit (116, 202, juce::roundToInt ((float) r * 0.38f));
        d = juce::jmin (d, r / 2, r);
        shown.setBounds (area.getX() + 1, moduleRow.getBottom() + 3, juce::jmax (0, area.getWidth() - 2),
                         juce::jmax (0, r - d - 6));
        deckViewport.setBounds (area.getX(), moduleRow.getBottom() + r - d, area.getWidth(), d);
    }
    else
    {
        deckViewport.setBounds (body);
    }

    deck.chainLayout = chainView;
    // Leaves room for the scroll bar beside the deck. The deck does not go below 180 wide, so a
    // smaller viewport has to scroll sideways.
    deck.setSize (juce::jmax (180, deckViewport.getWidth() - deckViewport.getScrollBarThickness()), deck.getHeight());
    // setSize() calls resized() just when the size changes, so a switch of chainLayout at the same
    // size needs this explicit call.
    deck.resized();
}

void MasteringEditor::Impl::paint (juce::Graphics& g)
{
    g.fillAll (editor.findColour (juce::ResizableWindow::backgroundColourId));

    if (tabRowLine.getWidth() > 0 && tabRowLine.getHeight() > 0)
    {
        g.setColour (editorColours::hairline (editor));
        g.fillRect (tabRowLine.getX(), tabRowLine.getBottom() - 1, tabRowLine.getWidth(), 1);
    }
}

} // namespace kalvo::mastering
