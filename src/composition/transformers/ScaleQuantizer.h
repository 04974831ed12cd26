#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Moves every note onto the nearest tone of a named scale over a root; the
    project's master key writes the scale and the root. */
class ScaleQuantizer : public Transformer
{
    KALVO_CLASS_TAG (ScaleQuantizer, Transformer)
public:
    ScaleQuantizer();

    /** "C" to "B" in pitch-class order, for the editor's menu. */
    static const juce::StringArray& getRootNoteNames();

    /** Message thread. A name the scale table does not know quantizes to "Major". */
    void setScaleName (const juce::String& name);
    /** Message thread. Pitch class of the root, 0 = C. */
    void setRootNote (int pitchClass);

    juce::String getScaleName() const;
    int getRootNote() const noexcept { return rootNote; }

    /** The quantized pitch, always inside 0..127. */
    int quantize (int pitch) const;

    bool remapsPitch() const override { return true; }
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    juce::String scaleName { "Major" };
    int rootNote = 0;
};

} // namespace kalvo
