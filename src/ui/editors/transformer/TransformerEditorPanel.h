#pragma once

#include "ui/editors/NodeEditorPanel.h"
#include "ui/editors/notes/LearningSources.h"
#include "ui/editors/transformer/EuclideanStrip.h"
#include "ui/editors/transformer/TransformerControls.h"

#include <memory>
#include <vector>

namespace kalvo
{

class Transformer;

/** The editor of every transformer kind: an "Enabled" toggle, then the kind's
    knobs four to a row, its combo rows, and for the learning kinds their
    model buttons and status line (the Euclidean rhythm adds its step strip).
    What each kind shows and writes comes from TransformerControls.

    Every control writes through the node, found by the panel's id for each
    edit, and reports it: a knob as a live change, a combo or button as one
    step. Building the controls writes and reports nothing. Message thread. */
class TransformerEditorPanel : public NodeEditorPanel
{
public:
    static constexpr int toggleWidth = 100, captionWidth = 52, knobWidth = 60, knobRowHeight = 74;
    static constexpr int rowHeight = 24, gap = 4, knobsPerRow = 4;

    explicit TransformerEditorPanel (CompositionNode* node);
    ~TransformerEditorPanel() override;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;
    void periodicRefresh() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The bound transformer, looked up by id; null once it is gone or of another kind. */
    Transformer* getTransformer() const;

    juce::ToggleButton& getEnableToggle() noexcept { return enableToggle; }
    int getNumKnobs() const noexcept { return (int) knobs.size(); }
    int getNumCombos() const noexcept { return (int) combos.size(); }
    ParamKnob* findKnob (const juce::String& caption) const;
    juce::ComboBox* findCombo (const juce::String& caption) const;
    EuclideanStrip* getEuclideanStrip() const noexcept { return euclideanStrip.get(); }
    juce::TextButton* getLoadButton() const noexcept { return loadButton.get(); }
    juce::TextButton* getClearButton() const noexcept { return clearButton.get(); }
    juce::Label* getModelStatusLabel() const noexcept { return modelStatusLabel.get(); }
    const std::vector<int>& getSeparatorYs() const noexcept { return separatorYs; }

    /** The Style Learner's sources: patterns and rhythms of the project with notes
        in their active state, in project order ("Pattern: " or "Rhythm: " + name). */
    std::vector<LearningSources::Source> findLearningSources() const;
    /** Teaches the learner the source's notes; a source gone meanwhile does nothing. */
    void learnFromSource (const juce::Uuid& sourceId);
    void clearModel();

private:
    void rebuildControls();
    void clearControls();
    void showSourceMenu();
    void refreshModelStatus();
    void knobChanged (size_t index);
    void comboChanged (size_t index);

    juce::ToggleButton enableToggle { "Enabled" };
    TransformerControls controls;
    std::vector<std::unique_ptr<ParamKnob>> knobs;
    std::vector<std::unique_ptr<juce::Label>> captions;
    std::vector<std::unique_ptr<juce::ComboBox>> combos;
    std::vector<int> separatorYs;
    std::unique_ptr<EuclideanStrip> euclideanStrip;
    std::unique_ptr<juce::TextButton> loadButton, clearButton;
    std::unique_ptr<juce::Label> modelStatusLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransformerEditorPanel)
};

} // namespace kalvo
