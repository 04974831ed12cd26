#pragma once

#include "core/song/structure/StructureTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvo
{

class KalvoProject;

/** The window in which the user picks a song template, sees its sections, sets the
    length, seed and key and generates the song from the project's nodes. After a
    generation it turns the scene arrangement into the song; on success it tells its
    owner and closes, otherwise it shows what went wrong and stays open.
    Message thread only. */
class SongStructureDialog : public juce::Component
{
public:
    /** Draws a template's sections as blocks as wide as their bars, coloured by role. */
    class TemplatePreview : public juce::Component
    {
    public:
        void setTemplate (const SongStructureTemplate* shown);
        const SongStructureTemplate* getTemplate() const noexcept { return shown; }
        void paint (juce::Graphics&) override;

        /** The theme's cycle colour index of a role in the preview; -1 for the dim colour. */
        static int colourIndexOfRole (int role);

    private:
        const SongStructureTemplate* shown = nullptr;
    };

    static constexpr int defaultWidth = 460, defaultHeight = 512;

    /** project may be null; onComplete (may be empty) runs after a generation whose
        song conversion succeeded. */
    SongStructureDialog (KalvoProject* project, std::function<void()> onComplete);

    /** Opens the dialog in a window of its own, adopted by the first DialogOwner from
        caller up. onGenerated runs after every generation that changed the project
        (the opener's undo step). */
    static SongStructureDialog* show (KalvoProject* project, juce::Component* caller, std::function<void()> onComplete,
                                      std::function<void()> onGenerated = {});

    /** The Generate button's action. */
    void generate();

    /** The seed field's text as an unsigned 64-bit value: empty is 0, a value past
        the largest one clamps to it. */
    static std::uint64_t parseSeed (const juce::String& digits);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onGenerated;

    // The controls, for the window's tests.
    juce::ComboBox& getTemplateBox() noexcept { return templateBox; }
    juce::ComboBox& getScaleBox() noexcept { return scaleBox; }
    juce::ComboBox& getRootBox() noexcept { return rootBox; }
    juce::Slider& getVariationSlider() noexcept { return variationSlider; }
    juce::Slider& getDurationSlider() noexcept { return durationSlider; }
    juce::TextEditor& getSeedEditor() noexcept { return seedEditor; }
    juce::TextEditor& getResultBox() noexcept { return resultBox; }
    juce::ToggleButton& getAutoCreateToggle() noexcept { return autoCreateToggle; }
    juce::TextButton& getGenerateButton() noexcept { return generateButton; }
    juce::TextButton& getRandomButton() noexcept { return randomButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    TemplatePreview& getPreview() noexcept { return preview; }
    /** The options the controls hold now. */
    StructureOptions readOptions() const;

private:
    void templateChanged();
    void closeWith (int result);

    KalvoProject* project;
    std::function<void()> onComplete;
    std::vector<SongStructureTemplate> templates;
    int selectedTemplate = 0;

    juce::Label title, templateLabel, variationLabel, durationLabel, seedLabel, scaleLabel, rootLabel;
    juce::ComboBox templateBox, scaleBox, rootBox;
    juce::Slider variationSlider, durationSlider;
    juce::TextEditor seedEditor, resultBox;
    juce::TextButton randomButton { "Random" }, generateButton { "Generate" }, cancelButton { "Cancel" };
    juce::ToggleButton autoCreateToggle { "Auto-create missing elements (bass/pad)" };
    TemplatePreview preview;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongStructureDialog)
};

} // namespace kalvo
