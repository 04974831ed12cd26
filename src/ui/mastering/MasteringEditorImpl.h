/*
 * Gathers the child components of the mastering editor in one private object, together with the
 * view state that decides which of them show. Layout turns that state into bounds and visibility,
 * and paint then draws from what layout left behind, so a change of view reaches the screen
 * through a new layout followed by a repaint. The object refers to its editor and controller
 * without owning them, so both must outlive it.
 */
#pragma once

#include "ui/mastering/ControlDeck.h"
#include "ui/mastering/EditorTab.h"
#include "ui/mastering/EditorView.h"
#include "ui/mastering/GestureTracker.h"
#include "ui/mastering/MasteringEditor.h"
#include "ui/mastering/MasteringCharacterVisual.h"
#include "ui/mastering/MasteringDynamicsVisual.h"
#include "ui/mastering/MasteringEQVisual.h"
#include "ui/mastering/MasteringImagerVisual.h"
#include "ui/mastering/MasteringMaximizerVisual.h"
#include "ui/mastering/MeterStrip.h"
#include "ui/mastering/ModuleDecks.h"
#include "ui/mastering/ModuleTile.h"
#include "ui/mastering/WorkflowDecks.h"

#include <array>

namespace kalvo::mastering
{

/** The editor's children, view state and frame: the facade over the module
    decks, the workflow decks and the gesture bookkeeping. Message thread. */
class MasteringEditor::Impl
{
public:
    Impl (MasteringEditor&, MasteringController&);
    ~Impl();

    /** The frame: analysis, inspection, host change, rebuild, header, deck, tiles, visual. */
    void update();
    // Sets visibility as well as bounds, so it has to run again after the view state changes, not
    // just after a resize.
    void layout();
    void paint (juce::Graphics&);
    /** A visual's edited copy of the state: its module's fields go to the chain. */
    void editVisual (const MasteringState& edited, bool final);
    void reorder (int step);
    void inspectProposal();
    void endAutomationGestures();
    void updateAnalysis();
    juce::Component& visualOf (int module);
    juce::Component& currentVisual();
    std::array<juce::Component*, 5> visuals() noexcept
    {
        // Points at members of this object, so the pointers are valid for as long as it lives;
        // layout() walks the array to show one visual and hide the others.
        return { &eqVisual, &dynamicsVisual, &imagerVisual, &characterVisual, &maximizerVisual };
    }
    const MasteringState& displayedState() const;

    MasteringEditor& editor;
    MasteringController& controller;
    EditorView view;
    ModuleDecks moduleDecks;
    WorkflowDecks workflow;
    GestureTracker gestures;

    EditorTab bypassButton { "Mastering On" }, openButton { "Deep Mastering" }, cancelButton { "Cancel" };
    juce::Label statusLabel, realtimeLabel;
    MeterStrip meterStrip;
    juce::Viewport deckViewport;
    juce::ComboBox qualityBox;
    juce::Slider trimSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label trimLabel;
    EditorTab deepButton { "Deep Mastering" }, applyButton { "Apply proposal" }, returnButton { "Return to current" };
    EditorTab moduleOnButton { "Module On" }, lockButton { "Lock" }, earlierButton { "<" }, laterButton { ">" };
    juce::Label summaryLabel;
    MasteringEQVisual eqVisual;
    MasteringDynamicsVisual dynamicsVisual;
    MasteringImagerVisual imagerVisual;
    MasteringCharacterVisual characterVisual { 0 };
    MasteringMaximizerVisual maximizerVisual;
    juce::Label qualityLabel, titleLabel;
    std::array<ModuleTile, numModules> tiles;
    // Layout dereferences these pointers without a null check, so all four must exist before
    // layout() first runs.
    std::array<std::unique_ptr<EditorTab>, 4> tabs;
    ControlDeck deck;

    std::function<void (juce::Slider&, const juce::String&)> sliderHook;
    std::uint64_t lastHostGeneration = 0;
    // Bounds of the tab row from the last layout(), empty while the editor is closed; paint()
    // draws its hairline from them.
    juce::Rectangle<int> tabRowLine;

private:
    void wireActions();
    void edit (std::function<void (MasteringState&)>, bool complete);
    void rebuildDeck();
    void updateHeader();
    void updateChainRow();
    void feedVisual();
    void feed (int module, const MasteringState&, const MeterSnapshot&, const MasteringVisualSnapshot&);
    bool sendGesture (const juce::String& id, int phase, float value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Impl)
};

} // namespace kalvo::mastering
