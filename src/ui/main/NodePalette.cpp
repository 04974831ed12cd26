/*
 * Shows one of two entry lists, narrowed by a search text, and reports the chosen id. Tab clicks
 * and typing both end in refilter, which rebuilds visibleRows, the indices of the matching entries
 * in the current list. The list box, the footer and activate all read that vector, so it must be
 * rebuilt whenever the mode or the query changes. Keys reach the palette as a listener on its two
 * children first, and through its own keyPressed when no child used them.
 */
#include "ui/main/NodePalette.h"

#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo
{

namespace
{
constexpr int tabRole = 3;
constexpr int rowHeight = 48;
constexpr int margin = 16;
constexpr int wideHintWidth = 420;
}

NodePalette::NodePalette (std::vector<Entry> addList, std::vector<Entry> findList, int mode, ChooseCallback callback)
    : addEntries (std::move (addList)), findEntries (std::move (findList)), onChoose (std::move (callback))
{
    setTitle ("Node palette");

    for (auto* button : { &addButton, &findButton })
    {
        setButtonRole (*button, tabRole);
        addAndMakeVisible (*button);
    }

    addButton.onClick = [this] { setMode (0); };
    findButton.onClick = [this] { setMode (1); };

    searchBox.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    searchBox.setMultiLine (false);
    searchBox.setSelectAllWhenFocused (true);
    searchBox.onTextChange = [this] { refilter(); };
    searchBox.onReturnKey = [this] { activate(); };
    searchBox.onEscapeKey = [this] { close(); };
    // A key listener is asked before the component itself, so Up, Down and Tab steer the list
    // instead of moving the caret.
    searchBox.addKeyListener (this);
    addAndMakeVisible (searchBox);

    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setOutlineThickness (0);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.addKeyListener (this);
    addAndMakeVisible (list);

    setSize (520, 420);
    // Comes last because it fills the rows through refilter, which needs the list and its model in
    // place.
    setMode (mode);
}

NodePalette::~NodePalette()
{
    // The list and the search box are members and outlive this body, so they are detached first
    // and cannot call into a palette that is partly destroyed.
    list.removeKeyListener (this);
    searchBox.removeKeyListener (this);
    list.setModel (nullptr);
}

juce::Colour NodePalette::dimText() const
{
    // findColour has no useful colour for an id that nobody has set, so the id is tested first and
    // the label colour at 65 % opacity steps in.
    if (isColourSpecified (KalvoLookAndFeel::dimTextColourId)
        || getLookAndFeel().isColourSpecified (KalvoLookAndFeel::dimTextColourId))
        return findColour (KalvoLookAndFeel::dimTextColourId);

    return findColour (juce::Label::textColourId).withAlpha (0.65f);
}

void NodePalette::setMode (int mode)
{
    // Must be set before refilter, which picks the entry list by it.
    findMode = mode != 0;
    // Without a notification the click handler does not run; it would call setMode again.
    addButton.setToggleState (! findMode, juce::dontSendNotification);
    findButton.setToggleState (findMode, juce::dontSendNotification);
    searchBox.setTextToShowWhenEmpty (
        findMode ? "Find a node in this graph..." : "Search modules, instruments and plug-ins...", dimText());
    refilter();

    // False during construction, when a component off screen cannot take the focus. After a click
    // on a tab, typing goes on in the search box.
    if (isShowing())
        searchBox.grabKeyboardFocus();
}

void NodePalette::refilter()
{
    visibleRows.clear();
    const auto tokens = juce::StringArray::fromTokens (searchBox.getText().trim(), " \t", {});
    const auto& entries = currentEntries();

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Words may match in either part: "synth inst" finds "Quadrel (4-Osc Synth)" under
        // "Instruments / Internal". The blank between keeps a word from matching across the seam.
        const auto text = entries[i].label + " " + entries[i].detail;
        auto passes = true;

        for (const auto& token : tokens)
            if (token.isNotEmpty() && ! text.containsIgnoreCase (token))
            {
                passes = false;
                break;
            }

        if (passes)
            visibleRows.push_back (i);
    }

    // The list must learn the new row count before a row is selected. Selecting -1 clears the
    // selection, so Enter does nothing when there is no match.
    list.updateContent();
    list.selectRow (visibleRows.empty() ? -1 : 0);
    list.repaint();
    repaint();
}

// Null for a row outside the list, including the -1 that the list box reports when nothing is
// selected.
const NodePalette::Entry* NodePalette::getVisibleEntry (int row) const
{
    if (row < 0 || row >= (int) visibleRows.size())
        return nullptr;

    return &currentEntries()[visibleRows[(size_t) row]];
}

void NodePalette::activate()
{
    const auto* entry = getVisibleEntry (list.getSelectedRow());

    if (entry == nullptr)
        return;

    // Everything the callback needs is copied before closing. The lambda captures these copies and
    // not this, so it can still run once the palette has been deleted.
    const auto id = entry->id;
    const auto mode = findMode;
    auto callback = onChoose;
    close();

    juce::MessageManager::callAsync (
        [callback, id, mode]
        {
            if (callback != nullptr)
                callback (id, mode);
        });
}

void NodePalette::close()
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

juce::String NodePalette::getFooterCountText() const
{
    const auto count = getNumVisibleRows();
    const auto noun = findMode ? juce::String (" node") : juce::String (" choice");
    return juce::String (count) + noun + (count == 1 ? "" : "s");
}

juce::String NodePalette::getFooterHintText() const
{
    return juce::String (getWidth() >= wideHintWidth ? "Up / Down select   |   Enter " : "Enter ")
           + (findMode ? "frame" : "add") + "   |   Esc close";
}

bool NodePalette::handleNavigationKey (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }

    // Comparing the key code alone lets Shift+Tab in as well; with two stops, both directions lead
    // to the other one.
    if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        if (searchBox.hasKeyboardFocus (true))
            list.grabKeyboardFocus();
        else
            searchBox.grabKeyboardFocus();
        return true;
    }

    const auto up = key == juce::KeyPress::upKey, down = key == juce::KeyPress::downKey;

    if (up || down)
    {
        if (! visibleRows.empty())
        {
            const auto current = list.getSelectedRow();
            // Movement stops at the ends: with 3 rows, Down on row 2 stays on row 2. Without a
            // selection either key picks row 0.
            const auto next = current < 0 ? 0 : juce::jlimit (0, (int) visibleRows.size() - 1, current + (up ? -1 : 1));
            list.selectRow (next);
        }
        return true;
    }

    return false;
}

// Receives what no child used. Reporting plain keys as used keeps them from reaching the
// components around the palette.
bool NodePalette::keyPressed (const juce::KeyPress& key)
{
    if (handleNavigationKey (key))
        return true;

    // Ctrl shortcuts travel on to the windows around.
    return ! key.getModifiers().isCtrlDown();
}

// Returns false for other keys, so that letters and Enter still reach the search box or the list.
bool NodePalette::keyPressed (const juce::KeyPress& key, juce::Component*) { return handleNavigationKey (key); }

void NodePalette::resized()
{
    const auto b = getLocalBounds();
    const auto x = b.getX() + margin, y = b.getY() + margin;
    const auto w = std::max (0, b.getWidth() - 2 * margin), h = std::max (0, b.getHeight() - 2 * margin);

    // Each height is limited to what is left, so nothing turns negative in a small window. At 520
    // x 420, h is 388: tabs 32, gap 12, search box 34, gap 8, which leaves 302. The list takes 274
    // of it, and the last 28 hold an 8 pixel gap and the 20 pixel footer that paint draws.
    const auto t = std::min (32, h);
    const auto a = std::min (w, 104);
    addButton.setBounds (x, y, a, t);
    findButton.setBounds (x + a, y, std::min (w - a, 104), t);

    const auto g1 = std::min (12, h - t);
    const auto s = std::min (34, h - t - g1);
    searchBox.setBounds (x, y + t + g1, w, s);

    const auto g2 = std::min (8, h - t - g1 - s);
    const auto r = h - t - g1 - s - g2;
    list.setBounds (x, y + t + g1 + s + g2, w, r - std::min (r, 28));
}

void NodePalette::paint (juce::Graphics& g)
{
    const auto text = findColour (juce::Label::textColourId);
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);

    if (isColourSpecified (KalvoLookAndFeel::panelColourId)
        || getLookAndFeel().isColourSpecified (KalvoLookAndFeel::panelColourId))
        g.fillAll (findColour (KalvoLookAndFeel::panelColourId));
    else
        g.fillAll (background.interpolatedWith (text, 0.04f));

    g.setColour (dimText());
    g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));

    const auto innerW = std::max (0, getWidth() - 2 * margin), innerH = std::max (0, getHeight() - 2 * margin);
    const auto footerH = std::min (20, innerH);
    const juce::Rectangle<int> footer (margin, margin + innerH - footerH, innerW, footerH);
    g.drawText (getFooterCountText(), footer, juce::Justification::centredLeft, true);
    g.drawText (getFooterHintText(), footer, juce::Justification::centredRight, true);

    if (visibleRows.empty())
    {
        g.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
        g.drawText (findMode ? "No matching nodes in this graph" : "No matching modules or plug-ins",
                    list.getBounds().reduced (12), juce::Justification::centred, true);
    }
}

int NodePalette::getNumRows() { return (int) visibleRows.size(); }

void NodePalette::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto* entry = getVisibleEntry (row);

    if (entry == nullptr)
        return;

    // At 488 x 48 a selected row has a 3 pixel bar and text from x 15, 461 wide; an unselected one
    // has text from 12, 464 wide. Both end at 476, and the label gets 21 pixels of height and the
    // detail 17.
    const auto text = findColour (juce::Label::textColourId);
    auto rw = std::max (0, width - 4);
    const auto rh = std::max (0, height - 2);
    auto tx = 12;

    if (selected)
    {
        const auto raised = isColourSpecified (KalvoLookAndFeel::raisedColourId)
                                    || getLookAndFeel().isColourSpecified (KalvoLookAndFeel::raisedColourId)
                                ? findColour (KalvoLookAndFeel::raisedColourId)
                                : findColour (juce::ResizableWindow::backgroundColourId).interpolatedWith (text, 0.1f);
        g.setColour (raised);
        g.fillRoundedRectangle (2.0f, 1.0f, (float) rw, (float) rh, 4.0f);
        const auto bar = std::min (rw, 3);
        g.setColour (findColour (juce::Slider::thumbColourId));
        g.fillRect (2, 1, bar, rh);
        rw -= bar;
        tx = bar + 12;
    }

    const auto tw = std::max (0, rw - 20), th = std::max (0, rh - 8), l = std::min (th, 21);
    g.setColour (text);
    g.setFont (KalvoLookAndFeel::getUiFont (13.0f, 3));
    g.drawText (entry->label, tx, 5, tw, l, juce::Justification::centredLeft, true);
    g.setColour (dimText());
    g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    g.drawText (entry->detail, tx, 5 + l, tw, th - l, juce::Justification::centredLeft, true);
}

// One tap chooses with touch or pen, while a mouse click just selects. The row argument is not
// needed, as activate goes by the list's selection.
void NodePalette::listBoxItemClicked (int, const juce::MouseEvent& e)
{
    if (e.source.isTouch() || e.source.isPen())
        activate();
}

void NodePalette::listBoxItemDoubleClicked (int, const juce::MouseEvent&) { activate(); }

void NodePalette::returnKeyPressed (int) { activate(); }

} // namespace kalvo
