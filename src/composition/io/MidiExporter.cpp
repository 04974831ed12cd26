/*
 * Gathers the notes or drum hits of a node's active loop region as tick-timed messages and writes
 * them as a one-track MIDI file; a separate path decodes an audio file into memory and writes it
 * as 16-bit WAV. Both node exports hold the graph lock only while they fill the sequence, so no
 * file is written under it. Both then end in writeMidiSequenceToFile, and that function and the
 * WAV path write through writeFileAtomically. Failures come back as false or an empty file.
 */
#include "composition/io/MidiExporter.h"

#include "composition/patterns/Pattern.h"
#include "composition/patterns/Rhythm.h"
#include "base/AtomicFileWrite.h"
#include "base/Logger.h"
#include "engine/AudioFileDecoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace kalvo
{

namespace
{
constexpr double fallbackSampleRate = 44100.0;
constexpr int wavBitsPerSample = 16;

struct ExportRegion
{
    double base, hi;

    // With base 4, beat 5.5 becomes (5.5 - 4) * 480 = tick 720.
    double toTicks (double beats) const noexcept { return (beats - base) * MidiExporter::ticksPerQuarterNote; }
};

template <typename StateType>
ExportRegion getExportRegion (const StateType& state)
{
    return { std::max (state.loopStart, 0.0), state.getEffectiveLoopEnd() };
}
}

juce::uint8 MidiExporter::toMidiVelocity (float velocity) noexcept
{
    // The cast truncates: 0.5 gives 63.5 and so 63. Zero and below are raised to 1 because a
    // note-on with velocity 0 reads as a note-off in MIDI.
    const auto value = (int) (velocity * 127.0f);
    return (juce::uint8) (value <= 0 ? 1 : juce::jmin (value, 127));
}

bool MidiExporter::exportPatternAsMidi (const Pattern& pattern, const juce::File& destination)
{
    juce::MidiMessageSequence sequence;

    {
        const CompositionNode::ScopedGraphLock sl (pattern);
        const auto& state = pattern.getActiveStateData();

        // This looks at the whole state, not the region: notes that all lie outside it still lead
        // to a file, with no notes in its track.
        if (state.notes.empty())
            return false;

        const auto region = getExportRegion (state);

        for (const auto& note : state.notes)
        {
            const auto end = note.start + note.duration;

            // The region is half open, so a note that starts at its end or stops at its start is
            // left out. One that only overlaps is kept and clipped below: in region 4 to 8, a note
            // from 3 to 5 runs from tick 0 to 480.
            if (note.start >= region.hi || region.base >= end)
                continue;

            const auto channel = juce::jlimit (1, 16, note.channel);
            const auto pitch = juce::jlimit (0, 127, note.pitch);
            sequence.addEvent (juce::MidiMessage::noteOn (channel, pitch, toMidiVelocity (note.velocity)),
                               region.toTicks (std::max (region.base, note.start)));
            sequence.addEvent (juce::MidiMessage::noteOff (channel, pitch, (juce::uint8) 0),
                               region.toTicks (std::min (region.hi, end)));
        }
    }

    return writeMidiSequenceToFile (sequence, destination);
}

bool MidiExporter::exportRhythmAsMidi (const Rhythm& rhythm, const juce::File& destination)
{
    juce::MidiMessageSequence sequence;

    {
        const CompositionNode::ScopedGraphLock sl (rhythm);
        const auto& state = rhythm.getActiveStateData();
        const auto region = getExportRegion (state);

        for (const auto& lane : state.lanes)
        {
            const auto pitch = juce::jlimit (0, 127, lane.midiNote);

            for (const auto& hit : lane.hits)
            {
                // A hit counts as a point, so its start alone decides. Its note-off may pass the
                // region's end: in region 4 to 8, a hit at 7.9 starts at tick 1872 and ends at
                // 1992, beyond 1920.
                if (hit.start < region.base || hit.start >= region.hi)
                    continue;

                const auto tick = region.toTicks (hit.start);
                sequence.addEvent (juce::MidiMessage::noteOn (drumChannel, pitch, toMidiVelocity (hit.velocity)), tick);
                sequence.addEvent (juce::MidiMessage::noteOff (drumChannel, pitch, (juce::uint8) 0),
                                   tick + drumHitTicks);
            }
        }
    }

    // Covers a rhythm without lanes or hits as well as one whose hits all lie outside the region.
    if (sequence.getNumEvents() == 0)
        return false;

    return writeMidiSequenceToFile (sequence, destination);
}

bool MidiExporter::writeMidiSequenceToFile (const juce::MidiMessageSequence& sequence, const juce::File& destination)
{
    // Sorted by time only: each note-off stays at its own note's end. (Matching pairs would end
    // a note of a key where the next one starts, so overlapping notes of one key came back cut
    // short.) Readers pair a key's note-offs first in, first out.
    auto track = sequence;
    track.sort();

    juce::MidiFile file;
    // Must be the same resolution toTicks multiplies by, or every time in the file would be
    // scaled.
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    file.addTrack (track);

    const auto written = writeFileAtomically (destination, [&file] (std::unique_ptr<juce::OutputStream>& stream)
                                              { return file.writeTo (*stream, 1); });

    if (! written)
        KALVO_LOG_WARN ("MIDI export failed: %s", destination.getFullPathName().toRawUTF8());

    return written;
}

//==============================================================================
juce::File MidiExporter::makeAudioExportFile (const juce::File& source, const juce::String& name)
{
    const auto baseName = juce::File::createLegalFileName (name.isEmpty() ? juce::String ("audio") : name);
    // The path depends on the name alone, so a second export under the same name replaces the
    // first.
    const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (baseName + ".wav");

    return writeAudioFileAsWav (source, target) ? target : juce::File();
}

bool MidiExporter::writeAudioFileAsWav (const juce::File& source, const juce::File& destination)
{
    if (! source.existsAsFile())
        return false;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;

    {
        juce::String refusal;
        const auto reader = engine::AudioFileDecoder::openReader (source, formats, refusal);

        // The buffer counts channels and samples in int, so a length that does not fit is refused
        // before the casts below. Audio without samples fails here too.
        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels <= 0
            || reader->lengthInSamples > std::numeric_limits<int>::max())
            return false;

        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

        if (! reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true))
            return false;

        // A WAV header needs a usable rate, so a reader that reports none gets the fallback.
        sampleRate = reader->sampleRate > 0.0 ? reader->sampleRate : fallbackSampleRate;
    }

    return writeFileAtomically (
        destination,
        [&] (std::unique_ptr<juce::OutputStream>& stream)
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), wavBitsPerSample, {}, 0));

            // Without a writer, the stream still belongs to the unique_ptr, which frees it.
            // Releasing it before this check would leak it.
            if (writer == nullptr)
                return false;

            stream.release(); // the writer owns it now

            // The flush counts towards success, so samples that could not be written out fail the
            // export.
            return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) && writer->flush();
        });
}

} // namespace kalvo
