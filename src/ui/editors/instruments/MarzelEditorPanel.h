#pragma once

#include "ui/editors/instruments/InstrumentEditorPanel.h"
#include "ui/widgets/SectionBlock.h"

#include <array>
#include <memory>

namespace kalvo
{

namespace engine
{
class SamplerPlugin;
}

/** The editor of a node that hosts the built-in drum sampler: eight sound
    slots as pads, and for the selected one its name, key note, waveform,
    gain and pan, a "Load..." button and a hold-to-audition button; the
    node's gain and pan.

    The sampler owns the sounds; the panel keeps only the selected slot and
    the note it is auditioning. The sampler is looked up through the node (by
    id) at each use. A loaded file goes into the sample store first (the node
    keeps its hash); a refused file changes nothing and the status line says
    why. Message thread only. */
class MarzelEditorPanel : public InstrumentEditorPanel
{
public:
    class SamplePreview;

    static constexpr int numSlots = 8;
    static constexpr int wideWidth = 760;

    struct SoundRow
    {
        class Pad;

        SoundRow();
        ~SoundRow();

        std::unique_ptr<Pad> pad;
        juce::Slider gainKnob, panKnob;
        juce::TextButton loadButton { "Load..." };
    };

    explicit MarzelEditorPanel (CompositionNode* node);
    ~MarzelEditorPanel() override;

    void resized() override;
    void setNode (CompositionNode* node) override;
    int getPreferredHeight() const override;
    void showPresetMenu() override;
    void refreshControls() override;

    /** The bound node's sampler; null without one. */
    engine::SamplerPlugin* getSamplerPlugin() const;

    /** Shows slot index (clamped to 0..7), ending an audition first. */
    void selectSound (int index);
    /** Sends the note-off of the sound being auditioned, if any. */
    void stopAudition();
    /** The "Load Sample" dialog for a slot; the picked file goes to loadSample. */
    void showLoadDialog (int slot);
    /** Loads the file into the slot: the sample store keeps it, the sampler plays it; one undo step.
        Returns why nothing changed, or an empty text. */
    juce::String loadSample (int slot, const juce::File& file);

    /** "C3" for 60, "C1" for 36, "--" outside 0..127. */
    static juce::String noteText (int keyNote);

    int getSelectedSlot() const noexcept { return selectedSlot; }
    int getSoundingNote() const noexcept { return soundingNote; }
    SoundRow& getRow (int slot) noexcept { return rows[(size_t) slot]; }
    SoundRow::Pad& getPad (int slot) noexcept { return *rows[(size_t) slot].pad; }
    SamplePreview& getPreview() noexcept { return *preview; }
    juce::Label& getSelectedNameLabel() noexcept { return selectedNameLabel; }
    juce::Label& getSelectedInfoLabel() noexcept { return selectedInfoLabel; }
    juce::TextButton& getAuditionButton() noexcept { return auditionButton; }
    SectionBlock& getSoundsSection() noexcept { return soundsSection; }
    SectionBlock& getSelectedSection() noexcept { return selectedSection; }
    SectionBlock& getOutputSection() noexcept { return outputSection; }

private:
    void setupControls();
    void writeGains (int slot);
    void auditionStateChanged();
    bool slotHoldsSound (int slot) const;
    void layoutSelected (juce::Rectangle<int> section);
    void layoutOutput (juce::Rectangle<int> section);

    SectionBlock soundsSection { "Sounds" }, selectedSection { "Selected sound" }, outputSection { "Output" };
    std::array<SoundRow, numSlots> rows;
    std::unique_ptr<SamplePreview> preview;
    juce::Label selectedNameLabel, selectedInfoLabel;
    juce::Label gainCaption { {}, "Gain" }, panCaption { {}, "Pan" };
    juce::TextButton auditionButton { "Audition" };
    int selectedSlot = 0;
    int soundingNote = -1;
    int loadSlot = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarzelEditorPanel)
};

} // namespace kalvo
