#pragma once

#include <cstddef>
#include <cstdint>

namespace kalvo
{

/** Counts what a Standard MIDI File holds from its bytes, walking them as
    JUCE's reader (juce::MidiFile::readFrom) does, before that reader keeps an
    object for every event: a file of millions of events is refused by what it
    says, not after it filled the memory.

    The header, the chunks and the events are read with the rules and the
    parsing calls JUCE's reader uses, so the counts are those of the tracks it
    would make; the walk stops as soon as a limit is passed. Pure; any thread. */
namespace MidiFileScan
{
struct Limits
{
    std::int64_t maxEvents = 0; // events of every kind, in all tracks
    std::int64_t maxNoteOns = 0; // note-ons with a velocity, in the counted tracks
    int trackIndex = -1; // the only track whose note-ons count, or -1 for every track
};

struct Counts
{
    bool isMidiFile = false; // the header reads as JUCE's reader takes it
    std::int64_t events = 0;
    std::int64_t noteOns = 0;
    bool tooManyEvents = false; // the walk stopped past maxEvents
    bool tooManyNoteOns = false; // the walk stopped past maxNoteOns
};

Counts count (const void* data, std::size_t size, const Limits& limits);
} // namespace MidiFileScan

} // namespace kalvo
