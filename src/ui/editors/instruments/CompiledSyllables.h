#pragma once

#include "audio/lirune/Syllable.h"
#include "ui/editors/instruments/LiruneEditorPanel.h"

#include <memory>

namespace kalvo
{

/** The syllables the formant voice compiled from the lyric, as a row of chips
    (phoneme symbols, "'" for an accent, " ~" for a held word, "-" for a
    rest) that ends in "+N" where they no longer fit. Message thread. */
class LiruneEditorPanel::CompiledSyllables : public juce::Component, public juce::SettableTooltipClient
{
public:
    CompiledSyllables() = default;

    /** Shows the list; the one already shown does nothing. */
    void setSyllables (std::shared_ptr<const SyllableList> list);

    /** A syllable's chip text. */
    static juce::String chipText (const Syllable& syllable);

    const juce::StringArray& getChipTexts() const noexcept { return chipTexts; }
    /** How many chips the last paint drew in full. */
    int getNumChipsDrawn() const noexcept { return chipsDrawn; }

    void paint (juce::Graphics&) override;

private:
    std::shared_ptr<const SyllableList> syllables;
    juce::StringArray chipTexts;
    int chipsDrawn = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompiledSyllables)
};

} // namespace kalvo
