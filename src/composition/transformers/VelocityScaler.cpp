/*
 * Reshapes the velocity of note-on events from three parameters, each with its own setter, getter
 * and saved property. transform reads the effective values, while the status text and the saved
 * state use the stored ones, so modulation is neither displayed nor saved. The setters clamp and
 * loading goes through them, so a saved value outside the range is pulled back in.
 */
#include "composition/transformers/VelocityScaler.h"

#include <cmath>

namespace kalvo
{

namespace
{
constexpr float minCurve = 0.1f, maxCurve = 4.0f, maxScale = 2.0f;
}

VelocityScaler::VelocityScaler() : Transformer ("Velocity Scaler")
{
    scaleParameter = addParameter ("scale", "Scale", 0.0f, maxScale, 1.0f);
    offsetParameter = addParameter ("offset", "Offset", -1.0f, 1.0f, 0.0f);
    curveParameter = addParameter ("curve", "Curve", minCurve, maxCurve, 1.0f);
}

void VelocityScaler::setScale (float factor)
{
    const ScopedGraphLock lock (*this);
    storeValue (scaleParameter, scale, juce::jlimit (0.0f, maxScale, factor));
}

void VelocityScaler::setOffset (float amount)
{
    const ScopedGraphLock lock (*this);
    storeValue (offsetParameter, offset, juce::jlimit (-1.0f, 1.0f, amount));
}

void VelocityScaler::setCurve (float exponent)
{
    const ScopedGraphLock lock (*this);
    storeValue (curveParameter, curve, juce::jlimit (minCurve, maxCurve, exponent));
}

float VelocityScaler::getScale() const { return storedValue (scaleParameter, scale); }
float VelocityScaler::getOffset() const { return storedValue (offsetParameter, offset); }
float VelocityScaler::getCurve() const { return storedValue (curveParameter, curve); }

bool VelocityScaler::transform (NoteEvent& event)
{
    // Note-offs pass on with their velocity untouched.
    if (! event.isNoteOn)
        return true;

    const float c = effectiveValue (curveParameter, curve);
    float v = event.note.velocity;
    // The power is skipped for a curve of about 1, where it would change next to nothing, and for
    // velocity 0.
    if (std::abs (c - 1.0f) > 0.0001f && v > 0.0f)
        v = std::pow (v, c);

    // With velocity 0.5, curve 2, scale 1.5 and offset 0.1, the power gives 0.25 and the result is
    // 0.25 x 1.5 + 0.1 = 0.475. The offset is added last, so a velocity of 0 can still end above
    // 0.
    event.note.velocity = juce::jlimit (
        0.0f, 1.0f, v * effectiveValue (scaleParameter, scale) + effectiveValue (offsetParameter, offset));
    return true;
}

juce::String VelocityScaler::getStatusText() const
{
    auto text = juce::String (juce::CharPointer_UTF8 ("\xc3\x97 ")) + juce::String (getScale(), 2);
    if (std::abs (getCurve() - 1.0f) > 0.001f)
        text << "  c" << juce::String (getCurve(), 1);
    return text;
}

juce::ValueTree VelocityScaler::saveState() const
{
    const ScopedGraphLock lock (*this);
    auto tree = Transformer::saveState();
    tree.setProperty ("scale", (double) getScale(), nullptr);
    tree.setProperty ("offset", (double) getOffset(), nullptr);
    tree.setProperty ("curve", (double) getCurve(), nullptr);
    return tree;
}

void VelocityScaler::loadState (const juce::ValueTree& state)
{
    const ScopedGraphLock lock (*this);
    Transformer::loadState (state);
    // A property missing from the state gives the neutral value: scale 1, offset 0, curve 1.
    setScale ((float) (double) state.getProperty ("scale", 1.0));
    setOffset ((float) (double) state.getProperty ("offset", 0.0));
    setCurve ((float) (double) state.getProperty ("curve", 1.0));
}

} // namespace kalvo
