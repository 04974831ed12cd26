#pragma once

#include "composition/style/StyleProfile.h"
#include "composition/transformers/Transformer.h"

#include <atomic>

namespace kalvo
{

/** Learns a musical style as a StyleProfile and uses it three ways: restyles the
    notes passing through (pitches toward the favoured pitch classes, velocities
    toward the mean), generates notes of its own at the style's density, and
    learns from the notes on port 0 or from a second input on port 1.

    The profile and the history are guarded by a spin lock of their own, so the
    editor may replace or clear the profile while the clock thread plays.
*/
class StyleLearner : public Transformer
{
    KALVO_CLASS_TAG (StyleLearner, Transformer)
public:
    enum Mode
    {
        learnOnly = 0,
        generate = 1,
        transformOnly = 2,
        both = 3
    };

    static constexpr int maxOrder = 8;
    static constexpr size_t maxHistory = 256;

    StyleLearner();

    // Message thread.
    /** Clamped to 0..8. */
    void setOrder (int newOrder);
    void setMode (int newMode);
    /** Each clamped to 0..1; sets the parameter of the same name. */
    void setTemperature (float value);
    void setSimilarity (float value);

    /** Asks for a clear at the next event on port 0; returns whether one was already asked for. */
    bool requestClear();
    /** Replaces the whole profile by the analysis of the notes; nothing for an empty list. */
    void learnFromNotes (const std::vector<Note>& notes);

    int getOrder() const noexcept { return order; }
    int getMode() const noexcept { return mode; }
    /** Stored values (without modulation). */
    float getTemperature() const;
    float getSimilarity() const;
    /** A copy of the learned profile, taken under its lock. */
    StyleProfile getProfile() const;
    bool isSecondInputActive() const noexcept { return secondInputActive.load(); }

    /** Clock thread: the next pitch from the transitions (60 when there are none);
        appends the generated note to the history. */
    int generateNextPitch();

    bool usesRandomness() const override { return true; }
    bool remapsPitch() const override { return true; }
    void receiveSecondaryEvent (const NoteEvent& event) override;
    void advance (double beats) override;
    void reset() override;
    juce::String getStatusText() const override;
    juce::ValueTree saveState() const override;
    void loadState (const juce::ValueTree& state) override;

protected:
    bool transform (NoteEvent& event) override;

private:
    ParameterHandle temperatureParameter, similarityParameter;

    using ProfileLock = juce::SpinLock::ScopedLockType;

    void learnNoteEvent (const NoteEvent& event);
    void appendToHistory (const Note& note);
    void restyle (NoteEvent& event);
    void generateNote (double dueBeat);
    float drawNormal (float mean, float standardDeviation);

    int order = 2;
    int mode = both;
    float temperature = 0.5f;
    float similarity = 0.7f;
    StyleProfile profile;
    std::vector<Note> history; // oldest first
    double beatAccumulator = 0.0;

    juce::SpinLock profileLock;
    std::atomic<bool> clearRequested { false };
    std::atomic<bool> secondInputActive { false };
};

} // namespace kalvo
