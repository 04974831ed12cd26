#pragma once

#include "composition/Transformer.h"

#include <set>

namespace kalvo
{

/** Holds notes after their keys are released: a chord struck while no key is
    held replaces the chord that sounded before. */
class Latch : public Transformer
{
public:
    Latch();

    /** Sends a note-off for every latched note, each on its own channel, and forgets them. */
    void releaseAll();
    int getNumLatched() const noexcept  { return (int) latched.size(); }

    void receiveNoteEvent (const NoteEvent& event) override;
    void reset() override;
    juce::String getStatusText() const override;

protected:
    bool transform (NoteEvent&) override  { return true; }

private:
    std::set<int> heldKeys;   // channel and pitch keys (SoundingNoteMap::keyOf)
    std::set<int> latched;
};

} // namespace kalvo
