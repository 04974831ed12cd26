/*
 * Lays out a strip of buttons and separators in rows and moves what does not fit into a popup
 * menu. Adding an item calls resized(), which runs computeLayout() and records the hidden item
 * indices and separator marks. paint() draws those marks, and the menu is built from those
 * indices. The bounds and visible lists of a Layout run parallel to items, so separators take a
 * slot in both.
 */
#include "ui/widgets/EditorToolbar.h"

#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"

#include <cmath>

namespace kalvo
{

namespace
{
// Buttons sit at rowTop - firstRowTop and separators at rowTop, so the 6 px only inset the
// separators: in a 28 px row the line is 28 - 12 = 16 px tall, centred.
constexpr int firstRowTop = 6, minimumMeasuredWidth = 80;
}

EditorToolbar::EditorToolbar()
{
    overflowButton.setTooltip ("More editor actions");
    overflowButton.setTitle ("More editor actions");
    setButtonRole (overflowButton, KalvoLookAndFeel::ghost);
    overflowButton.onClick = [this] { showOverflow(); };
    addChildComponent (overflowButton);
}

EditorToolbar::~EditorToolbar() = default;

juce::TextButton& EditorToolbar::addButton (const juce::String& text, const juce::String& tooltip,
                                            std::function<void()> onClick, int fixedWidth)
{
    auto button = std::make_unique<juce::TextButton> (text);
    button->setTooltip (tooltip);
    button->setTitle (text);
    button->onClick = std::move (onClick);
    addAndMakeVisible (*button);

    // The reference is taken before the pointer moves into items. The button stays at the same
    // address when the vector grows, so callers may keep the reference.
    auto& added = *button;
    items.push_back ({ std::move (button), fixedWidth });
    resized();
    return added;
}

juce::TextButton& EditorToolbar::addRandomizeButton (std::function<void()> onClick, const juce::String& tooltip)
{
    return addButton ("Randomize", tooltip, std::move (onClick), 0);
}

void EditorToolbar::addSeparator()
{
    items.push_back ({});
    resized();
}

int EditorToolbar::itemWidth (const Item& item) const
{
    if (item.button == nullptr)
        return separatorWidth;

    if (item.fixedWidth > 0)
        return item.fixedWidth;

    // A text 30.2 px wide gives 31 + 16 = 47 px, while one 5 px wide is raised to the minimum of
    // 28.
    const auto text = KalvoLookAndFeel::getUiFont (12.0f, 2).getStringWidthFloat (item.button->getButtonText());
    return std::max (minimumButtonWidth, (int) std::ceil (text) + buttonPadding);
}

EditorToolbar::Layout EditorToolbar::computeLayout (int width, int height) const
{
    Layout layout;
    const auto limited = height >= 0;
    const auto rowHeight = limited && height < itemHeight ? height : itemHeight;
    auto x = 0, rowTop = firstRowTop;

    for (const auto& item : items)
    {
        layout.bounds.emplace_back();
        layout.visible.push_back (false);

        if (item.button == nullptr)
        {
            // A separator at the start of a row, or one that would reach the right edge, is
            // dropped without taking space. It never starts a new row.
            if (x > 0 && x + separatorWidth < width)
            {
                layout.separators.push_back ({ x + separatorWidth / 2, rowTop, 1, std::max (0, rowHeight - 12) });
                x += separatorWidth;
            }
            continue;
        }

        const auto w = itemWidth (item);

        // The sum is the bottom of the next row: from the first row 28 + 28 + 6 = 62, so a height
        // of 62 allows a second row and 61 does not. Requiring x > 0 keeps a button wider than the
        // toolbar from leaving an empty row above it.
        if (x > 0 && x + w > width && (! limited || rowHeight + itemHeight + rowTop <= height))
        {
            x = 0;
            rowTop += rowPitch;
            ++layout.rows;
        }

        // A button that does not fit stays hidden; a narrower one after it may still fit.
        if (x + w > width)
        {
            layout.overflows = true;
            continue;
        }

        layout.bounds.back() = { x, rowTop - firstRowTop, w, rowHeight };
        layout.visible.back() = true;
        x += w + buttonGap;
    }

    return layout;
}

int EditorToolbar::getHeightForWidth (int width) const
{
    // The last row needs no gap below it: two rows take 2 * 34 - 6 = 62 px.
    return computeLayout (std::max (width, minimumMeasuredWidth), -1).rows * rowPitch - (rowPitch - itemHeight);
}

void EditorToolbar::resized()
{
    auto layout = computeLayout (getWidth(), getHeight());

    // The second pass narrows the rows by 32 px, the overflow button's 28 plus a gap of 4, so that
    // no placed button lies under it. The hidden indices must come from this final layout.
    if (layout.overflows)
        layout = computeLayout (std::max (0, getWidth() - overflowReserve), getHeight());

    hiddenIndices.clear();
    separatorMarks = layout.separators;

    for (size_t i = 0; i < items.size(); ++i)
    {
        auto* button = items[i].button.get();
        if (button == nullptr)
            continue;

        button->setVisible (layout.visible[i]);

        if (layout.visible[i])
            button->setBounds (layout.bounds[i]);
        else
            hiddenIndices.push_back ((int) i);
    }

    overflowButton.setVisible (! hiddenIndices.empty());
    overflowButton.setBounds (std::max (0, getWidth() - overflowButtonWidth), 0, overflowButtonWidth,
                              std::min (itemHeight, getHeight()));
    repaint();
}

void EditorToolbar::paint (juce::Graphics& g)
{
    g.setColour (KalvoTheme::textTint12());

    for (const auto& mark : separatorMarks)
        g.fillRect (mark);
}

juce::PopupMenu EditorToolbar::buildOverflowMenu() const
{
    juce::PopupMenu menu;

    for (auto index : hiddenIndices)
    {
        const auto& button = *items[(size_t) index].button;
        // Ids start at 1 because a JUCE menu returns 0 when it is dismissed; applyOverflowChoice()
        // ignores that 0.
        menu.addItem (index + 1, button.getButtonText(), button.isEnabled(), button.getToggleState());
    }

    return menu;
}

void EditorToolbar::applyOverflowChoice (int result)
{
    if (result < 1 || result > (int) items.size())
        return;

    if (auto* button = items[(size_t) result - 1].button.get())
        button->triggerClick();
}

void EditorToolbar::showOverflow()
{
    // The menu answers later, when the toolbar may already be gone, hence the weak reference.
    buildOverflowMenu().showMenuAsync (popupOptionsFor (&overflowButton),
                                       [safe = juce::WeakReference<EditorToolbar> (this)] (int result)
                                       {
                                           if (safe != nullptr)
                                               safe->applyOverflowChoice (result);
                                       });
}

} // namespace kalvo
