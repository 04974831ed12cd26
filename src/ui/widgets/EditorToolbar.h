#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

/** A row of action buttons for an editor panel that wraps into more rows when
    the height allows, and otherwise hides what does not fit behind a "..."
    button whose menu runs the hidden buttons. Message thread. */
class EditorToolbar : public juce::Component
{
public:
    static constexpr int itemHeight = 28, rowPitch = 34, buttonGap = 4, separatorWidth = 13;
    static constexpr int minimumButtonWidth = 28, buttonPadding = 16, overflowButtonWidth = 28, overflowReserve = 32;

    /** Where the items go at a size. */
    struct Layout
    {
        int rows = 1;
        std::vector<juce::Rectangle<int>> bounds; // per item; empty for separators
        std::vector<bool> visible;
        std::vector<juce::Rectangle<int>> separators;
        bool overflows = false;
    };

    EditorToolbar();
    ~EditorToolbar() override;

    /** A button owned by the toolbar; fixedWidth 0 measures it from its text. */
    juce::TextButton& addButton (const juce::String& text, const juce::String& tooltip, std::function<void()> onClick,
                                 int fixedWidth = 0);
    juce::TextButton& addRandomizeButton (std::function<void()> onClick, const juce::String& tooltip);
    void addSeparator();

    /** The rows needed at max (width, 80) without a height limit, times 34, minus 6. */
    int getHeightForWidth (int width) const;
    /** height below 0: no limit. */
    Layout computeLayout (int width, int height) const;

    /** The menu of the buttons that do not fit; choosing one clicks it. */
    void showOverflow();
    /** What the overflow menu lists: item index + 1 per hidden button. */
    juce::PopupMenu buildOverflowMenu() const;
    /** The menu's result: clicks the button of item result - 1. */
    void applyOverflowChoice (int result);

    juce::TextButton& getOverflowButton() noexcept { return overflowButton; }
    const std::vector<int>& getHiddenIndices() const noexcept { return hiddenIndices; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    struct Item
    {
        std::unique_ptr<juce::TextButton> button; // none for a separator
        int fixedWidth = 0;
    };

    int itemWidth (const Item&) const;

    std::vector<Item> items;
    juce::TextButton overflowButton { "..." };
    std::vector<int> hiddenIndices;
    std::vector<juce::Rectangle<int>> separatorMarks;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EditorToolbar)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorToolbar)
};

} // namespace kalvo
