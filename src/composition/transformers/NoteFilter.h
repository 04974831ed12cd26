/*
 * Declares a stateless note filter: its decision depends on the current event and four bounds
 * alone, so it needs no reset of its own.
 */
#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Passes note-ons inside a pitch and velocity window; note-offs always pass. */
class NoteFilter : public Transformer
{
    KALVO_CLASS_TAG (NoteFilter, Transformer)
public:
    NoteFilter();

    /** Message thread. */
    void setPitchRange (int lowest, int highest);
    void setVelocityRange (float lowest, float highest);

    int getMinPitch() const noexcept { return minPitch; }
    int getMaxPitch() const noexcept { return maxPitch; }
    float getMinVelocity() const noexcept { return minVelocity; }
    float getMaxVelocity() const noexcept { return maxVelocity; }

    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    // Returns true for an event that may pass and leaves the event itself unchanged.
    bool transform (NoteEvent& event) override;

private:
    // Inclusive bounds; these defaults let through pitches 0 to 127 at velocities 0 to 1.
    int minPitch = 0, maxPitch = 127;
    float minVelocity = 0.0f, maxVelocity = 1.0f;
};

} // namespace kalvo
