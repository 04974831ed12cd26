/*
 * Builds the pattern editor: a toolbar, a note grid with a velocity lane, mutation controls and
 * the lane strips. The children reach the pattern through lookups, so a change of node or state
 * needs no pointer replaced in them, only a refresh. User actions write to the pattern's active
 * state, redraw the views that depend on it and report through onNodeChanged; in the other
 * direction refreshControls copies the state to the controls without notification. Menu operations
 * share runOperation, which compares before and after, while imported files and library clips end
 * in afterNotesReplaced.
 */
#include "ui/editors/pattern/PatternEditorPanel.h"

#include "composition/patterns/Pattern.h"
#include "core/project/KalvoProject.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"
#include "composition/io/MidiExporter.h"
#include "composition/patterns/FactoryMidiClips.h"
#include "ui/editors/pattern/PatternMidiFiles.h"
#include "ui/editors/pattern/PatternNoteOperations.h"
#include "ui/editors/notes/NoteMidiFileMenus.h"
#include "ui/editors/notes/ToolbarFlow.h"

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

namespace kalvo
{

namespace
{
// Ties a mutation slider to its texts and to the MutationSettings field it edits. The pointer to
// member lets one loop read or write all the drifts without naming each field.
struct Drift
{
    const char* caption;
    const char* title;
    const char* readout;
    float MutationSettings::*setting;
};

// The position in this table is also the index into driftSliders and driftCaptions. An entry
// missing against numDrifts would still compile, but leave null texts and a null member pointer
// that the loops then use.
constexpr Drift drifts[PatternEditorPanel::numDrifts] = {
    { "Pitch", "Pitch Drift", "Pitch Drift", &MutationSettings::pitchDrift },
    { "Timing", "Timing Drift", "Timing Drift", &MutationSettings::timingDrift },
    { "Velocity", "Velocity Drift", "Velocity Drift", &MutationSettings::velocityDrift },
    { "Drop", "Note Drop", "Note Drop", &MutationSettings::noteDrop },
    { "Add", "Note Add", "Note Add", &MutationSettings::noteAdd },
    { "Drift", "Drift Accumulation", "Drift Accum", &MutationSettings::driftAccumulation },
};

/** The toolbar's items in their order, at their nominal widths. */
constexpr int lengthLabelWidth = 50;
// The values index both toolbarWidths and the rectangles from flowToolbar, so a new item needs its
// width at the same position. Code that counts rows takes the last rectangle as the lowest one.
enum ToolbarItem
{
    routingItem,
    lengthItem,
    transformItem,
    midiItem,
    libraryItem,
    recordItem,
    randomizeItem,
    clearItem,
    fitItem
};
// One width per ToolbarItem, in the same order. The 200 for the length item covers its label too:
// 50 for the text leaves 150 for the slider.
constexpr int toolbarWidths[] = { 116, 200, 94, 60, 76, 94, 90, 58, 32 };

// Used both to place the buttons and to count rows for the panel's height, so the two agree on
// where the toolbar wraps.
std::vector<juce::Rectangle<int>> flowToolbar (juce::Rectangle<int> area)
{
    return ToolbarFlow::layout (
        area, { std::begin (toolbarWidths), std::end (toolbarWidths) },
        { PatternEditorPanel::toolbarRowHeight, PatternEditorPanel::toolbarRowPitch, PatternEditorPanel::toolbarGap });
}

void setupButton (juce::Button& button, const juce::String& title, const juce::String& tooltip)
{
    button.setTitle (title);
    button.setTooltip (tooltip);
}
} // namespace

// Wires up every control first and calls refreshControls last, when the grid, strips and selector
// already have their lookups.
PatternEditorPanel::PatternEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    lengthSlider.setRange (1.0, 32.0, 0.5);
    lengthSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    lengthSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    lengthSlider.setTitle ("Pattern Length");
    lengthSlider.onValueChange = [this] { lengthChanged(); };
    lengthLabel.setText ("Length", juce::dontSendNotification);
    lengthLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    lengthLabel.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    addAndMakeVisible (lengthSlider);
    addAndMakeVisible (lengthLabel);

    // The grid gets a function rather than a pointer, so it asks for the current pattern each time
    // and does not hold on to one that has been replaced.
    grid.setPattern ([this] { return getPattern(); });
    // The velocity lane takes its data from the grid, so note, selection and view changes all have
    // to repaint it. Only a change of notes is reported to the owner.
    grid.onNotesChanged = [this]
    {
        velocityLane.repaint();
        if (onNodeChanged)
            onNodeChanged (true);
    };
    grid.onSelectionChanged = [this] { velocityLane.repaint(); };
    grid.onViewChanged = [this] { velocityLane.repaint(); };
    addAndMakeVisible (grid);

    // The panel owns the source and the lane is given a plain pointer to it, so the source must be
    // destroyed no earlier than the lane lets go of it.
    velocitySource = std::make_unique<PatternVelocityDataSource> (grid);
    velocityLane.setDataSource (velocitySource.get());
    velocityLane.setBarColour (KalvoTheme::accent());
    velocityLane.onEditFinished = [this]
    {
        grid.refreshView();
        if (onNodeChanged)
            onNodeChanged (true);
    };
    velocityLane.onStatus = [this] (const juce::String& text)
    {
        if (onStatusMessage)
            onStatusMessage (text);
    };
    addAndMakeVisible (velocityLane);

    setupButton (routingButton, "Toggle Routing View", "Toggle between merged output and per-lane routing");
    routingButton.onClick = [this] { toggleRouting(); };
    setupButton (recordButton, "Record MIDI", "Arm the pattern to record incoming MIDI");
    recordButton.setClickingTogglesState (true);
    recordButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::record().withAlpha (0.8f));
    // The toggle has flipped before this runs, so its state is the wanted one. Without actions the
    // button changes its look but arms nothing.
    recordButton.onClick = [this]
    {
        if (actions != nullptr)
            actions->setNoteRecordArmed (getNodeId(), recordButton.getToggleState());
    };
    setupButton (fitButton, "Fit to View",
                 "Fit the pattern's notes into the visible grid (Alt+wheel zooms pitch, Shift+wheel scrolls)");
    fitButton.onClick = [this] { grid.fitToNotes(); };
    setupButton (transformButton, "Transform menu",
                 "Transform the pattern: transpose, reverse, stretch, quantize, import");
    transformButton.onClick = [this] { showTransformMenu(); };
    setupButton (randomizeButton, "Randomize", "Randomize the pattern");
    randomizeButton.onClick = [this] { randomizePattern(); };
    setupButton (clearButton, "Clear Pattern", "Delete all notes in the pattern");
    clearButton.onClick = [this] { clearPattern(); };

    setupButton (midiButton, NoteMidiFileMenus::buttonTitle, NoteMidiFileMenus::buttonTooltip);
    midiButton.onClick = [this] { showMidiMenu(); };
    midiButton.fileProvider = [this] { return makeDragFile(); };
    setupButton (libraryButton, "MIDI Library", "Load a factory MIDI clip into the pattern");
    libraryButton.onClick = [this] { showMidiLibraryMenu(); };

    for (auto* b : std::initializer_list<juce::Button*> { &routingButton, &transformButton, &midiButton, &libraryButton,
                                                          &recordButton, &randomizeButton, &clearButton, &fitButton })
        addAndMakeVisible (*b);

    setupButton (mutateToggle, "Enable Mutation", {});
    mutateToggle.setColour (juce::ToggleButton::textColourId, KalvoTheme::text());
    mutateToggle.setColour (juce::ToggleButton::tickColourId, KalvoTheme::accent());
    mutateToggle.onClick = [this] { applyMutationSettings(); };
    addAndMakeVisible (mutateToggle);

    // Slider i, caption i and table entry i belong together. Every slider runs the same handler,
    // which writes all the settings, so none of them needs to know its index.
    for (size_t i = 0; i < std::size (drifts); ++i)
    {
        auto& slider = driftSliders[i];
        slider.setRange (0.0, 1.0, 0.01);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setDoubleClickReturnValue (true, 0.0);
        slider.setTitle (drifts[i].title);
        slider.onValueChange = [this] { applyMutationSettings(); };
        addAndMakeVisible (slider);

        auto& caption = driftCaptions[i];
        caption.setText (drifts[i].caption, juce::dontSendNotification);
        caption.setColour (juce::Label::textColourId, KalvoTheme::text().withAlpha (0.7f));
        caption.setJustificationType (juce::Justification::centredLeft);
        // Mouse events pass through the caption to what lies beneath it.
        caption.setInterceptsMouseClicks (false, false);
        caption.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
        addAndMakeVisible (caption);
    }

    for (int i = 0; i < (int) laneStrips.size(); ++i)
    {
        auto& strip = laneStrips[(size_t) i];
        strip = std::make_unique<LaneControlStrip> (i);
        strip->setPattern ([this] { return getPattern(); });
        // Lane strip changes report false, as do the length and mutation handlers; note edits and
        // one-off actions report true.
        strip->onChanged = [this]
        {
            if (onNodeChanged)
                onNodeChanged (false);
        };
        addAndMakeVisible (*strip);
    }

    setupSliderReadout (lengthSlider, "Length", " beats", 1);
    for (size_t i = 0; i < std::size (drifts); ++i)
        setupSliderReadout (driftSliders[i], drifts[i].readout, {}, 2);

    setupButton (resetMutationsButton, "Reset Mutations", {});
    resetMutationsButton.onClick = [this] { resetMutations(); };
    addAndMakeVisible (resetMutationsButton);

    stateSelector.setTarget ([this] { return getNode(); });
    // Another active state means other notes, length, routing, mutation and lanes, so everything
    // is pointed at the pattern again and refreshed before the owner hears of it.
    stateSelector.onStateChanged = [this] (int)
    {
        grid.setPattern ([this] { return getPattern(); });
        for (auto& strip : laneStrips)
            strip->setPattern ([this] { return getPattern(); });
        refreshControls();
        if (onNodeChanged)
            onNodeChanged (true);
    };
    addAndMakeVisible (stateSelector);

    setButtonRole (recordButton, KalvoLookAndFeel::toggle);
    setButtonRole (routingButton, KalvoLookAndFeel::toggle);
    setButtonRole (clearButton, KalvoLookAndFeel::destructive);
    setButtonRole (fitButton, KalvoLookAndFeel::ghost);
    setButtonRole (resetMutationsButton, KalvoLookAndFeel::ghost);
    refreshControls();
}

PatternEditorPanel::~PatternEditorPanel()
{
    // The lane reads through the source: it lets go first.
    velocityLane.setDataSource (nullptr);
}

Pattern* PatternEditorPanel::getPattern() const
{
    auto* node = getNode();
    return node != nullptr ? kindCast<Pattern> (node) : nullptr;
}

// The base class must take the new node first: the lookups below go through getNode, and
// refreshing earlier would show the previous node's data.
void PatternEditorPanel::setNode (CompositionNode* node)
{
    NodeEditorPanel::setNode (node);
    grid.setPattern ([this] { return getPattern(); });
    stateSelector.setTarget ([this] { return getNode(); });
    velocityLane.repaint();
    for (auto& strip : laneStrips)
        strip->setPattern ([this] { return getPattern(); });
    refreshControls();
}

// Copies the active state into the controls. The values are set without notification, as otherwise
// setting the length slider would run lengthChanged and write to the pattern during a mere
// refresh. With no pattern the controls keep what they last showed.
void PatternEditorPanel::refreshControls()
{
    auto* pattern = getPattern();
    routingButton.setButtonText (pattern != nullptr ? "Split lanes" : "Merged");

    if (pattern == nullptr)
        return;

    const auto& state = pattern->getActiveStateData();
    lengthSlider.setValue (state.length, juce::dontSendNotification);
    grid.refreshView();
    velocityLane.repaint();
    stateSelector.refresh();
    routingButton.setToggleState (state.outputRouting == 1, juce::dontSendNotification);
    mutateToggle.setToggleState (state.mutation.enabled, juce::dontSendNotification);

    // The table's member pointer selects the field, so slider i reads the same setting that
    // applyMutationSettings writes from it.
    for (size_t i = 0; i < std::size (drifts); ++i)
        driftSliders[i].setValue (state.mutation.*(drifts[i].setting), juce::dontSendNotification);
    for (auto& strip : laneStrips)
        strip->refresh();
}

void PatternEditorPanel::toggleRouting()
{
    auto* pattern = getPattern();

    if (pattern == nullptr)
        return;

    {
        // The lock covers just the flip and ends with this block, so the callbacks below run
        // without it being held here.
        const CompositionNode::ScopedGraphLock sl (*pattern);
        auto& routing = pattern->getActiveStateData().outputRouting;
        // Any value other than 1 becomes 1, so two clicks always end at 0 or 1 whatever was stored
        // before.
        routing = routing == 1 ? 0 : 1;
    }

    routingButton.setButtonText ("Split lanes");
    routingButton.setToggleState (pattern->getActiveStateData().outputRouting == 1, juce::dontSendNotification);

    if (actions != nullptr)
        actions->nodeOutputsChanged (getNodeId());
    if (onNodeChanged)
        onNodeChanged (true);
}

// Runs at each step of a slider drag. The grid is refreshed because its view depends on the
// pattern's length.
void PatternEditorPanel::lengthChanged()
{
    auto* pattern = getPattern();

    if (pattern == nullptr)
        return;

    pattern->setLength (lengthSlider.getValue());
    grid.refreshView();

    if (onNodeChanged)
        onNodeChanged (false);
}

// Handler for the toggle and for all the drift sliders: whichever one moved, the whole group is
// written under a single lock, so its values change together.
void PatternEditorPanel::applyMutationSettings()
{
    auto* pattern = getPattern();

    if (pattern == nullptr)
        return;

    bool turnedOn = false;
    {
        const CompositionNode::ScopedGraphLock sl (*pattern);
        auto& mutation = pattern->getActiveStateData().mutation;
        // Must be read before enabled is overwritten in the next statement, or the change from off
        // to on could no longer be seen. Off with the toggle ticked gives true; a slider moved
        // afterwards finds enabled already set and gives false, so the stored originals are not
        // replaced by notes that have drifted.
        turnedOn = ! mutation.enabled && mutateToggle.getToggleState();
        mutation.enabled = mutateToggle.getToggleState();

        for (size_t i = 0; i < std::size (drifts); ++i)
            mutation.*(drifts[i].setting) = (float) driftSliders[i].getValue();
    }

    // The notes as they are become what mutation drifts from and Reset brings back.
    if (turnedOn)
        pattern->snapshotOriginalNotes();

    if (onNodeChanged)
        onNodeChanged (false);
}

// Puts back the notes stored when mutation was last turned on. The mutation settings stay as they
// are, so with the toggle still on, drifting can begin again from there.
void PatternEditorPanel::resetMutations()
{
    auto* pattern = getPattern();

    if (pattern == nullptr)
        return;

    pattern->restoreOriginalNotes();
    grid.refreshView();
    velocityLane.repaint();

    if (onNodeChanged)
        onNodeChanged (true);
}

//==============================================================================
juce::PopupMenu PatternEditorPanel::createTransformMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (transposeUp, "Transpose +12");
    menu.addItem (transposeDown, "Transpose -12");
    menu.addSeparator();
    menu.addItem (reverseNotes, "Reverse");
    menu.addItem (stretchNotes, "Stretch x2");

    juce::PopupMenu quantize;
    quantize.addItem (quantizeOff, "Off");
    quantize.addItem (quantizeQuarter, "1/4");
    quantize.addItem (quantizeEighth, "1/8");
    quantize.addItem (quantizeSixteenth, "1/16");
    menu.addSubMenu ("Quantize...", quantize);
    menu.addItem (resetLoopRange, "Reset Loop");
    return menu;
}

// The menu returns at once and answers later, when the panel may have been deleted; the
// SafePointer is then null and the answer is dropped. Dismissing the menu answers 0, which falls
// to the default case.
void PatternEditorPanel::showTransformMenu()
{
    createTransformMenu().showMenuAsync (popupOptionsFor (&transformButton),
                                         [safe = juce::Component::SafePointer<PatternEditorPanel> (this)] (int item)
                                         {
                                             if (safe != nullptr)
                                                 safe->runTransformItem (item);
                                         });
}

// Pairs each menu item with an operation and with what the grid should do afterwards. Transposing
// moves the notes vertically, so the view is centred on them again.
void PatternEditorPanel::runTransformItem (int item)
{
    switch (item)
    {
        case transposeUp:
            runOperation ([] (Pattern& p) { PatternNoteOperations::transpose (p, 12); }, AfterOperation::centreOnNotes);
            break;
        case transposeDown:
            runOperation ([] (Pattern& p) { PatternNoteOperations::transpose (p, -12); },
                          AfterOperation::centreOnNotes);
            break;
        case reverseNotes: runOperation (PatternNoteOperations::reverse, AfterOperation::clearSelection); break;
        case stretchNotes: runOperation (PatternNoteOperations::stretch, AfterOperation::keepSelection); break;
        case resetLoopRange: runOperation (PatternNoteOperations::resetLoop, AfterOperation::keepSelection); break;
        // Every grid snaps starts to the quarter beat; "Off" leaves the notes as they are.
        case quantizeQuarter:
        case quantizeEighth:
        case quantizeSixteenth: runOperation (PatternNoteOperations::quantize, AfterOperation::clearSelection); break;
        case quantizeOff:
        default: break;
    }
}

// Seeds a new generator on each call, so every click gives another melody. The project's master
// key is used only when a project is set and the key is enabled; otherwise the default Key is
// passed on.
void PatternEditorPanel::randomizePattern()
{
    runOperation (
        [this] (Pattern& p)
        {
            std::mt19937_64 random { std::random_device {}() };
            PatternNoteOperations::Key key;

            if (project != nullptr && project->isMasterKeyEnabled())
                key = { project->getMasterKeyScale(), project->getMasterKeyRoot() };

            PatternNoteOperations::randomMelody (p, random, key);
        },
        AfterOperation::fitToNotes);
}

void PatternEditorPanel::clearPattern()
{
    runOperation ([] (Pattern& p) { p.clearNotes(); }, AfterOperation::clearSelection);
}

// The common path for operations that change notes: record the state, run the operation, adjust
// the selection and view, refresh, and report only a real change. A new operation should come
// through here to get all of that.
void PatternEditorPanel::runOperation (const std::function<void (Pattern&)>& operation, AfterOperation after)
{
    auto* pattern = getPattern();

    if (pattern == nullptr)
        return;

    const auto stateOf = [pattern]
    {
        const CompositionNode::ScopedGraphLock sl (*pattern);
        const auto& s = pattern->getActiveStateData();
        // make_tuple copies the values while the lock is held, so the later comparison works on
        // two separate copies and not on data that is still changing.
        return std::make_tuple (s.notes, s.length, s.loopStart, s.loopEnd);
    };

    const auto before = stateOf();
    // The lock taken by stateOf is already released here; the operation has to do its own locking.
    operation (*pattern);

    switch (after)
    {
        case AfterOperation::clearSelection: grid.clearSelection(); break;
        case AfterOperation::centreOnNotes:
            grid.rememberSelectedNotes();
            grid.centreOnNotes();
            break;
        case AfterOperation::fitToNotes:
            grid.clearSelection();
            grid.fitToNotes();
            break;
        case AfterOperation::keepSelection: grid.rememberSelectedNotes(); break;
    }

    // An operation may have changed the length, as a stretch can. Setting the slider without
    // notification keeps lengthChanged from writing it back.
    lengthSlider.setValue (pattern->getActiveStateData().length, juce::dontSendNotification);
    grid.refreshView();
    velocityLane.repaint();

    // An operation that found nothing to change is no undo step.
    if (stateOf() != before && onNodeChanged)
        onNodeChanged (true);
}

int PatternEditorPanel::toolbarRows (int contentWidth)
{
    const auto bounds = flowToolbar ({ 0, 0, std::max (1, contentWidth), 1000 });
    // Counts rows from the distance between the first and last item: on the same row it is 0,
    // giving 1 row; two pitches lower it gives 3. The 1000 passed above is just ample height, and
    // the width is kept at 1 or more.
    return (bounds.back().getY() - bounds.front().getY()) / toolbarRowPitch + 1;
}

int PatternEditorPanel::heightWithGrid (int gridHeight) const
{
    // Header and margins 56, the state selector 28 + 8, the first toolbar row 40, and
    // the velocity lane and mutation row with their gaps 8 + 64 + 8 + 46 + 8.
    constexpr int fixedParts = 266;
    const auto contentWidth = std::max (1, getWidth() - 16);
    const auto extraRows = toolbarRows (contentWidth) - 1;
    // laneStripColumns returns 1, 2 or 4, so the division is exact and gives 4, 2 or 1 rows.
    const auto stripRows = 4 / laneStripColumns (contentWidth);
    return fixedParts + gridHeight + toolbarRowPitch * extraRows + laneStripRowPitch * stripRows;
}

// The widest arrangement in which each strip keeps its minimum width plus the 6 pixels resized
// leaves beside it. With a minimum of 300, four columns need 1224: 1224 / 4 - 6 = 300. Two need
// 612, and anything narrower gets one. Three are not offered, as four strips would not fill the
// rows evenly.
int PatternEditorPanel::laneStripColumns (int contentWidth)
{
    const auto w = LaneControlStrip::getMinimumWidth();
    if (contentWidth >= 4 * w + 24)
        return 4;
    return contentWidth < 2 * w + 12 ? 1 : 2;
}

int PatternEditorPanel::getPreferredHeight() const { return heightWithGrid (preferredGridHeight); }
int PatternEditorPanel::getContentHeight() const { return heightWithGrid (minimumGridHeight); }

// Takes the selector and toolbar from the top, then the strips, mutation row and velocity lane
// from the bottom, and leaves the grid whatever remains. The order of the cuts is the order on
// screen, and heightWithGrid has to add up the same pieces, so a changed height belongs in both.
void PatternEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds();

    stateSelector.setBounds (area.removeFromTop (std::min (area.getHeight(), 28)));
    area.removeFromTop (std::min (area.getHeight(), 8));

    const auto items = flowToolbar (area);
    routingButton.setBounds (items[routingItem]);
    auto lengthGroup = items[lengthItem];
    lengthLabel.setBounds (lengthGroup.removeFromLeft (std::min (lengthGroup.getWidth(), lengthLabelWidth)));
    lengthSlider.setBounds (lengthGroup);
    transformButton.setBounds (items[transformItem]);
    midiButton.setBounds (items[midiItem]);
    libraryButton.setBounds (items[libraryItem]);
    recordButton.setBounds (items[recordItem]);
    randomizeButton.setBounds (items[randomizeItem]);
    clearButton.setBounds (items[clearItem]);
    fitButton.setBounds (items[fitItem]);
    // Removes the 40 pixels of the first toolbar row plus the distance down to the last row, so a
    // wrapped toolbar pushes the grid's top edge down.
    area.removeFromTop (std::min (area.getHeight(), items.back().getY() - items.front().getY() + 40));

    const auto columns = laneStripColumns (area.getWidth());
    const auto columnPitch = area.getWidth() / columns;
    auto strips = area.removeFromBottom (std::min (area.getHeight(), laneStripRowPitch * (4 / columns)));
    // Fills the strips row by row. With two columns, strip 3 lands in column 1 of row 1; with four
    // columns it is the last one in row 0.
    for (int i = 0; i < (int) laneStrips.size(); ++i)
        laneStrips[(size_t) i]->setBounds (strips.getX() + (i % columns) * columnPitch,
                                           strips.getY() + (i / columns) * laneStripRowPitch,
                                           std::max (0, columnPitch - 6), laneStripHeight);

    area.removeFromBottom (std::min (area.getHeight(), 8));
    auto mutationRow = area.removeFromBottom (std::min (area.getHeight(), mutationRowHeight));
    mutateToggle.setBounds (mutationRow.removeFromLeft (78).withSizeKeepingCentre (78, 28));
    resetMutationsButton.setBounds (mutationRow.removeFromRight (58).withSizeKeepingCentre (58, 28));
    // Integer division, so up to numDrifts - 1 pixels stay unused at the right end of the row.
    const auto columnWidth = mutationRow.getWidth() / numDrifts;

    for (size_t i = 0; i < std::size (drifts); ++i)
    {
        auto column = mutationRow.removeFromLeft (columnWidth).reduced (3, 0);
        driftCaptions[i].setBounds (column.removeFromTop (18));
        driftSliders[i].setBounds (column);
    }

    area.removeFromBottom (std::min (area.getHeight(), 8));
    auto lane = area.removeFromBottom (std::min (area.getHeight(), velocityLaneHeight));
    // Ends one scroll bar's width before the grid does, so the lane's bars can share the
    // horizontal scale of the grid's note area.
    velocityLane.setBounds (lane.withWidth (std::max (0, lane.getWidth() - PianoRollGrid::scrollBarSize)));
    area.removeFromBottom (std::min (area.getHeight(), 8));
    grid.setBounds (area);
}

//==============================================================================
void PatternEditorPanel::afterNotesReplaced()
{
    if (auto* pattern = getPattern())
        lengthSlider.setValue (pattern->getActiveStateData().length, juce::dontSendNotification);
    grid.clearSelection();
    grid.centreOnNotes();
    grid.refreshView();
    velocityLane.repaint();
    refreshTitle();
    if (onNodeChanged)
        onNodeChanged (true);
}

void PatternEditorPanel::showMidiMenu() { NoteMidiFileMenus::showLoadSaveMenu (*this, midiButton); }

void PatternEditorPanel::showMidiImportDialog()
{
    if (getPattern() != nullptr)
        NoteMidiFileMenus::launchImportDialog (*this);
}

// Returns true only after the notes were replaced. A missing pattern or file gives a silent false,
// while a file that importInto refuses is reported with the reason it filled in; the panel is not
// refreshed in either case.
bool PatternEditorPanel::importMidiFile (const juce::File& file)
{
    auto* pattern = getPattern();
    if (pattern == nullptr || ! file.existsAsFile())
        return false;

    juce::String refusal;
    if (! PatternMidiFiles::importInto (*pattern, file, &refusal))
    {
        NoteMidiFileMenus::reportImportFailure (file, onStatusMessage, refusal);
        return false;
    }

    afterNotesReplaced();
    return true;
}

// An empty pattern opens no dialog, as there would be nothing to write.
void PatternEditorPanel::showSaveMidiDialog()
{
    auto* pattern = getPattern();
    if (pattern == nullptr || pattern->copyNotes().empty())
        return;

    NoteMidiFileMenus::launchSaveDialog (*this, midiButton, pattern->name, "pattern");
}

// The path from the dialog passes through withMidiExtension before writing. A default File means
// that nothing was chosen and gives false.
bool PatternEditorPanel::saveMidiFile (const juce::File& chosen)
{
    auto* pattern = getPattern();
    if (pattern == nullptr || chosen == juce::File())
        return false;
    return MidiExporter::exportPatternAsMidi (*pattern, PatternMidiFiles::withMidiExtension (chosen));
}

// Called by the MIDI button through its fileProvider, so the file is written from the pattern as
// it is at that moment. Without a pattern it returns a default File, meaning there is nothing to
// drag.
juce::File PatternEditorPanel::makeDragFile()
{
    auto* pattern = getPattern();
    return pattern != nullptr ? PatternMidiFiles::writeDragFile (*pattern, pattern->name) : juce::File();
}

// Builds one submenu per category and records in libraryMenuClips which clip each id stands for.
// Ids are the index plus one because JUCE reports 0 for a dismissed menu: the fifth clip has id 5
// and is found at libraryMenuClips[4].
juce::PopupMenu PatternEditorPanel::createMidiLibraryMenu()
{
    const auto& clips = getFactoryMidiClips();
    // The map sorts the categories, while clips within a category keep the order of the factory
    // list.
    std::map<juce::String, juce::PopupMenu> byCategory; // juce::String orders by character codes
    libraryMenuClips.clear();

    for (size_t i = 0; i < clips.size(); ++i)
    {
        libraryMenuClips.emplace_back (clips[i].category, clips[i].name);
        byCategory[clips[i].category].addItem ((int) i + 1,
                                               clips[i].name + " (" + juce::String (clips[i].bpm) + " BPM)");
    }

    juce::PopupMenu menu;
    for (auto& [category, items] : byCategory)
        menu.addSubMenu (category, items);
    return menu;
}

void PatternEditorPanel::showMidiLibraryMenu()
{
    if (getPattern() == nullptr)
        return;

    createMidiLibraryMenu().showMenuAsync (popupOptionsFor (&libraryButton),
                                           [safe = juce::Component::SafePointer<PatternEditorPanel> (this)] (int r)
                                           {
                                               if (safe != nullptr)
                                                   safe->runLibraryItem (r);
                                           });
}

void PatternEditorPanel::runLibraryItem (int result)
{
    auto* pattern = getPattern();
    // Turns away a dismissed menu (0) and an id beyond the recorded list before result - 1 is used
    // as an index.
    if (result <= 0 || pattern == nullptr || result > (int) libraryMenuClips.size())
        return;

    // The id leads to the recorded category and name, and the clip is then searched by these
    // rather than by position. If the list has changed since the menu was built, the clip shown is
    // still the one found, or none at all.
    const auto& [category, name] = libraryMenuClips[(size_t) result - 1];
    const auto& clips = getFactoryMidiClips();
    const auto shown =
        std::find_if (clips.begin(), clips.end(),
                      [&] (const FactoryMidiClip& clip) { return clip.category == category && clip.name == name; });

    // A clip that is not found or fails to load skips the refresh and the report.
    if (shown != clips.end() && loadFactoryMidiClip (*shown, *pattern))
        afterNotesReplaced();
}

bool PatternEditorPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    return NoteMidiFileMenus::firstMidiFile (files) != juce::File();
}

// However many files are dropped, only the first MIDI file among them is imported, since an import
// replaces the notes. The drop position is ignored.
void PatternEditorPanel::filesDropped (const juce::StringArray& files, int, int)
{
    const auto file = NoteMidiFileMenus::firstMidiFile (files);
    if (file != juce::File())
        importMidiFile (file);
}

} // namespace kalvo
