#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kalvo::engine
{

/** Decides which voice plays a note: polyphonic with stealing, mono or legato.

    Pure bookkeeping on fixed arrays (audio thread, no allocation). The caller
    starts, retunes and releases its voices as the returned actions say, and
    reports voices that fell silent with voiceFinished.
*/
class VoiceAllocator
{
public:
    static constexpr int maxVoices = 16;

    enum class Mode
    {
        mono = 0, // one voice, every note retriggers the envelopes
        legato = 1, // one voice, overlapping notes only change the pitch
        poly = 2
    };

    /** What the caller does with a voice. */
    struct Action
    {
        enum class Type
        {
            none,
            start,
            steal,
            retune,
            release
        };
        Type type = Type::none;
        int voice = -1;
        int note = -1;
        int channel = 1;
    };

    void setMode (Mode) noexcept;
    Mode getMode() const noexcept { return mode; }

    /** 1..16. Voices at or above a lowered count are the caller's to release; they are no longer given notes. */
    void setNumVoices (int) noexcept;
    int getNumVoices() const noexcept { return numVoices; }

    /** start: an idle voice; steal: a sounding voice that must fade out first;
        retune: the mono voice glides to the note without a new attack. */
    Action noteOn (int note, int channel) noexcept;

    /** release: the voice lets go; retune or start: a mono voice returns to a held note. */
    Action noteOff (int note, int channel) noexcept;

    /** Sustain pedal: while down, note-offs keep their voices sounding until it is lifted. */
    void setSustainPedal (bool down, Action* releasedOut, int& numReleased) noexcept;

    void voiceFinished (int voice) noexcept;
    void reset() noexcept;

    /** The note a voice plays, -1 when idle. */
    int getNoteForVoice (int voice) const noexcept { return slots[(size_t) voice].note; }
    bool isVoiceHeld (int voice) const noexcept { return slots[(size_t) voice].held; }

private:
    struct Slot
    {
        int note = -1;
        int channel = 1;
        bool held = false; // key is down
        bool sustained = false; // key is up but the pedal holds it
        std::uint64_t startOrder = 0;
    };

    struct HeldNote
    {
        int note;
        int channel;
    };

    int findVoiceToUse() const noexcept;
    void removeHeldNote (int note, int channel) noexcept;

    Mode mode = Mode::poly;
    int numVoices = 8;
    std::array<Slot, maxVoices> slots {};
    std::uint64_t orderCounter = 0;
    bool pedalDown = false;

    // Mono and legato: the keys held, oldest first.
    std::array<HeldNote, 128> heldNotes {};
    int numHeldNotes = 0;
};

} // namespace kalvo::engine
