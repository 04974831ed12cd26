#pragma once

#include "ui/editors/NodeEditorPanel.h"
#include "ui/editors/notes/VelocityLaneComponent.h"
#include "ui/editors/rhythm/DrumGrid.h"
#include "ui/editors/rhythm/RhythmVelocityDataSource.h"
#include "ui/widgets/FileDragButton.h"
#include "ui/widgets/StateSelector.h"

#include <memory>
#include <random>

namespace kalvo
{

class Rhythm;

/** The editor of a Rhythm node: the state selector, a toolbar that wraps onto
    more rows when narrow, the drum grid and the velocity lane under it; MIDI
    files dropped on it replace the active state's hits. Every control writes into
    the node at once (under the graph lock, or through the node's locked
    operations) and reports the edit: a finished one as one undo step, a slider
    drag or a loop drag as a live change. Opening or rebinding the panel reads the
    node without reporting anything.

    The panel, its grid and its lane find the node through the panel's id each
    time. Message thread. */
class RhythmEditorPanel : public NodeEditorPanel, public juce::FileDragAndDropTarget
{
public:
    using DrumGrid = kalvo::DrumGrid;
    using RhythmVelocityDataSource = kalvo::RhythmVelocityDataSource;

    static constexpr int toolbarRowHeight = 28, toolbarRowPitch = 36, toolbarGap = 8;
    static constexpr int velocityLaneHeight = 64;
    static constexpr int basePreferred = 406, baseContent = 390;
    static constexpr double minLength = 1.0, maxLength = 32.0;

    explicit RhythmEditorPanel (CompositionNode* node);
    ~RhythmEditorPanel() override;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;
    int getContentHeight() const override;
    void resized() override;

    /** Reads the controls from the node without notifying anyone. */
    void refreshControls();
    void updateGridButtonText();
    /** The bound rhythm, looked up by id; null once it is gone. */
    Rhythm* getRhythm() const;

    /** Rows the toolbar takes at that content width. */
    static int toolbarRows (int contentWidth);

    /** A factory pattern picked, thinned, filled and varied at random. */
    void randomizePattern();
    /** randomizePattern with a given generator. */
    void randomizePattern (std::mt19937& random);
    void clearPattern();
    void resetLoop();
    void cycleGridStep();

    //==============================================================================
    // Library and MIDI files
    juce::PopupMenu createDrumLibraryMenu() const;
    void showDrumLibraryMenu();
    /** Loads the factory pattern of a library result (its list index + 1); 0 does nothing. */
    void runLibraryItem (int result);
    void showMidiMenu();
    void showMidiImportDialog();
    /** Replaces the active state's hits with the file's notes; an unreadable file or one
        without notes changes nothing and shows why. True when it was imported. */
    bool importMidiFile (const juce::File& file);
    void showSaveMidiDialog();
    /** Writes the chosen file with the ".mid" extension; false when it failed. */
    bool saveMidiFile (const juce::File& chosen);
    /** The drag-out file of the MIDI button, or an empty file. */
    juce::File makeDragFile();

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    DrumGrid& getGrid() noexcept { return grid; }
    VelocityLaneComponent& getVelocityLane() noexcept { return velocityLane; }
    StateSelector& getStateSelector() noexcept { return stateSelector; }
    juce::Slider& getLengthSlider() noexcept { return lengthSlider; }
    juce::TextButton& getRoutingButton() noexcept { return routingButton; }
    juce::TextButton& getGridButton() noexcept { return gridButton; }
    juce::TextButton& getResetLoopButton() noexcept { return resetLoopButton; }
    juce::TextButton& getLibraryButton() noexcept { return libraryButton; }
    FileDragButton& getMidiButton() noexcept { return midiButton; }
    juce::TextButton& getRecordButton() noexcept { return recordButton; }
    juce::TextButton& getRandomizeButton() noexcept { return randomizeButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }

private:
    void toggleRouting();
    void lengthChanged();
    /** After the active state's hits were replaced: the grid and controls read anew, one step. */
    void afterHitsReplaced();
    void report (bool commit);

    StateSelector stateSelector;
    VelocityLaneComponent velocityLane;
    std::unique_ptr<RhythmVelocityDataSource> velocitySource;
    juce::Label lengthLabel;
    juce::Slider lengthSlider;
    juce::TextButton gridButton { "Grid 1/4" }, clearButton { "Clear" }, randomizeButton { "Randomize" };
    juce::TextButton libraryButton { "Library" }, routingButton { "Merged" }, recordButton { "Record" };
    juce::TextButton resetLoopButton { "Reset Loop" };
    FileDragButton midiButton { "MIDI" };
    DrumGrid grid;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RhythmEditorPanel)
};

} // namespace kalvo
