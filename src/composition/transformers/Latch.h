#pragma once

#include "composition/transformers/Transformer.h"

#include <set>

namespace kalvo
{

/** Holds notes after their keys are released: a chord struck while no key is
    held replaces the chord that sounded before. */
class Latch : public Transformer
{
    KALVO_CLASS_TAG (Latch, Transformer)
public:
    Latch();

    /** Sends a note-off for every latched note, each on its own channel, and forgets them. */
    void releaseAll();
    /** The same, the note-offs due at a beat (NaN: at once). */
    void releaseAllAt (double dueBeat);
    /** Any thread. */
    int getNumLatched() const noexcept { return numLatched.load (std::memory_order_relaxed); }

    void receiveNoteEvent (const NoteEvent& event) override;
    void reset() override;
    juce::String getStatusText() const override;

protected:
    bool transform (NoteEvent&) override { return true; }

private:
    std::set<int> heldKeys; // channel and pitch keys (SoundingNoteMap::keyOf)
    std::set<int> latched;
    std::atomic<int> numLatched { 0 }; // for the canvas's status text
};

} // namespace kalvo
