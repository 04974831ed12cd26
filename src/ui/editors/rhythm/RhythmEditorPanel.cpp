/*
 * Ties the toolbar, state selector, drum grid and velocity lane to one rhythm, which is looked up
 * again at the start of an action because the node may be gone by then. An edit runs in a fixed
 * order: change the rhythm, bring the child components up to date, then report it, so a listener
 * finds node and display in agreement. Edits that replace the hits as a whole (randomizer,
 * library, MIDI import) end in the same helper for the last two steps. Rebinding the grid is also
 * the way its selection is dropped and its view clamped when the data under it changes.
 */
#include "ui/editors/rhythm/RhythmEditorPanel.h"

#include "ui/editors/rhythm/DrumKitNames.h"

#include "composition/io/MidiExporter.h"
#include "composition/io/MidiImporter.h"
#include "composition/nodes/NodeType.h"
#include "composition/patterns/FactoryDrumPatterns.h"
#include "composition/patterns/LoopRangeEdits.h"
#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "ui/editors/EditorPanelActions.h"
#include "ui/editors/notes/NoteMidiFileMenus.h"
#include "ui/editors/notes/ToolbarFlow.h"
#include "ui/editors/pattern/PatternMidiFiles.h"
#include "ui/look/ButtonRole.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"

#include <algorithm>
#include <map>

namespace kalvo
{

namespace
{
constexpr int lengthLabelWidth = 50;
// The values index both toolbarWidths and the rectangles that resized() gets from the layout, so a
// new item needs its width at the same position in that list.
enum ToolbarItem
{
    routingItem,
    lengthItem,
    gridItem,
    resetLoopItem,
    libraryItem,
    midiItem,
    recordItem,
    randomizeItem,
    clearItem
};
// Pixel widths in the order of ToolbarItem. The 190 of the length item is shared: resized() gives
// 50 to the label and the remaining 140 to the slider.
const std::vector<int> toolbarWidths { 116, 190, 76, 86, 76, 60, 94, 90, 58 };
constexpr ToolbarFlow::Metrics toolbarMetrics { RhythmEditorPanel::toolbarRowHeight, RhythmEditorPanel::toolbarRowPitch,
                                                RhythmEditorPanel::toolbarGap };

void setupButton (juce::Button& button, const juce::String& title, const juce::String& tooltip)
{
    button.setTitle (title);
    button.setTooltip (tooltip);
}

/** The randomizer's edits of one lane: thinning, new hits on the grid, velocity drift. */
void varyLane (DrumLane& lane, double length, double step, std::mt19937& random)
{
    // The draws lie from 0 up to but not including 1, so a test against 0.15 passes for about 15 %
    // of the hits.
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    auto& hits = lane.hits;

    hits.erase (std::remove_if (hits.begin(), hits.end(), [&] (const DrumHit&) { return unit (random) < 0.15; }),
                hits.end());

    // The 0.001 keeps a step that lands on the end through rounding from adding a hit there.
    // Length 4 with step 0.25 visits 16 positions, 0 to 3.75, and with a chance of one in ten
    // fills one or two of them on average.
    for (double p = 0.0; p < length - 0.001; p += step)
    {
        if (unit (random) >= 0.1)
            continue;
        // New hits get a velocity from 0.5 to 1.0. It is drawn before the position is checked, so
        // a taken position uses up as many random numbers as a free one.
        const auto velocity = (float) (0.5 + 0.5 * unit (random));
        const auto taken =
            std::any_of (hits.begin(), hits.end(), [p] (const DrumHit& h) { return std::abs (h.start - p) < 0.001; });
        if (! taken)
            hits.push_back ({ p, velocity });
    }

    // About one hit in five drifts by up to 0.15 either way. A hit at 0.95 with a draw of 0.9
    // gains 0.12, and the resulting 1.07 is limited to 1.0. The new hits take part as well.
    for (auto& hit : hits)
        if (unit (random) < 0.2)
            hit.velocity = juce::jlimit (0.3f, 1.0f, hit.velocity + (float) ((unit (random) - 0.5) * 0.3));

    // The new hits were appended behind the existing ones, whatever their start, so the lane has
    // to be put back in order.
    lane.sortHits();
}
} // namespace

RhythmEditorPanel::RhythmEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    lengthLabel.setText ("Length", juce::dontSendNotification);
    lengthLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    lengthSlider.setRange (minLength, maxLength, 1.0);
    lengthSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    lengthSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 30, 20);
    lengthSlider.setTitle ("Pattern Length");
    lengthSlider.onValueChange = [this] { lengthChanged(); };
    addAndMakeVisible (lengthLabel);
    addAndMakeVisible (lengthSlider);

    setupButton (routingButton, "Toggle Routing View", "Toggle between merged output and per-lane routing");
    routingButton.onClick = [this] { toggleRouting(); };
    setupButton (gridButton, "Quantize", "Cycle the grid resolution (1/4, 1/8, 1/16)");
    gridButton.onClick = [this] { cycleGridStep(); };
    setupButton (resetLoopButton, "Reset Loop", {});
    resetLoopButton.onClick = [this] { resetLoop(); };
    setupButton (libraryButton, "Drum Library", "Load a drum pattern from the library");
    libraryButton.onClick = [this] { showDrumLibraryMenu(); };
    setupButton (midiButton, NoteMidiFileMenus::buttonTitle, NoteMidiFileMenus::buttonTooltip);
    midiButton.onClick = [this] { showMidiMenu(); };
    midiButton.fileProvider = [this] { return makeDragFile(); };
    setupButton (recordButton, "Record MIDI", {});
    recordButton.setClickingTogglesState (true);
    recordButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::record().withAlpha (0.8f));
    // The button has already flipped its own toggle state when this runs, so the state read here
    // is the new one.
    recordButton.onClick = [this]
    {
        if (actions != nullptr)
            actions->setNoteRecordArmed (getNodeId(), recordButton.getToggleState());
    };
    setupButton (randomizeButton, "Randomize", "Randomize the pattern");
    randomizeButton.onClick = [this] { randomizePattern(); };
    setupButton (clearButton, "Clear Pattern", "Clear all hits from every lane");
    clearButton.onClick = [this] { clearPattern(); };

    for (auto* b : std::initializer_list<juce::Button*> { &routingButton, &gridButton, &resetLoopButton, &libraryButton,
                                                          &midiButton, &recordButton, &randomizeButton, &clearButton })
        addAndMakeVisible (*b);

    // The selector, like the grid below, gets a function instead of the node pointer, so it asks
    // for the node anew and holds no pointer that could outlive it.
    stateSelector.setTarget ([this] { return getNode(); });
    stateSelector.onStateChanged = [this] (int)
    {
        // The selection is made of lane and hit index pairs, which mean other hits in the newly
        // active state. Binding again clears it.
        grid.setRhythm ([this] { return getRhythm(); });
        refreshControls();
        report (true);
    };
    addAndMakeVisible (stateSelector);

    grid.setRhythm ([this] { return getRhythm(); });
    grid.onHitsChanged = [this]
    {
        // The velocity lane shows the same hits through a source built on the grid, but the grid
        // does not know the lane, so the panel passes the repaint on. The lane's own edits go the
        // other way in onEditFinished.
        velocityLane.repaint();
        report (true);
    };
    grid.onLoopChanged = [this] { report (false); };
    grid.soundNameForNote = [this] (int note)
    {
        const auto* node = getNode();
        return node != nullptr && project != nullptr ? DrumKitNames::soundFor (*node, *project, note) : juce::String();
    };
    grid.onSelectionChanged = [this] { velocityLane.repaint(); };
    grid.onViewChanged = [this] { velocityLane.repaint(); };
    addAndMakeVisible (grid);

    // The lane is handed a plain pointer and the panel keeps the ownership, so the source must
    // stay alive for as long as the lane is set to it.
    velocitySource = std::make_unique<RhythmVelocityDataSource> (grid);
    velocityLane.setDataSource (velocitySource.get());
    velocityLane.setBarColour (KalvoTheme::nodeTypeColour (NodeType::rhythm));
    velocityLane.onEditFinished = [this]
    {
        grid.repaint();
        report (true);
    };
    velocityLane.onStatus = [this] (const juce::String& text)
    {
        // Tested at the time of the message, so the callback may be set after construction or not
        // at all.
        if (onStatusMessage)
            onStatusMessage (text);
    };
    addAndMakeVisible (velocityLane);

    setupSliderReadout (lengthSlider, "Length", " beats", 0);
    lengthLabel.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    setButtonRole (recordButton, KalvoLookAndFeel::toggle);
    setButtonRole (routingButton, KalvoLookAndFeel::toggle);
    setButtonRole (clearButton, KalvoLookAndFeel::destructive);
    setButtonRole (resetLoopButton, KalvoLookAndFeel::ghost);
    // Runs last, when the controls are set up, and notifies nobody, so opening the panel makes no
    // edit.
    refreshControls();
}

// Members are destroyed in reverse order of declaration: the grid first, then the source, and the
// lane after both. Without this call the lane would outlive the source it points to.
RhythmEditorPanel::~RhythmEditorPanel()
{
    // The lane reads through the source: it lets go first.
    velocityLane.setDataSource (nullptr);
}

// Null covers two cases, a node that is gone and a node of another kind, so callers have a single
// test to make.
Rhythm* RhythmEditorPanel::getRhythm() const
{
    auto* node = getNode();
    return node != nullptr ? kindCast<Rhythm> (node) : nullptr;
}

void RhythmEditorPanel::report (bool commit)
{
    if (onNodeChanged)
        onNodeChanged (commit);
}

void RhythmEditorPanel::setNode (CompositionNode* node)
{
    // The base class goes first: the functions bound below call getNode(), which has to find the
    // new node by then. The grid is bound again although the function is the same, since its
    // selection still refers to the previous rhythm.
    NodeEditorPanel::setNode (node);
    grid.setRhythm ([this] { return getRhythm(); });
    stateSelector.setTarget ([this] { return getNode(); });
    velocityLane.repaint();
    refreshControls();
}

// Works on a copy of the state, so the values shown belong together. Without a rhythm the slider
// keeps its last value.
void RhythmEditorPanel::refreshControls()
{
    if (auto* rhythm = getRhythm())
    {
        const auto state = rhythm->copyActiveState();
        // A notification here would run lengthChanged(), which writes to the node and reports an
        // edit. The slider limits what it shows to its range: a state of 48 beats reads as 32,
        // while the node keeps 48 until the slider is moved.
        lengthSlider.setValue (state.length, juce::dontSendNotification);
        routingButton.setButtonText ("Split lanes");
        routingButton.setToggleState (state.outputRouting != 0, juce::dontSendNotification);
        stateSelector.refresh();
        velocityLane.repaint();
    }
    else
        routingButton.setButtonText ("Merged");

    updateGridButtonText();
}

void RhythmEditorPanel::updateGridButtonText()
{
    const auto step = grid.getStepBeats();
    // The limits 0.2 and 0.1 lie between the steps 0.25, 0.125 and 0.0625, so no floating point
    // value is tested for equality.
    gridButton.setButtonText (step > 0.2 ? "Grid 1/4" : step > 0.1 ? "Grid 1/8" : "Grid 1/16");
}

// Goes 0.25, 0.125, 0.0625 and back to 0.25. The step belongs to the grid and not to the rhythm,
// so nothing is reported, but randomizePattern() places its new hits on it.
void RhythmEditorPanel::cycleGridStep()
{
    const auto step = grid.getStepBeats();
    grid.setStepBeats (step > 0.2 ? 0.125 : step > 0.1 ? 0.0625 : 0.25);
    updateGridButtonText();
}

void RhythmEditorPanel::toggleRouting()
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr)
        return;

    rhythm->setOutputRouting (rhythm->getActiveStateData().outputRouting == 1 ? 0 : 1);
    routingButton.setButtonText ("Split lanes");
    routingButton.setToggleState (rhythm->getActiveStateData().outputRouting == 1, juce::dontSendNotification);

    // The outputs follow from the routing, so this call comes after the rhythm has its new value.
    if (actions != nullptr)
        actions->nodeOutputsChanged (getNodeId());
    report (true);
}

// Runs for each value the slider passes during a drag, hence the live report. The grid is bound
// again because a shorter length can leave its view beyond the end; this drops the selection too.
void RhythmEditorPanel::lengthChanged()
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr)
        return;

    rhythm->setLength (juce::jlimit (minLength, maxLength, lengthSlider.getValue()));
    grid.setRhythm ([this] { return getRhythm(); });
    velocityLane.repaint();
    report (false);
}

void RhythmEditorPanel::resetLoop()
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr)
        return;

    const auto& state = rhythm->getActiveStateData();
    // Without a loop there is nothing to reset: no undo step.
    if (state.loopStart <= 0.0 && state.loopEnd < 0.0)
        return;

    // An end below zero stands for no loop, the same value the test above looks for, so a second
    // reset in a row returns early.
    rhythm->setLoopStart (0.0);
    rhythm->setLoopEnd (-1.0);
    grid.repaint();
    report (true);
}

void RhythmEditorPanel::clearPattern()
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr)
        return;

    // Taken before clearHits(), as afterwards there is no telling whether the pattern had any
    // hits. Clearing an empty pattern still resets focus and selection but leaves no undo step.
    const auto state = rhythm->copyActiveState();
    const auto hadHits =
        std::any_of (state.lanes.begin(), state.lanes.end(), [] (const DrumLane& lane) { return ! lane.hits.empty(); });
    rhythm->clearHits();
    grid.setFocusLane (-1);
    // The selected indices would point at hits that no longer exist. clearSelection() only empties
    // the set, so the callback has to be called by hand.
    grid.clearSelection();
    if (grid.onSelectionChanged)
        grid.onSelectionChanged();
    repaint();
    grid.repaint();
    velocityLane.repaint();

    if (hadHits)
        report (true);
}

// Seeds a new generator for each call. The overload takes the caller's generator instead, so the
// same seed can give the same pattern again.
void RhythmEditorPanel::randomizePattern()
{
    std::mt19937 random { std::random_device {}() };
    randomizePattern (random);
}

void RhythmEditorPanel::randomizePattern (std::mt19937& random)
{
    auto* rhythm = getRhythm();
    const auto& patterns = getFactoryDrumPatterns();
    // The empty list must be ruled out before the pick below: its upper bound is inclusive, and
    // size() - 1 would wrap round to a huge index.
    if (rhythm == nullptr || patterns.empty())
        return;

    // The file is read into a scratch rhythm, so the clock never waits on it; the
    // result goes in with one write under the lock. The scratch starts with the node's
    // lanes, so that the lanes the pattern does not play keep their notes.
    const auto& entry = patterns[std::uniform_int_distribution<size_t> (0, patterns.size() - 1) (random)];
    Rhythm scratch;
    scratch.getActiveStateData().lanes = rhythm->copyActiveState().lanes;
    // A pattern that fails to load ends the call here, with the node's hits, length and name
    // untouched.
    if (! loadFactoryDrumPattern (entry, scratch))
        return;

    auto varied = scratch.getActiveStateData();
    for (auto& lane : varied.lanes)
        varyLane (lane, varied.length, grid.getStepBeats(), random);

    {
        // Lanes and length change within one lock, so another thread that takes it cannot meet the
        // new hits with the old length. The random work is already done by now, which keeps the
        // lock short.
        const CompositionNode::ScopedGraphLock sl (*rhythm);
        auto& state = rhythm->getActiveStateData();
        state.lanes = varied.lanes;
        LoopRangeEdits::setLength (state, varied.length, Rhythm::minLoopBeats);
    }
    rhythm->setName (scratch.name);
    afterHitsReplaced();
}

// The shared end of randomizing, loading from the library and importing. The grid comes first, as
// its selection holds indices into the old hits; the title is renewed because the name may have
// changed with them; the report closes the whole as a single edit.
void RhythmEditorPanel::afterHitsReplaced()
{
    grid.setRhythm ([this] { return getRhythm(); });
    refreshControls();
    refreshTitle();
    report (true);
}

//==============================================================================
int RhythmEditorPanel::toolbarRows (int contentWidth)
{
    return ToolbarFlow::rows (contentWidth, toolbarWidths, toolbarMetrics);
}

int RhythmEditorPanel::getPreferredHeight() const
{
    // The base height already holds one toolbar row, so only further rows add to it: three rows
    // give 406 + 36 * 2 = 478. Before the first layout the width is 0, and the limit of 1 keeps
    // the content width positive.
    return basePreferred + toolbarRowPitch * (toolbarRows (std::max (1, getWidth() - 16)) - 1);
}

int RhythmEditorPanel::getContentHeight() const
{
    return baseContent + toolbarRowPitch * (toolbarRows (std::max (1, getWidth() - 16)) - 1);
}

void RhythmEditorPanel::resized()
{
    NodeEditorPanel::resized();
    auto area = getContentBounds();

    stateSelector.setBounds (area.removeFromTop (std::min (area.getHeight(), 28)));
    area.removeFromTop (std::min (area.getHeight(), 8));

    // The rectangles come back in the order of toolbarWidths. The area itself is not reduced by
    // this call; that happens below, once the rows are known.
    const auto items = ToolbarFlow::layout (area, toolbarWidths, toolbarMetrics);
    routingButton.setBounds (items[routingItem]);
    auto lengthGroup = items[lengthItem];
    lengthLabel.setBounds (lengthGroup.removeFromLeft (std::min (lengthGroup.getWidth(), lengthLabelWidth)));
    lengthSlider.setBounds (lengthGroup);
    gridButton.setBounds (items[gridItem]);
    resetLoopButton.setBounds (items[resetLoopItem]);
    libraryButton.setBounds (items[libraryItem]);
    midiButton.setBounds (items[midiItem]);
    recordButton.setBounds (items[recordItem]);
    randomizeButton.setBounds (items[randomizeItem]);
    clearButton.setBounds (items[clearItem]);
    // The distance from the first item to the last gives the extra rows, and 40 is a row of 28
    // plus 12 of space. One row takes 40 pixels, two take 36 + 40 = 76.
    area.removeFromTop (std::min (area.getHeight(), items.back().getY() - items.front().getY() + 40));

    // Cut from the bottom before the grid is placed, so the lane keeps its 64 pixels as long as
    // there is room and the grid takes up the change in height.
    velocityLane.setBounds (area.removeFromBottom (std::min (area.getHeight(), velocityLaneHeight)));
    area.removeFromBottom (std::min (area.getHeight(), 8));
    grid.setBounds (area);
}

//==============================================================================
juce::PopupMenu RhythmEditorPanel::createDrumLibraryMenu() const
{
    const auto& patterns = getFactoryDrumPatterns();
    std::map<int, juce::PopupMenu> byKit;

    // The id is the index in the whole list plus one, not the place within the submenu, because a
    // menu result of 0 means it was dismissed. The map orders the submenus by kit index.
    for (size_t i = 0; i < patterns.size(); ++i)
        byKit[patterns[i].kitIndex].addItem ((int) i + 1, juce::String (patterns[i].bpm) + " BPM");

    juce::PopupMenu menu;
    for (auto& [kit, items] : byKit)
        menu.addSubMenu (drumKitName (kit), items);
    return menu;
}

void RhythmEditorPanel::showDrumLibraryMenu()
{
    // The menu returns at once and answers later, when the panel may have been deleted. The safe
    // pointer is null in that case.
    createDrumLibraryMenu().showMenuAsync (popupOptionsFor (&libraryButton),
                                           [safe = juce::Component::SafePointer<RhythmEditorPanel> (this)] (int r)
                                           {
                                               if (safe != nullptr)
                                                   safe->runLibraryItem (r);
                                           });
}

void RhythmEditorPanel::runLibraryItem (int result)
{
    const auto& patterns = getFactoryDrumPatterns();
    auto* rhythm = getRhythm();
    // The rhythm is looked up when the result arrives, as it can vanish while the menu is open. A
    // result of 3 loads patterns[2]; results past the end of the list are ignored.
    if (result <= 0 || rhythm == nullptr || result > (int) patterns.size())
        return;

    if (loadFactoryDrumPattern (patterns[(size_t) result - 1], *rhythm))
        afterHitsReplaced();
}

void RhythmEditorPanel::showMidiMenu() { NoteMidiFileMenus::showLoadSaveMenu (*this, midiButton); }

void RhythmEditorPanel::showMidiImportDialog()
{
    if (getRhythm() != nullptr)
        NoteMidiFileMenus::launchImportDialog (*this);
}

// The file is read into a scratch pattern first, so a refused file never reaches the rhythm. A
// missing rhythm or file just returns false, while a refused file is also reported to the user.
bool RhythmEditorPanel::importMidiFile (const juce::File& file)
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr || ! file.existsAsFile())
        return false;

    Pattern scratch;
    juce::String refusal;
    if (! PatternMidiFiles::importInto (scratch, file, &refusal))
    {
        NoteMidiFileMenus::reportImportFailure (file, onStatusMessage, refusal);
        return false;
    }

    rhythm->importNotes (scratch);
    afterHitsReplaced();
    return true;
}

void RhythmEditorPanel::showSaveMidiDialog()
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr)
        return;

    NoteMidiFileMenus::launchSaveDialog (*this, midiButton, rhythm->name, "rhythm");
}

bool RhythmEditorPanel::saveMidiFile (const juce::File& chosen)
{
    auto* rhythm = getRhythm();
    // An empty file means that nothing was chosen.
    if (rhythm == nullptr || chosen == juce::File())
        return false;
    return MidiExporter::exportRhythmAsMidi (*rhythm, PatternMidiFiles::withMidiExtension (chosen));
}

// Bound to the MIDI button as its file provider. Each call exports the rhythm anew, so the dragged
// file holds the hits as they are then; a failed export gives an empty file.
juce::File RhythmEditorPanel::makeDragFile()
{
    auto* rhythm = getRhythm();
    if (rhythm == nullptr)
        return {};

    const auto file = PatternMidiFiles::dragFileLocation (rhythm->name, "rhythm");
    return MidiExporter::exportRhythmAsMidi (*rhythm, file) ? file : juce::File();
}

bool RhythmEditorPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The same search as in filesDropped(), so the panel accepts just those drags from which it
    // can pick a file.
    return NoteMidiFileMenus::firstMidiFile (files) != juce::File();
}

void RhythmEditorPanel::filesDropped (const juce::StringArray& files, int, int)
{
    const auto file = NoteMidiFileMenus::firstMidiFile (files);
    // Of several files only the first MIDI file is imported. The result can be ignored, since
    // importMidiFile() reports a refused file itself.
    if (file != juce::File())
        importMidiFile (file);
}

} // namespace kalvo
