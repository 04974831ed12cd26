#pragma once

#include "ui/editors/NodeEditorPanel.h"
#include "ui/editors/notes/VelocityLaneComponent.h"
#include "ui/editors/pattern/LaneControlStrip.h"
#include "ui/editors/pattern/PatternVelocityDataSource.h"
#include "ui/editors/pattern/PianoRollGrid.h"
#include "ui/widgets/FileDragButton.h"
#include "ui/widgets/StateSelector.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace kalvo
{

class Pattern;

/** The editor of a Pattern node: the state selector, a toolbar that wraps onto
    more rows when narrow, the piano roll, the velocity lane under it and the
    mutation row. Every control writes into the node at once (notes and shared
    settings under the graph lock) and reports the edit: a finished one as one
    undo step, a slider drag as a live change. Opening or rebinding the panel
    reads the node without reporting anything.

    The panel, its grid and its lane find the node through the panel's id each
    time. Message thread. */
class PatternEditorPanel : public NodeEditorPanel, public juce::FileDragAndDropTarget
{
public:
    static constexpr int toolbarRowHeight = 28, toolbarRowPitch = 36, toolbarGap = 8;
    static constexpr int preferredGridHeight = 184, minimumGridHeight = 144;
    static constexpr int velocityLaneHeight = 64, mutationRowHeight = 46;
    static constexpr int numDrifts = 6;
    static constexpr int laneStripRowPitch = 32, laneStripHeight = 28;

    explicit PatternEditorPanel (CompositionNode* node);
    ~PatternEditorPanel() override;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;
    int getContentHeight() const override;
    void resized() override;

    /** Reads every control from the node without notifying anyone. */
    void refreshControls();
    /** The bound pattern, looked up by id; null once it is gone. */
    Pattern* getPattern() const;

    PianoRollGrid& getGrid() noexcept { return grid; }
    VelocityLaneComponent& getVelocityLane() noexcept { return velocityLane; }
    StateSelector& getStateSelector() noexcept { return stateSelector; }
    juce::Slider& getLengthSlider() noexcept { return lengthSlider; }
    juce::TextButton& getRoutingButton() noexcept { return routingButton; }
    juce::TextButton& getRecordButton() noexcept { return recordButton; }
    juce::TextButton& getFitButton() noexcept { return fitButton; }
    juce::ToggleButton& getMutateToggle() noexcept { return mutateToggle; }
    juce::Slider& getDriftSlider (int index) noexcept { return driftSliders[(size_t) index]; }
    juce::TextButton& getResetMutationsButton() noexcept { return resetMutationsButton; }

    /** Rows the toolbar takes at that content width. */
    static int toolbarRows (int contentWidth);
    /** Columns of lane strips at that content width: 4, 2 or 1. */
    static int laneStripColumns (int contentWidth);
    LaneControlStrip& getLaneStrip (int lane) noexcept { return *laneStrips[(size_t) lane]; }

    /** The Transform menu's items. */
    enum TransformItem
    {
        transposeUp = 1,
        transposeDown,
        reverseNotes,
        stretchNotes,
        resetLoopRange,
        quantizeOff = 10,
        quantizeQuarter,
        quantizeEighth,
        quantizeSixteenth
    };

    juce::PopupMenu createTransformMenu() const;
    /** Runs a Transform menu choice; 0 (dismissed) does nothing. */
    void runTransformItem (int item);
    void randomizePattern();
    void clearPattern();

    //==============================================================================
    // MIDI files and factory clips
    void showMidiMenu();
    void showMidiImportDialog();
    /** Replaces the active state's notes with the file's; a file that cannot be read or
        has no notes changes nothing and shows why. True when it was imported. */
    bool importMidiFile (const juce::File& file);
    void showSaveMidiDialog();
    /** Writes the chosen file (".mid" enforced) from the loop range; false when it failed. */
    bool saveMidiFile (const juce::File& chosen);
    /** The drag-out file of the MIDI button, or an empty file. */
    juce::File makeDragFile();
    void showMidiLibraryMenu();
    /** Loads the factory clip that the last library menu showed under that result (1 for
        its first clip), found again by name in the catalogue as it is now; 0 does nothing. */
    void runLibraryItem (int result);
    /** The factory clips by category; remembers which clip each item shows. */
    juce::PopupMenu createMidiLibraryMenu();

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    FileDragButton& getMidiButton() noexcept { return midiButton; }
    juce::TextButton& getLibraryButton() noexcept { return libraryButton; }
    juce::TextButton& getTransformButton() noexcept { return transformButton; }
    juce::TextButton& getRandomizeButton() noexcept { return randomizeButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }

private:
    void toggleRouting();
    void applyMutationSettings();
    void resetMutations();
    void lengthChanged();
    int heightWithGrid (int gridHeight) const;
    void showTransformMenu();
    void afterNotesReplaced();
    enum class AfterOperation
    {
        keepSelection,
        clearSelection,
        centreOnNotes,
        fitToNotes
    };
    /** Runs a whole-pattern edit; reports it as one step when it changed the state. */
    void runOperation (const std::function<void (Pattern&)>& operation, AfterOperation after);

    StateSelector stateSelector;
    PianoRollGrid grid;
    VelocityLaneComponent velocityLane;
    std::unique_ptr<PatternVelocityDataSource> velocitySource;
    juce::Label lengthLabel;
    juce::Slider lengthSlider;
    juce::TextButton routingButton { "Merged" }, transformButton { "Transform" }, recordButton { "Record" };
    juce::TextButton randomizeButton { "Randomize" }, clearButton { "Clear" }, fitButton { "Fit" };
    FileDragButton midiButton { "MIDI" };
    juce::TextButton libraryButton { "Library" };
    /** What the library menu's items show, by result less 1: a content folder chosen
        while the menu is open rebuilds the catalogue in another order. */
    std::vector<std::pair<juce::String, juce::String>> libraryMenuClips; // category, name
    juce::ToggleButton mutateToggle { "Mutate" };
    std::array<juce::Slider, numDrifts> driftSliders;
    std::array<juce::Label, numDrifts> driftCaptions;
    juce::TextButton resetMutationsButton { "Reset" };
    std::array<std::unique_ptr<LaneControlStrip>, 4> laneStrips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternEditorPanel)
};

} // namespace kalvo
