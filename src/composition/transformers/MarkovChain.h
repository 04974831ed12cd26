#pragma once

#include "composition/transformers/Transformer.h"

#include <map>

namespace kalvo
{

/** Learns which pitch follows each short run of pitches and, by mode, replaces
    the pitch of each note-on by one drawn from what it has learned. Timing,
    duration, velocity and channel pass unchanged. */
class MarkovChain : public Transformer
{
    KALVO_CLASS_TAG (MarkovChain, Transformer)
public:
    enum Mode
    {
        learn = 0,
        generate = 1,
        both = 2
    };

    /** Pitches, oldest first, mapped to the counts of the pitches that followed them. */
    using Row = std::map<int, int>;
    using Matrix = std::map<std::vector<int>, Row>;

    static constexpr int maxOrder = 8;
    static constexpr size_t maxContexts = 4096;
    static constexpr size_t maxRecentPitches = 64;

    MarkovChain();

    // Message thread; each takes the graph lock.
    /** Clamped to 0..8. */
    void setOrder (int newOrder);
    void setMode (int newMode);
    /** Clamped to 0..1; sets the "temperature" parameter. */
    void setTemperature (float newTemperature);
    /** Forgets the matrix and the recent pitches. */
    void clearLearned();

    int getOrder() const noexcept { return order; }
    int getMode() const noexcept { return mode; }
    /** The stored "temperature" (without modulation). */
    float getTemperature() const;
    /** Number of contexts learned; any thread. */
    int getNumContexts() const;
    /** A copy of the matrix, taken under the graph lock. */
    Matrix getMatrix() const;

    /** The last `order` recent pitches, oldest first, filled at the front with 60. */
    std::vector<int> buildContext() const;
    /** A pitch drawn from the row of the current context; 60 with nothing learned. */
    int sampleNextPitch();

    /** The sharpening exponent of a temperature: 1 / (t + 0.01) below 0.5, else 1.01 - t. */
    static float temperatureExponent (float temperature) noexcept;

    bool usesRandomness() const override { return true; }
    bool remapsPitch() const override { return true; }
    void reset() override;
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    ParameterHandle temperatureParameter;

    void learnPitch (int pitch);

    int order = 1;
    int mode = both;
    float temperature = 0.5f;
    Matrix matrix;
    std::vector<int> recentPitches; // oldest first
    std::atomic<int> numContexts { 0 }; // the matrix's size, for the canvas's status text
};

} // namespace kalvo
