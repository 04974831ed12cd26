#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace kalvo
{

/** An attack-decay-sustain-release shape with four draggable handles. Owners set
    the limits, the colour and useFullWidth directly; edits are reported through
    onChange with "attack", "decay", "sustain" or "release". Message thread.
    Needs a working area more than 12 pixels high. */
class AdsrShapeEditor : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum Handle : int
    {
        none = 0,
        attackHandle = 1,
        decayHandle = 2,
        sustainHandle = 3,
        releaseHandle = 4
    };

    struct Geometry
    {
        float x0 = 0, top = 0, bottom = 0, sustainY = 0, attackX = 0, decayX = 0, sustainEndX = 0, releaseX = 0,
              segment = 0, right = 0;
        juce::Point<float> handle (int index) const noexcept;
    };

    static constexpr int maxShapeWidth = 280;

    AdsrShapeEditor();

    /** Clamps times to their limits and the sustain to 0..1; no notification. */
    void setEnvelope (float attack, float decay, float sustain, float release);
    void setColour (juce::Colour);

    Geometry computeHandlePoints() const noexcept;
    /** The first handle within 9 pixels of the point, else none. */
    int hitTestHandle (juce::Point<float>) const noexcept;

    float getAttack() const noexcept { return attack; }
    float getDecay() const noexcept { return decay; }
    float getSustain() const noexcept { return sustain; }
    float getRelease() const noexcept { return release; }
    int getDraggedHandle() const noexcept { return draggedHandle; }

    std::function<void (const juce::String&, float)> onChange;
    float attackMinimum = 0.001f, attackMaximum = 5.0f;
    float decayMinimum = 0.001f, decayMaximum = 5.0f;
    float releaseMinimum = 0.001f, releaseMaximum = 5.0f;
    bool useFullWidth = false;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::Rectangle<float> workingArea() const noexcept;

    float attack = 0.05f, decay = 0.2f, sustain = 0.7f, release = 0.3f;
    juce::Colour colour;
    int hoveredHandle = none, draggedHandle = none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdsrShapeEditor)
};

/** Writes an edit the editor reported into the source's field of that name; other names are ignored. */
template <typename EnvelopeFields>
void writeAdsrStage (EnvelopeFields& source, const juce::String& stage, float value)
{
    if (stage == "attack")
        source.attack = value;
    else if (stage == "decay")
        source.decay = value;
    else if (stage == "sustain")
        source.sustain = value;
    else if (stage == "release")
        source.release = value;
}

} // namespace kalvo
