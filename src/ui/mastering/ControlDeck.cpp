/*
 * Builds rows of captioned controls, polls them for state and arranges them in a grid. Each
 * builder makes a control, wires its callback to the given setter or action, and passes it to
 * addRow, then stores closures on the returned row for refresh to call. User input goes out
 * through setters, and values come back through getters without notification, so polling does not
 * trigger the setters. Layout runs from resized, which also sets the deck's own height from its
 * rows, so the owner chooses the width.
 */
#include "ui/mastering/ControlDeck.h"

#include "ui/look/ButtonRole.h"
#include "ui/look/FontCache.h"
#include "ui/mastering/ChoiceStrip.h"
#include "ui/mastering/EditorColours.h"
#include "ui/mastering/EditorTab.h"

#include <cmath>

namespace kalvo::mastering
{

namespace
{
/** A value the user is dragging or typing is left alone. */
bool userHolds (juce::Component& c) { return c.isMouseButtonDown (true) || c.hasKeyboardFocus (true); }

/** A drop-down that remembers the items last put in, so a refresh refills it only when they change. */
struct DeckComboBox : juce::ComboBox
{
    juce::StringArray shown;
    // Tells a box that was not filled yet from one filled with an empty list, which would compare
    // equal to the initial shown.
    bool filled = false;
};

} // namespace

ControlDeck::~ControlDeck() { clearRows(); }

// Rows live on the heap, so the returned reference and the raw control pointers held in closures
// survive growth of the vector. They end with clearRows, which destroys the closures along with
// the controls.
ControlDeck::Row& ControlDeck::addRow (const juce::String& caption, std::unique_ptr<juce::Component> control,
                                       int height)
{
    auto row = std::make_unique<Row>();
    row->height = height;

    if (caption.isNotEmpty())
    {
        row->label = std::make_unique<juce::Label> (juce::String(), caption);
        row->label->setFont (getCachedFont (12.0f, juce::Font::plain));
        row->label->setColour (juce::Label::textColourId, editorColours::dimText (*this));
        row->label->setBorderSize ({ 0, 0, 0, 0 });
        addAndMakeVisible (*row->label);
    }

    // A null control is allowed and leaves a row with at most a caption, so code that walks the
    // rows checks for it.
    if (control != nullptr)
    {
        addAndMakeVisible (*control);
        styleControl (*control);
        row->control = std::move (control);
    }

    return *rows.emplace_back (std::move (row));
}

// Colours set on a component override its look and feel, so lookAndFeelChanged has to call this
// again after a theme change.
void ControlDeck::styleControl (juce::Component& c)
{
    const auto text = editorColours::text (*this);

    if (auto* s = dynamic_cast<juce::Slider*> (&c))
        s->setColour (juce::Slider::textBoxTextColourId, text);
    else if (auto* t = dynamic_cast<juce::ToggleButton*> (&c))
        t->setColour (juce::ToggleButton::textColourId, text);
    else if (auto* e = dynamic_cast<juce::TextEditor*> (&c))
    {
        e->setColour (juce::TextEditor::textColourId, text);
        e->setColour (juce::TextEditor::backgroundColourId, editorColours::background (*this));
        e->setColour (juce::TextEditor::outlineColourId, text.withAlpha (0.2f));
        // Setting the text colour affects text added later, so existing text is recoloured
        // separately.
        e->applyColourToAllText (text);
    }
}

void ControlDeck::slider (const juce::String& label, double minimum, double maximum, double step,
                          const juce::String& suffix, std::function<float()> getter,
                          std::function<void (float, bool)> setter, bool skewed, Predicate enabled,
                          const juce::String& parameterId)
{
    auto s = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    s->setTextBoxStyle (juce::Slider::TextBoxRight, false, 72, 23);
    s->setRange (minimum, maximum, step);
    s->setTextValueSuffix (suffix);
    // Puts the geometric mean at the middle of the track: for 20 to 20000 that is about 632. It
    // needs a positive minimum, and the range must already be set.
    if (skewed && minimum > 0.0 && maximum > minimum)
        s->setSkewFactorFromMidPoint (std::sqrt (minimum * maximum));

    auto* raw = s.get();
    // A value typed into the box comes inside a drag notification of its own, so its
    // drag end completes it as it does a mouse drag.
    s->onValueChange = [raw, setter] { setter ((float) raw->getValue(), false); };
    // The setter gets false for each change and true once at the end, so the caller can tell a
    // passing value from a finished one.
    s->onDragEnd = [raw, setter] { setter ((float) raw->getValue(), true); };

    if (parameterId.isNotEmpty())
    {
        s->getProperties().set ("masteringParameterId", parameterId);
        if (sliderHook)
            sliderHook (*s, parameterId);
    }

    auto& row = addRow (label, std::move (s), 44);
    row.refresh = [raw, getter]
    {
        // A refresh in the middle of a drag or of typing would otherwise replace the user's value
        // with the getter's older one.
        if (! userHolds (*raw))
            raw->setValue (getter(), juce::dontSendNotification);
    };
    row.enabled = std::move (enabled);
}

void ControlDeck::toggle (const juce::String& label, std::function<bool()> getter, std::function<void (bool)> setter,
                          const juce::String& tooltip, Predicate enabled)
{
    auto b = std::make_unique<EditorTab> (label);
    // The button flips its state before onClick runs, so the callback reads the new state. The
    // next refresh puts back the getter's value if the setter did not accept it.
    b->setClickingTogglesState (true);
    setButtonRole (*b, 4);
    b->setTooltip (tooltip);
    auto* raw = b.get();
    b->onClick = [raw, setter] { setter (raw->getToggleState()); };

    auto& row = addRow ({}, std::move (b), 26);
    row.refresh = [raw, getter] { raw->setToggleState (getter(), juce::dontSendNotification); };
    row.enabled = std::move (enabled);
}

void ControlDeck::choice (const juce::String& label, std::function<juce::StringArray()> items,
                          std::function<int()> getter, std::function<void (int)> setter, Predicate enabled)
{
    auto box = std::make_unique<DeckComboBox>();
    box->setTextWhenNothingSelected ("Choose...");
    auto* raw = box.get();
    box->onChange = [raw, setter]
    {
        // ComboBox reserves id 0 for no selection, so item ids are the index plus one. Index 0 has
        // id 1, and a getter result of -1 becomes id 0, which shows the "Choose..." text.
        if (raw->getSelectedId() > 0)
            setter (raw->getSelectedId() - 1);
    };

    auto& row = addRow (label, std::move (box), 44);
    row.refresh = [raw, items, getter]
    {
        // Leaves the list alone while the user is picking from it.
        if (raw->isPopupActive())
            return;

        const auto list = items();
        if (! raw->filled || list != raw->shown)
        {
            raw->clear (juce::dontSendNotification);
            raw->addItemList (list, 1);
            raw->shown = list;
            raw->filled = true;
        }
        // Runs after the refill, because clearing the box also drops its selection.
        raw->setSelectedId (getter() + 1, juce::dontSendNotification);
    };
    row.enabled = std::move (enabled);
}

void ControlDeck::choices (const juce::String& label, std::function<juce::StringArray()> items,
                           std::function<int()> getter, std::function<void (int)> setter, Predicate enabled)
{
    auto strip = std::make_unique<ChoiceStrip>();
    strip->onSelect = std::move (setter);
    auto* raw = strip.get();

    auto& row = addRow (label, std::move (strip), 48);
    row.fullWidth = true;
    // ChoiceStrip compares the texts itself, so calling this on each refresh does not recreate the
    // buttons each time.
    row.refresh = [raw, items, getter] { raw->update (items(), getter()); };
    row.enabled = std::move (enabled);
}

void ControlDeck::button (const juce::String& text, std::function<void()> action, Predicate enabled, int role)
{
    auto b = std::make_unique<EditorTab> (text);
    setButtonRole (*b, role);
    b->onClick = std::move (action);
    // The row has no refresh closure, and an empty predicate leaves the button's enabled state
    // untouched.
    addRow ({}, std::move (b), 27).enabled = std::move (enabled);
}

void ControlDeck::note (std::function<juce::String()> text, int height)
{
    auto l = std::make_unique<juce::Label>();
    l->setJustificationType (juce::Justification::topLeft);
    l->setFont (juce::Font (12.0f));
    // A scale of 1 stops the label from squeezing long text horizontally.
    l->setMinimumHorizontalScale (1.0f);
    auto* raw = l.get();

    auto& row = addRow ({}, std::move (l), height);
    row.fullWidth = true;
    row.refresh = [raw, text] { raw->setText (text(), juce::dontSendNotification); };
}

void ControlDeck::report (const juce::String& label, std::function<juce::String()> text, int height)
{
    auto e = std::make_unique<juce::TextEditor>();
    e->setMultiLine (true, true);
    e->setReadOnly (true);
    e->setScrollbarsShown (true);
    e->setCaretVisible (false);
    e->setFont (juce::Font (12.0f));
    auto* raw = e.get();

    auto& row = addRow (label, std::move (e), height);
    row.fullWidth = true;
    row.refresh = [raw, text]
    {
        const auto t = text();
        // Skipping equal text keeps the reader's scroll position and selection across refreshes.
        if (raw->getText() != t)
            raw->setText (t, juce::dontSendNotification);
    };
}

void ControlDeck::heading (const juce::String& text)
{
    auto l = std::make_unique<juce::Label> (juce::String(), text);
    l->setFont (getCachedFont (14.0f, juce::Font::bold));
    l->setBorderSize ({ 0, 0, 0, 0 });
    auto& row = addRow ({}, std::move (l), 30);
    row.fullWidth = true;
    // Exempts the heading from the grid's minimum row height, so it stays 30 high instead of 52 or
    // 62.
    row.fixedHeight = true;
}

ControlDeck::Row& ControlDeck::custom (const juce::String& label, std::unique_ptr<juce::Component> control, int height)
{
    auto& row = addRow (label, std::move (control), height);
    row.fullWidth = true;
    return row;
}

void ControlDeck::clearRows() { rows.clear(); }

void ControlDeck::refresh()
{
    for (auto& row : rows)
    {
        if (row->refresh)
            row->refresh();

        if (row->enabled && row->control != nullptr)
            row->control->setEnabled (row->enabled());
    }
}

// Rows are searched in order, with the caption tested before the control's own text. A heading can
// match too, because its control is a Label, and a matching caption on a row without a control
// gives null.
juce::Component* ControlDeck::findControl (const juce::String& text) const
{
    for (auto& row : rows)
    {
        if (row->label != nullptr && row->label->getText() == text)
            return row->control.get();

        if (auto* b = dynamic_cast<juce::Button*> (row->control.get()); b != nullptr && b->getButtonText() == text)
            return b;

        if (auto* l = dynamic_cast<juce::Label*> (row->control.get()); l != nullptr && l->getText() == text)
            return l;
    }
    return nullptr;
}

ControlDeck::Grid ControlDeck::gridFor (int width) const noexcept
{
    const auto minimumWidth = chainLayout ? 190 : 280, maximumColumns = chainLayout ? 5 : 3;
    const auto columns = juce::jlimit (1, maximumColumns, width / minimumWidth);
    // Takes off a margin of 8 before each column and one after the last. At width 900 the normal
    // grid has 3 columns of (900 - 24 - 8) / 3 = 289, and the chain grid has 4 of 215. Very small
    // widths can give a negative result, which resized clamps to 0.
    return { columns, (width - 8 * columns - 8) / columns };
}

void ControlDeck::resized()
{
    const auto width = getWidth();
    const auto [columns, c] = gridFor (width);
    const auto minimumHeight = chainLayout ? 62 : 52;
    int y = 8, column = 0, lineHeight = 0;

    const auto newLine = [&]
    {
        y += lineHeight + 8;
        lineHeight = 0;
        column = 0;
    };

    for (auto& row : rows)
    {
        // A full-width row starts on a line of its own, so a partly filled line is closed first.
        if (row->fullWidth && column != 0)
            newLine();

        const auto h = row->fixedHeight ? row->height : juce::jmax (row->height, minimumHeight);
        const auto x = 8 + column * (c + 8);
        const auto cellWidth = row->fullWidth ? width - 16 : c;
        auto content = juce::Rectangle<int> (x + 6, y + 3, juce::jmax (0, cellWidth - 12), juce::jmax (0, h - 6));

        // In a captioned row 62 high, the content is 56 high, the caption takes 18 and 38 remain.
        // A button is then 32 high and moved down by 3 to centre it.
        if (row->label != nullptr)
            row->label->setBounds (content.removeFromTop (juce::jmin (18, content.getHeight())));

        if (auto* control = row->control.get())
        {
            if (dynamic_cast<juce::Button*> (control) != nullptr || dynamic_cast<juce::ComboBox*> (control) != nullptr)
            {
                const auto height = juce::jmin (32, content.getHeight());
                control->setBounds (content.getX(), content.getY() + (content.getHeight() - height) / 2,
                                    content.getWidth(), height);
            }
            else
            {
                control->setBounds (content);
            }
        }

        // The tallest row in a line decides where the next line starts.
        lineHeight = juce::jmax (lineHeight, h);
        if (row->fullWidth || column + 1 >= columns)
            newLine();
        else
            ++column;
    }

    const auto height = y + lineHeight + 8;
    // setSize calls resized again when the height changes. The second pass has the same width and
    // so reaches the same height, and this test ends the recursion.
    if (height != getHeight())
        setSize (width, height);
}

void ControlDeck::paint (juce::Graphics& g)
{
    g.fillAll (editorColours::background (*this));
    g.setColour (editorColours::text (*this).withAlpha (0.12f));
    g.fillRect (0, 0, getWidth(), 1);
}

void ControlDeck::lookAndFeelChanged()
{
    for (auto& row : rows)
    {
        if (row->control != nullptr)
            styleControl (*row->control);
        if (row->label != nullptr)
            row->label->setColour (juce::Label::textColourId, editorColours::dimText (*this));
    }
    repaint();
}

} // namespace kalvo::mastering
