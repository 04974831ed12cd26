#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Passes each event and adds echoes of it, each quieter by the feedback and
    shifted by the pitch offset. Note-offs are echoed with the spacing, count
    and offset their note-on had, so every echo keeps the note's length. */
class NoteDelay : public Transformer
{
    KALVO_CLASS_TAG (NoteDelay, Transformer)
public:
    NoteDelay();

    // Message thread; each clamps to its range.
    void setDelay (double beats); // 0.015625..8
    void setRepeats (int count); // 1..16
    void setFeedback (float factor); // 0..1
    void setPitchOffset (int semitones); // -24..24

    /** The stored "delay" (without modulation). */
    double getDelay() const;
    float getFeedback() const;
    int getRepeats() const noexcept { return repeats; }
    int getPitchOffset() const noexcept { return pitchOffset; }

    void reset() override;
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    ParameterHandle delayParameter, feedbackParameter;

    struct EchoShape
    {
        double delayBeats;
        int repeats;
        int pitchOffset;
    };

    void scheduleEchoes (const NoteEvent& event, const EchoShape& shape, float feedbackFactor);

    double delay = 0.25;
    int repeats = 3;
    float feedback = 0.6f;
    int pitchOffset = 0;
    SoundingNoteMap<EchoShape> echoesOfNote;
};

} // namespace kalvo
