#pragma once

#include "composition/transformers/Transformer.h"

namespace kalvo
{

/** Reshapes note-on velocities: raised to the curve, then scaled and offset. */
class VelocityScaler : public Transformer
{
    KALVO_CLASS_TAG (VelocityScaler, Transformer)
public:
    VelocityScaler();

    // Message thread; each clamps to its parameter's range.
    void setScale (float factor); // 0..2
    void setOffset (float amount); // -1..1
    void setCurve (float exponent); // 0.1..4

    /** Stored values (without modulation). */
    float getScale() const;
    float getOffset() const;
    float getCurve() const;

    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    ParameterHandle scaleParameter, offsetParameter, curveParameter;

    float scale = 1.0f;
    float offset = 0.0f;
    float curve = 1.0f;
};

} // namespace kalvo
