#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Turns every note into a chord of one of eleven types, optionally inverted.
    The tones leave second tone first and the played note last. */
class ChordGenerator : public Transformer
{
    KALVO_CLASS_TAG (ChordGenerator, Transformer)
public:
    ChordGenerator();

    /** The chord names in index order, for the editor's menu. */
    static const juce::StringArray& getChordTypeNames();

    /** Message thread. An index outside the table passes notes alone. */
    void setChordType (int index);
    /** Message thread. The number of lowest tones raised by an octave. */
    void setInversion (int count);

    int getChordType() const noexcept { return chordType; }
    int getInversion() const noexcept { return inversion; }

    /** Intervals of the current chord type, before inversion. */
    std::vector<int> getChordIntervals() const;

    bool remapsPitch() const override { return true; }
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    int chordType = 0;
    int inversion = 0;
};

} // namespace kalvo
