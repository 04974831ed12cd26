#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kalvo
{

class Pattern;
class Rhythm;

/** Writes a node's active state as a Standard MIDI File (type 1, one track,
    480 ticks per quarter note) and re-encodes audio files as 16-bit WAV.

    Only the active state's loop region is exported, shifted so that its start
    (never below 0) is tick 0. Message thread; the node is read under its graph
    lock. A destination that exists is only replaced once the new file has been
    written completely, so a failed export leaves it as it was.
*/
namespace MidiExporter
{
inline constexpr int ticksPerQuarterNote = 480;
inline constexpr int drumChannel = 10;
inline constexpr int drumHitTicks = 120; // a quarter beat

/** False when the active state has no notes or writing failed. */
bool exportPatternAsMidi (const Pattern& pattern, const juce::File& destination);

/** Drums on channel 10; false when no hit lies in the loop region or writing failed. */
bool exportRhythmAsMidi (const Rhythm& rhythm, const juce::File& destination);

/** True when the whole MIDI file was written (times in ticks; each note-off at its own note's end). */
bool writeMidiSequenceToFile (const juce::MidiMessageSequence& sequence, const juce::File& destination);

/** The velocity byte of a 0..1 velocity: 1..127. */
juce::uint8 toMidiVelocity (float velocity) noexcept;

/** Writes the source audio as WAV in the temporary folder under a legal
        version of the name ("audio" when empty); the file, or an empty file on failure. */
juce::File makeAudioExportFile (const juce::File& source, const juce::String& name);

/** Re-encodes an audio file as 16-bit WAV; true when it was written. */
bool writeAudioFileAsWav (const juce::File& source, const juce::File& destination);
}

} // namespace kalvo
