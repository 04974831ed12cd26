#pragma once

#include "ui/editors/NodeEditorPanel.h"
#include "ui/editors/notes/LearningSources.h"
#include "ui/widgets/StateSelector.h"

#include <array>
#include <memory>
#include <vector>

namespace kalvo
{

class Generator;

/** The editor of a Generator node: the rules of its active state and six of
    its parameters over three pages ("Pitch & rhythm", "Phrases & harmony",
    "Expression"), a Randomize button in the header, and on the third page
    learning a style from a pattern or rhythm and capturing variations into one.

    Every control writes the whole rule set into the active state under the
    graph lock (applyToNode) and reports a live change; a state switch, a learn
    and a capture are one step each. Reading the node (updateFromNode) reports
    nothing. The panel finds its node through its id each time. Message thread. */
class GeneratorEditorPanel : public NodeEditorPanel
{
public:
    static constexpr int twoColumnWidth = 960;
    static constexpr int variationCount = 4;

    explicit GeneratorEditorPanel (CompositionNode* node);
    ~GeneratorEditorPanel() override;

    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The bound generator, looked up by id; null once it is gone. */
    Generator* getGenerator() const;

    /** Node to controls, without notifications. */
    void updateFromNode();
    /** Controls to the node's active state, under the graph lock; a live change. */
    void applyToNode();
    void randomizeParameters();

    void setPage (int newPage);
    int getPage() const noexcept { return page; }

    /** A field's control by its label text ("Scale", "Root", "Octave Range", ...); null for none. */
    juce::Component* findControl (const juce::String& label) const;
    juce::Slider* findSlider (const juce::String& label) const;
    juce::ComboBox* findCombo (const juce::String& label) const;
    juce::ToggleButton& getChordProgressionToggle() noexcept { return chordToggle; }
    juce::ToggleButton& getFollowConductorToggle() noexcept { return conductorToggle; }
    int getNumDegreeSliders() const noexcept { return (int) degreeSliders.size(); }
    juce::Slider& getDegreeSlider (int index) noexcept { return *degreeSliders[(size_t) index]; }
    juce::TextButton& getRandomizeButton() noexcept { return randomizeButton; }
    juce::TextButton& getPageButton (int index) noexcept { return pageButtons[(size_t) index]; }
    juce::Label& getHintLabel() noexcept { return hintLabel; }
    StateSelector& getStateSelector() noexcept { return stateSelector; }

    /** Learning sources (patterns and rhythms with notes in their active state)
        or variation targets (patterns and rhythms below 16 states), in project order. */
    using Candidate = LearningSources::Source;
    std::vector<Candidate> findLearningSources() const;
    std::vector<Candidate> findVariationTargets() const;
    /** A candidate gone meanwhile does nothing. */
    void learnFrom (const juce::Uuid& sourceId);
    void generateVariationsInto (const juce::Uuid& targetId);

    /** The rhythm styles the generator plays, in its table's order. */
    static const juce::StringArray& rhythmStyleNames();

    struct Field;
    struct Layout;

private:
    void buildFields();
    /** Sliders for count degrees: those that stay keep their weights. Surplus sliders are
        deleted only after the handler that asked returned: it may be one of their own value
        changes. */
    void rebuildDegreeSliders (int count);
    void showCandidateMenu (const std::vector<Candidate>& candidates, const juce::String& emptyText,
                            juce::Component& target, bool learn);
    int rhythmSource() const;
    Field* find (const juce::String& label) const;

    StateSelector stateSelector;
    juce::TextButton randomizeButton { "Randomize" };
    std::vector<std::unique_ptr<Field>> fields;
    juce::ToggleButton chordToggle { "Chord progression" }, conductorToggle { "Follow Conductor" };
    juce::Label degreeLabel;
    std::vector<std::unique_ptr<juce::Slider>> degreeSliders;
    std::vector<std::unique_ptr<juce::Slider>> retiredDegreeSliders; // off the panel, deleted at the next message
    int page = 0;
    std::array<juce::TextButton, 3> pageButtons;
    struct SectionHeading
    {
        juce::String text;
        juce::Rectangle<int> bounds;
    };
    std::vector<SectionHeading> sectionHeadings;
    juce::Rectangle<int> degreeArea;
    juce::TextButton learnStyleButton { "Learn Style" }, generateVariationsButton { "Generate Variations" };
    juce::Label hintLabel;
    bool updating = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneratorEditorPanel)
};

} // namespace kalvo
