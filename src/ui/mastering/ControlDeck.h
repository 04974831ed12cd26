#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo::mastering
{

/** The rows of controls of the editor's current tab, laid out in a grid and
    refreshed from their getters every frame. The builders append one row each;
    the editor clears the deck before it builds it again. Message thread. */
class ControlDeck : public juce::Component
{
public:
    struct Row
    {
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::Component> control;
        int height = 0;
        bool fullWidth = false;
        bool fixedHeight = false;
        std::function<void()> refresh;
        std::function<bool()> enabled;
    };

    using Predicate = std::function<bool()>;

    ControlDeck() = default;
    ~ControlDeck() override;

    /** Set by the editor's layout while the Chain tab shows: the denser grid. */
    bool chainLayout = false;
    /** Given every slider that carries a parameter id, before its row is added. */
    std::function<void (juce::Slider&, const juce::String& parameterId)> sliderHook;

    //==============================================================================
    void slider (const juce::String& label, double minimum, double maximum, double step, const juce::String& suffix,
                 std::function<float()> getter, std::function<void (float value, bool complete)> setter, bool skewed,
                 Predicate enabled, const juce::String& parameterId);
    void toggle (const juce::String& label, std::function<bool()> getter, std::function<void (bool)> setter,
                 const juce::String& tooltip, Predicate enabled);
    void choice (const juce::String& label, std::function<juce::StringArray()> items, std::function<int()> getter,
                 std::function<void (int)> setter, Predicate enabled);
    void choices (const juce::String& label, std::function<juce::StringArray()> items, std::function<int()> getter,
                  std::function<void (int)> setter, Predicate enabled);
    void button (const juce::String& text, std::function<void()> action, Predicate enabled, int role);
    void note (std::function<juce::String()> text, int height);
    void report (const juce::String& label, std::function<juce::String()> text, int height);
    void heading (const juce::String& text);
    /** Any other control (a progress bar); the row refreshes nothing. */
    Row& custom (const juce::String& label, std::unique_ptr<juce::Component> control, int height);

    Row& addRow (const juce::String& caption, std::unique_ptr<juce::Component> control, int height);
    void styleControl (juce::Component&);
    void clearRows();
    void refresh();

    const std::vector<std::unique_ptr<Row>>& getRows() const noexcept { return rows; }
    /** The first row's control whose caption or button text is the text, or null. */
    juce::Component* findControl (const juce::String& text) const;

    /** Columns and their width for a deck width. */
    struct Grid
    {
        int columns, columnWidth;
    };
    Grid gridFor (int width) const noexcept;

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::vector<std::unique_ptr<Row>> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlDeck)
};

} // namespace kalvo::mastering
