/*
 * Edits a live-code node: its pattern text, four knobs, input mode and state, with a strip showing
 * playback. Typed text passes the length filter, then textEdited hands it to the node and
 * refreshStatus reads back the parse result for the underline and status line. refreshFromNode
 * goes the other way and sets the controls without notifications, so loading a node doesn't write
 * to it. Knob and text edits pass false to onNodeChanged, while state, mode and snippet choices
 * pass true. The strip polls the node on each frame tick, and also refreshes the status when note
 * thinning starts or stops.
 */
#include "ui/editors/livecode/LiveCodeEditorPanel.h"

#include "base/Logger.h"
#include "composition/generators/LiveCode.h"
#include "composition/mininotation/LiveCodeSnippets.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"

#include <map>

namespace kalvo
{

namespace
{
// One row describes one knob: its caption and title, the node parameter it drives, its range and
// step, and how its readout is formatted.
struct KnobSpec
{
    const char* caption;
    const char* title;
    const char* parameterId;
    double minimum, maximum, step;
    const char* suffix;
    int decimals;
};

// Row i belongs to knobs[i] in the constructor, the value callback and refreshFromNode, so the
// table needs a row for each knob and rows can be reordered freely.
constexpr KnobSpec knobSpecs[] = {
    { "Cycle", "Cycle Length", "cycleLength", 0.25, 16.0, 0.25, " beats", 2 },
    { "Transpose", "Transpose", "transpose", -24.0, 24.0, 1.0, " st", 0 },
    { "Velocity", "Velocity", "velocity", 0.0, 1.0, 0.01, "", 2 },
    { "Swing", "Swing", "swing", 0.0, 1.0, 0.01, "", 2 },
};

constexpr int gap = 4, knobRowHeight = 60, knobColumnWidth = 60, knobHeight = 48;
constexpr int bottomRowHeight = 22, snippetsWidth = 70, modeWidth = 55, stripHeight = 14;

/** More events a cycle than the node plays in its beats. */
bool isTooDense (int eventsPerCycle, double cycleLength) noexcept
{
    // The limit scales with the cycle: four beats allow four times maxNotesPerBeat, and exactly
    // that many is not too dense.
    return (double) eventsPerCycle > (double) LiveCode::maxNotesPerBeat * cycleLength;
}
} // namespace

//==============================================================================
LiveCodeEditorPanel::PlayheadStrip::PlayheadStrip (LiveCodeEditorPanel& o) : owner (o)
{
    setName ("livecode playhead");
    setInterceptsMouseClicks (false, false);
    // The pump holds a pointer to this strip, so the destructor has to remove it again.
    UiFrameClock::Pump::instance().addListener (this, frameHz);
}

LiveCodeEditorPanel::PlayheadStrip::~PlayheadStrip() { UiFrameClock::Pump::instance().removeListener (this); }

// One tick a beat, rounded and held to 1..16: a cycle of 0.25 beats gives 1 tick and 3.75 gives 4.
// A length of zero or less gives 0, which skips the tick loop in paint and its division.
int LiveCodeEditorPanel::PlayheadStrip::tickCount (double cycleLength)
{
    return cycleLength > 0.0 ? juce::jlimit (1, 16, juce::roundToInt (cycleLength)) : 0;
}

void LiveCodeEditorPanel::PlayheadStrip::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    g.setColour (KalvoTheme::codeBackground());
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (KalvoTheme::codeOutline());
    // The half-pixel inset puts the one-pixel stroke, which is centred on its path, wholly inside
    // the strip.
    g.drawRoundedRectangle ({ 0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) }, 4.0f, 1.0f);

    const auto* liveCode = owner.getLiveCode();
    const auto innerW = std::max (w - 6.0f, 0.0f);

    if (liveCode == nullptr || innerW <= 0.0f)
        return;

    const auto x0 = 3.0f, barTop = 2.0f, barHeight = std::max (h - 4.0f, 0.0f);
    const auto ticks = tickCount (liveCode->getCycleLength());

    for (int k = 0; k < ticks; ++k)
    {
        g.setColour (KalvoTheme::textTint12().withAlpha (k == 0 ? 0.9f : 0.35f));
        // Ticks divide the width evenly from the left: 4 ticks over 200 pixels stand at 3, 53, 103
        // and 153. The right end gets none, being the start of the next cycle. The first tick is
        // the brightest.
        g.fillRect (x0 + (float) k / (float) ticks * innerW, barTop, 1.0f, barHeight);
    }

    const auto p = liveCode->getPlayheadInfo().progress;

    for (const auto highlight : liveCode->takeStepHighlights())
    {
        const auto s = juce::jlimit (0.0, 1.0, (double) highlight);
        const auto sx = x0 + (float) s * innerW;
        // A step counts as just played while the playhead is at it or less than 2% of the cycle
        // past it. A step at 0.50 is lit with the playhead at 0.51 but not at 0.53, nor at 0.49.
        const auto justPlayed = p >= s && p - s < 0.02;
        const auto barWidth = justPlayed ? 3.0f : 2.0f;
        g.setColour (justPlayed ? KalvoTheme::accent() : KalvoTheme::codeText().withAlpha (0.55f));
        g.fillRoundedRectangle (sx - barWidth * 0.5f, barTop, barWidth, barHeight, 1.0f);
    }

    // Drawn last so that the playhead stays on top of the ticks and steps.
    g.setColour (KalvoTheme::accent());
    g.fillRect (x0 + (float) juce::jlimit (0.0, 1.0, p) * innerW - 0.5f, 1.0f, 1.5f, h - 2.0f);
}

void LiveCodeEditorPanel::PlayheadStrip::frameTick()
{
    const auto* liveCode = owner.getLiveCode();

    if (liveCode == nullptr)
        return;

    // Whether the pattern is too dense to play whole changes with playback, not with the text.
    if (liveCode->isThinningNotes() != owner.shownThinning)
        owner.refreshStatus();

    const auto progress = liveCode->getPlayheadInfo().progress;
    const auto steps = (int) liveCode->takeStepHighlights().size();

    // The comparison is with the last repainted progress, not the last tick, so slow movement adds
    // up until it reaches 0.001. Steps are compared by count alone; other changes to them appear
    // with the next movement.
    if (std::abs (progress - lastProgress) < 0.001 && steps == lastStepCount)
        return;

    lastProgress = progress;
    lastStepCount = steps;
    repaint();
}

//==============================================================================
LiveCodeEditorPanel::LiveCodeEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    // The selector asks for the node each time instead of keeping a pointer, so it follows
    // setNode.
    stateSelector.setTarget ([this] { return getNode(); });
    stateSelector.onStateChanged = [this] (int)
    {
        refreshFromNode();
        if (onNodeChanged)
            onNodeChanged (true);
    };
    addAndMakeVisible (stateSelector);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& spec = knobSpecs[i];
        auto& knob = knobs[i];
        knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.slider.setRange (spec.minimum, spec.maximum, spec.step);
        knob.slider.setTitle (spec.title);
        // Captures the index by value, since the callback outlives the loop.
        knob.slider.onValueChange = [this, i]
        {
            auto* liveCode = getLiveCode();
            if (liveCode == nullptr)
                return;

            liveCode->setParameterValue (knobSpecs[i].parameterId, (float) knobs[i].slider.getValue());
            refreshStatus(); // a shorter cycle may hold more than it plays
            if (onNodeChanged)
                onNodeChanged (false);
        };
        setupSliderReadout (knob.slider, spec.caption, spec.suffix, spec.decimals);
        knob.label.setText (spec.caption, juce::dontSendNotification);
        knob.label.setFont (KalvoLookAndFeel::getUiFont (10.0f, 1));
        knob.label.setColour (juce::Label::textColourId, KalvoTheme::textDim());
        knob.label.setJustificationType (juce::Justification::centredTop);
        addAndMakeVisible (knob.slider);
        addAndMakeVisible (knob.label);
    }

    addAndMakeVisible (playheadStrip);

    codeEditor.setMultiLine (true, true);
    // The Return key inserts no line break, but pasted text can contain some, which is why
    // errorLocation counts lines.
    codeEditor.setReturnKeyStartsNewLine (false);
    codeEditor.setJustification (juce::Justification::topLeft);
    codeEditor.setFont (juce::Font ("Menlo", 14.0f, juce::Font::plain).withPointHeight (14.0f));
    codeEditor.setTitle ("Code Editor");
    codeEditor.onTextChange = [this] { textEdited(); };
    // False leaves ownership with the panel: lengthLimit is a member and must not be deleted by
    // the editor.
    codeEditor.setInputFilter (&lengthLimit, false);
    applyCodeColours();
    addAndMakeVisible (codeEditor);

    statusLabel.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (statusLabel);

    modeButton.setTitle ("Input Mode");
    modeButton.onClick = [this] { toggleMode(); };
    addAndMakeVisible (modeButton);
    snippetsButton.setTitle ("Pattern Library");
    snippetsButton.onClick = [this] { showSnippetLibrary(); };
    addAndMakeVisible (snippetsButton);

    // Comes last, once the knobs have their ranges and the labels their fonts.
    refreshFromNode();
}

LiveCodeEditorPanel::~LiveCodeEditorPanel() = default;

LiveCode* LiveCodeEditorPanel::getLiveCode() const { return kindCast<LiveCode> (getNode()); }

void LiveCodeEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    // refreshFromNode returns early when the node is not live code, so the selector is refreshed
    // here for that case too.
    stateSelector.refresh();
    refreshFromNode();
}

void LiveCodeEditorPanel::refreshFromNode()
{
    auto* liveCode = getLiveCode();

    if (liveCode == nullptr)
        return;

    stateSelector.refresh();

    // False suppresses the change callback, so loading text doesn't send it back through
    // textEdited.
    if (const auto text = liveCode->getStateText(); codeEditor.getText() != text)
        codeEditor.setText (text, false);

    modeButton.setButtonText (liveCode->liveCodeMode.load() != LiveCode::notesMode ? "Slices" : "Notes");

    // A parameter the node doesn't have leaves its knob as it was.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (const auto* parameter = liveCode->findParameter (knobSpecs[i].parameterId))
            knobs[i].slider.setValue (parameter->getValue(), juce::dontSendNotification);

    refreshStatus();
}

// Underlines from the error to the next whitespace, up to maxUnderlineLength characters. In "c4 xx
// e4" position 3 gives 3..5, while position 8, just past the end, marks the last character, 7..8.
// A negative position, an empty text or an error on whitespace gives an empty range.
juce::Range<int> LiveCodeEditorPanel::errorUnderline (const juce::String& text, int errorPosition)
{
    const auto length = text.length();

    if (errorPosition < 0 || length == 0)
        return {};

    if (errorPosition >= length)
        return { length - 1, length };

    auto end = errorPosition;

    while (end < length && end - errorPosition < maxUnderlineLength
           && ! juce::CharacterFunctions::isWhitespace (text[end]))
        ++end;

    return { errorPosition, end };
}

juce::String LiveCodeEditorPanel::errorLocation (const juce::String& text, int errorPosition)
{
    int line = 1, column = 1;
    auto p = text.getCharPointer();

    for (int i = 0; i < errorPosition && ! p.isEmpty(); ++i)
    {
        if (p.getAndAdvance() == '\n')
        {
            ++line;
            column = 1;
        }
        else
        {
            ++column;
        }
    }

    if (text.containsChar ('\n'))
        return "line " + juce::String (line) + ", col " + juce::String (column);

    return "col " + juce::String (column);
}

void LiveCodeEditorPanel::refreshStatus()
{
    auto* liveCode = getLiveCode();

    if (liveCode == nullptr)
        return;

    const auto info = liveCode->getActiveStateInfo();
    const auto text = liveCode->getStateText();
    // Remembered so that frameTick can tell when playback has changed it.
    shownThinning = liveCode->isThinningNotes();

    // The error position refers to the node's text, so it is underlined only while the editor
    // shows exactly that text.
    shownUnderline = {};
    if (! info.valid && text.isNotEmpty() && codeEditor.getText() == text)
        shownUnderline = errorUnderline (text, info.errorPosition);

    juce::Array<juce::Range<int>> underline;
    if (! shownUnderline.isEmpty())
        underline.add (shownUnderline);
    // Set even when empty, which clears the underline of an earlier error.
    codeEditor.setTemporaryUnderlining (underline);

    // The first match wins: a cut insert, then the hint for an empty text, then a parse error,
    // then the event count. The cut notice would otherwise be hidden, as the shortened text still
    // has a status of its own.
    if (insertCut.isNotEmpty())
    {
        statusLabel.setText (insertCut, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, KalvoTheme::error());
    }
    else if (text.isEmpty())
    {
        statusLabel.setText ("Type a pattern: c4 e4 g4 b4", juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    }
    else if (! info.valid)
    {
        // A negative position means no known place, giving "Error: ..." instead of "Error at col
        // 4: ...".
        auto status = juce::String ("Error");
        if (info.errorPosition >= 0)
            status << " at " << errorLocation (text, info.errorPosition);
        statusLabel.setText (status + ": " + info.error, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, KalvoTheme::error());
    }
    else
    {
        const auto unit = liveCode->liveCodeMode.load() == LiveCode::notesMode ? " events/cycle" : " slices/cycle";
        auto status = juce::String (info.eventsPerCycle) + unit;
        // More than a cycle plays, or playback leaving notes out of a beat that holds too many.
        const auto tooDense = shownThinning || isTooDense (info.eventsPerCycle, liveCode->getCycleLength());

        if (tooDense)
            status << ": too dense, Kalvo plays at most " << LiveCode::maxNotesPerBeat << " notes a beat";

        statusLabel.setText (status, juce::dontSendNotification);
        statusLabel.setColour (juce::Label::textColourId, tooDense ? KalvoTheme::error() : KalvoTheme::success());
    }
}

// Runs before an insert reaches the text. With 10 characters left and 5 selected, room is 15, so a
// paste of 20 keeps its first 15. The floor of 0 covers a text already over the limit.
juce::String LiveCodeEditorPanel::LengthLimit::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    // What the insert replaces makes room for it.
    const auto room =
        juce::jmax (0, maxTextLength - editor.getTotalNumChars() + editor.getHighlightedRegion().getLength());
    const auto length = newInput.length();
    // Cleared for each insert, so a notice can't outlast the edit it describes. A new one is shown
    // by the refreshStatus call in textEdited.
    panel.insertCut = {};

    if (length <= room)
        return newInput;

    KALVO_LOG_WARN ("Live code editor: %d characters inserted, %d kept (a text holds at most %d)", length, room,
                    maxTextLength);
    // An insert of several characters is reported as a paste, a single one as typing.
    panel.insertCut = length > 1 ? formatMessage ("Pasted text cut to its first %d characters: a live-code text holds "
                                                  "at most %d",
                                                  room, maxTextLength)
                                 : formatMessage ("A live-code text holds at most %d characters", maxTextLength);
    return newInput.substring (0, room);
}

void LiveCodeEditorPanel::textEdited()
{
    auto* liveCode = getLiveCode();

    if (liveCode == nullptr)
        return;

    // The node takes the text first, because refreshStatus reads the parse result and text back
    // from it.
    liveCode->setCode (codeEditor.getText());
    refreshStatus();
    insertCut = {}; // said once, for the edit that cut it
    if (onNodeChanged)
        onNodeChanged (false);
}

void LiveCodeEditorPanel::toggleMode()
{
    auto* liveCode = getLiveCode();

    if (liveCode == nullptr)
        return;

    // A mode other than notes switches to notes, matching refreshFromNode, which labels such a
    // mode "Slices".
    const auto mode = liveCode->liveCodeMode.load() == LiveCode::notesMode ? LiveCode::slicesMode : LiveCode::notesMode;
    liveCode->liveCodeMode = mode;
    modeButton.setButtonText (mode == LiveCode::notesMode ? "Notes" : "Slices");
    // The status names its unit by mode, events or slices, so it has to be written again.
    refreshStatus();
    if (onNodeChanged)
        onNodeChanged (true);
}

juce::PopupMenu LiveCodeEditorPanel::createSnippetMenu()
{
    const auto& snippets = getLiveCodeSnippets();
    std::map<juce::String, juce::PopupMenu> byCategory; // String's operator< compares code points

    // Item ids are the library index plus 1, because a popup menu returns 0 when dismissed. The
    // map sorts the categories, while snippets within one keep their library order.
    for (size_t i = 0; i < snippets.size(); ++i)
        byCategory[snippets[i].category].addItem ((int) i + 1, snippets[i].title + "   -   " + snippets[i].text);

    juce::PopupMenu menu;
    for (auto& [category, submenu] : byCategory)
        menu.addSubMenu (category, submenu);

    return menu;
}

void LiveCodeEditorPanel::applySnippet (int itemId)
{
    const auto& snippets = getLiveCodeSnippets();

    // Id 0 is a dismissed menu; id 1 is the first snippet. The node is checked again because it
    // may have changed while the menu was open.
    if (itemId <= 0 || itemId > (int) snippets.size() || getLiveCode() == nullptr)
        return;

    // The silent setText and the direct call make textEdited run exactly once.
    codeEditor.setText (snippets[(size_t) itemId - 1].text, false);
    textEdited();
    if (onNodeChanged)
        onNodeChanged (true);
}

void LiveCodeEditorPanel::showSnippetLibrary()
{
    if (getLiveCode() == nullptr)
        return;

    // The menu answers later, when the panel may be gone; the safe pointer is then null, where a
    // captured this would dangle.
    juce::Component::SafePointer<LiveCodeEditorPanel> safe (this);
    createSnippetMenu().showMenuAsync (popupOptionsFor (&snippetsButton),
                                       [safe] (int id)
                                       {
                                           if (safe != nullptr)
                                               safe->applySnippet (id);
                                       });
}

// setColour stores fixed colours in the editor, so lookAndFeelChanged calls this again to pick up
// the current theme.
void LiveCodeEditorPanel::applyCodeColours()
{
    codeEditor.setColour (juce::TextEditor::backgroundColourId, KalvoTheme::codeBackground());
    codeEditor.setColour (juce::TextEditor::textColourId, KalvoTheme::codeText());
    codeEditor.setColour (juce::TextEditor::outlineColourId, KalvoTheme::codeOutline());
    codeEditor.setColour (juce::TextEditor::focusedOutlineColourId, KalvoTheme::accent());
    codeEditor.setColour (juce::CaretComponent::caretColourId, KalvoTheme::accent());
}

void LiveCodeEditorPanel::lookAndFeelChanged()
{
    NodeEditorPanel::lookAndFeelChanged();
    applyCodeColours();
}

// Stacks selector, knobs and playhead strip from the top, puts the button row at the bottom and
// gives the code editor the rest. The fixed parts and gaps use 136 pixels, so a content height of
// 300 leaves the editor 164. When space runs out, parts shrink to zero height and never go
// negative.
void LiveCodeEditorPanel::resized()
{
    NodeEditorPanel::resized();
    const auto c = getContentBounds();
    const auto left = c.getX() + 6;
    // Takes 6 pixels off each side; below 13 pixels of width nothing would be left, so it becomes
    // 0.
    const auto innerW = c.getWidth() >= 13 ? c.getWidth() - 12 : 0;
    auto y = c.getY();
    auto remaining = c.getHeight();

    // Cuts a band off the top of the free space and returns its top and height. With 10 pixels
    // left, a request for 24 gets 10 and later ones get 0.
    auto take = [&] (int wanted)
    {
        const auto h = std::min (wanted, std::max (remaining, 0));
        const auto top = y;
        y += h;
        remaining -= h;
        return std::pair { top, h };
    };

    const auto [selectorY, selectorH] = take (24);
    stateSelector.setBounds (left, selectorY, innerW, selectorH);
    take (gap);

    const auto [rowY, rowH] = take (knobRowHeight);
    auto columnX = c.getX() + std::min (c.getWidth(), 6);
    auto rowRight = c.getRight();

    for (auto& knob : knobs)
    {
        // Knobs keep their width until the right edge cuts them. In a content width of 150 they
        // start 6, 70 and 134 pixels in, so the third gets 16 pixels and a later one none.
        const auto cw = std::clamp (rowRight - columnX, 0, knobColumnWidth);
        const auto sliderH = std::min (rowH, knobHeight);
        knob.slider.setBounds (columnX + 1, rowY + 1, std::max (cw - 2, 0), std::max (sliderH - 2, 0));
        knob.label.setBounds (columnX, rowY + sliderH, cw, rowH - sliderH);
        columnX += cw;
        columnX += std::clamp (rowRight - columnX, 0, gap);
    }

    take (gap);

    // The bottom row comes off the bottom of what remains.
    const auto bottomH = std::min (bottomRowHeight, std::max (remaining, 0));
    // Anchored to the bottom of the free space; y stays put, as the strip and editor still go
    // above this row.
    const auto bottomY = y + remaining - bottomH;
    remaining -= bottomH;
    const auto right = left + innerW;
    // Widths are given out from the right, so the status text loses space first. An inner width of
    // 288 gives the snippets button 70, the mode button 55 and the status 155, with two gaps of 4.
    const auto snippetsW = std::min (snippetsWidth, innerW);
    snippetsButton.setBounds (right - snippetsW, bottomY, snippetsW, bottomH);
    const auto modeGap = std::min (gap, innerW - snippetsW);
    const auto modeW = std::min (modeWidth, innerW - snippetsW - modeGap);
    modeButton.setBounds (right - snippetsW - modeGap - modeW, bottomY, modeW, bottomH);
    const auto statusW = std::max (innerW - snippetsW - modeGap - modeW - gap, 0);
    statusLabel.setBounds (left, bottomY, statusW, bottomH);

    // This gap separates the editor from the bottom row, so it comes off the remaining height
    // without moving y.
    remaining -= std::min (gap, std::max (remaining, 0));
    const auto [stripY, stripH] = take (stripHeight);
    playheadStrip.setBounds (left, stripY, innerW, stripH);
    take (gap);
    codeEditor.setBounds (left, y, innerW, std::max (remaining, 0));
}

} // namespace kalvo
