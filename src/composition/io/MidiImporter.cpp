/*
 * Turns MIDI bytes or a parsed file into notes in a pattern's active state. Bytes first go through
 * parseWithinBounds, which counts events and note-ons before JUCE parses them; importMidiFile then
 * checks the note limit again, pairs each chosen track's messages in collectTrackNotes, adds the
 * notes and sets the pattern's length. Each refusal comes before the target is cleared or added
 * to, and that order has to stay for a refused import to leave it alone. A refusal text is set
 * only when a limit is passed; other failures are just logged.
 */
#include "composition/io/MidiImporter.h"

#include "base/Logger.h"
#include "base/RegularFile.h"
#include "composition/io/MidiFileScan.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>

namespace kalvo
{

namespace
{
constexpr double defaultBpm = 120.0;
/** Far beyond any song: the largest factory clip is a few kilobytes. */
constexpr juce::int64 maxMidiFileBytes = 64 * 1024 * 1024;
constexpr double tempoToleranceBpm = 0.1;

Note makeImportedNote (int key, double startBeats, double durationBeats, float velocity)
{
    Note note;
    note.start = startBeats;
    note.duration = durationBeats;
    // Undoes the key built in collectTrackNotes: 316 is note 316 % 128 = 60 on channel 316 / 128 =
    // 2.
    note.pitch = key % 128;
    note.channel = key / 128;
    note.velocity = velocity;
    note.timingOffset = 0.0;
    return note;
}

/** The target's notes an import leaves where they are. */
int keptNotes (const Pattern& target, MidiImportOptions options)
{
    // With 200 notes in other states and 300 in the active one, this is 200 when the active state
    // is cleared first and 500 when it is not. A negative notesHeldElsewhere counts as 0, so it
    // cannot raise the allowance.
    return MidiImporter::countNotesOutsideActiveState (target) + std::max (0, options.notesHeldElsewhere)
           + (options.clearExisting ? 0 : (int) target.getActiveStateData().notes.size());
}

/** The notes an import of the parsed file makes: one for every note-on with a velocity. */
std::int64_t countNoteOns (const juce::MidiFile& file, int trackIndex)
{
    // collectTrackNotes makes exactly one note of each note-on, whether it is paired, left open or
    // of zero length, so the result is known before any pairing is done.
    std::int64_t noteOns = 0;

    for (int t = 0; t < file.getNumTracks(); ++t)
        if (trackIndex < 0 || t == trackIndex)
            for (const auto* holder : *file.getTrack (t))
                noteOns += holder->message.isNoteOn() ? 1 : 0;

    return noteOns;
}

juce::String describeTooManyEvents()
{
    return formatMessage ("It holds more than %d MIDI events; Kalvo reads at most %d.", MidiImporter::maxFileEvents,
                          MidiImporter::maxFileEvents);
}

/** Parses the bytes when their counts are within the bounds; false with the
    refusal, or with none when they are not a MIDI file Kalvo reads. */
bool parseWithinBounds (const void* data, size_t size, int kept, int trackIndex, juce::MidiFile& file,
                        juce::String& refusal)
{
    // With 49000 notes kept, 1000 more may come in. At 50000 or above the allowance is 0, and a
    // single note-on is enough to refuse the file.
    const auto allowedNotes = std::max (0, MidiImporter::maxPatternNotes - kept);
    const auto counts = MidiFileScan::count (data, size, { MidiImporter::maxFileEvents, allowedNotes, trackIndex });

    // Bytes that are not a MIDI file count as zero, pass this test and then fail in readMidiFile.
    // The refusal stays empty in that case, which is how the callers tell a parse failure from a
    // passed limit.
    if (counts.tooManyNoteOns || counts.tooManyEvents)
    {
        refusal = counts.tooManyNoteOns ? MidiImporter::describeTooManyNotes (kept) : describeTooManyEvents();
        return false;
    }

    // The stream reads the caller's bytes without copying them, so they must stay alive until the
    // parse is done.
    juce::MemoryInputStream input (data, size, false);
    return MidiImporter::readMidiFile (input, file);
}
}

juce::String MidiImporter::describeTooManyNotes (int kept)
{
    if (kept <= 0)
        return formatMessage ("It holds more than %d notes; a pattern holds at most %d.", maxPatternNotes,
                              maxPatternNotes);

    return formatMessage ("With the %d %s the pattern holds already, it would hold more than %d; a pattern holds "
                          "at most %d.",
                          kept, kept == 1 ? "note" : "notes", maxPatternNotes, maxPatternNotes);
}

int MidiImporter::countNotesOutsideActiveState (const Pattern& pattern)
{
    const CompositionNode::ScopedGraphLock sl (pattern);
    std::int64_t notes = 0;

    // The active state is left out because keptNotes adds its notes only when the import does not
    // clear them.
    for (int i = 0; i < pattern.states.size(); ++i)
        if (i != pattern.states.getActiveIndex())
            notes += (std::int64_t) pattern.states[i].notes.size();

    return (int) std::min<std::int64_t> (notes, std::numeric_limits<int>::max());
}

bool MidiImporter::readMidiFile (juce::InputStream& input, juce::MidiFile& result)
{
    // The false turns off JUCE's own matching of note-offs, which would end a note where the next
    // one of its key starts. collectTrackNotes does the pairing instead.
    if (! result.readFrom (input, false))
        return false;

    // A division of 0 ticks per quarter note or per frame gives no time: every note would land at infinity.
    const auto division = (int) result.getTimeFormat();

    // A negative division is timed in frames, with the ticks per frame in its low byte: 0xE728 is
    // 25 frames of 40 ticks. The sign test matters because 256 ticks per quarter note also has a
    // low byte of 0 and is valid.
    if (division == 0 || (division < 0 && (division & 0xff) == 0))
    {
        KALVO_LOG_ERROR ("MIDI file has no time division (0x%04x)", division & 0xffff);
        return false;
    }

    return true;
}

double MidiImporter::findTempo (const juce::MidiFile& file)
{
    auto bpm = defaultBpm;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto* track = file.getTrack (t);

        for (const auto* holder : *track)
        {
            const auto& message = holder->message;

            if (message.isTempoMetaEvent())
            {
                const auto secondsPerQuarter = message.getTempoSecondsPerQuarterNote();

                // A tempo of zero length would divide to infinity, so it is passed over and the
                // track's next tempo event is tried.
                if (secondsPerQuarter > 0.0)
                {
                    bpm = 60.0 / secondsPerQuarter;
                    break;
                }
            }
        }

        // A tempo close to 120 does not end the search: with 120 in the first track and 90 in the
        // second, the result is 90. If no later track has a tempo, the value found so far stands.
        if (std::abs (bpm - defaultBpm) > tempoToleranceBpm)
            break;
    }

    return bpm;
}

std::vector<Note> MidiImporter::collectTrackNotes (const juce::MidiMessageSequence& track, double beatsPerTimeUnit)
{
    struct PendingOn
    {
        double time;
        float velocity;
    };

    // The queues keep overlapping notes of one key whole: note-ons at 0 and 240 with note-offs at
    // 480 and 720 become 0 to 480 and 240 to 720.
    std::map<int, std::deque<PendingOn>> openNotes; // by key, ascending
    std::multiset<std::pair<double, int>> earlyOffs; // note-offs seen before their note-on
    std::vector<Note> notes;

    for (const auto* holder : track)
    {
        const auto& message = holder->message;

        if (! message.isNoteOnOrOff())
            continue;

        // Channels run from 1 to 16 and notes from 0 to 127, so each pair has a key of its own:
        // channel 2, note 60 is 316.
        const auto key = message.getChannel() * 128 + message.getNoteNumber();
        const auto t = message.getTimeStamp();

        // JUCE does not count a note-on with velocity 0 as a note-on here, so it goes to the
        // branches below and ends a note.
        if (message.isNoteOn())
        {
            const auto velocity = (float) message.getVelocity() / 127.0f;

            // Only a note-off at exactly the same time matches; a stray one from any other time
            // has no effect. Both stamps come from the same tick, so comparing doubles for
            // equality works.
            if (earlyOffs.count ({ t, key }) > 0)
            {
                // A zero-length note stored off first: it becomes a note of its own.
                earlyOffs.erase ({ t, key });
                notes.push_back (makeImportedNote (key, t * beatsPerTimeUnit, minNoteBeats, velocity));
            }
            else
            {
                openNotes[key].push_back ({ t, velocity });
            }
        }
        else if (auto found = openNotes.find (key); found != openNotes.end() && ! found->second.empty())
        {
            const auto on = found->second.front();
            found->second.pop_front();
            // Very short notes are stretched: 10 ticks at 480 per beat are about 0.02 beats and
            // become 0.0625.
            notes.push_back (makeImportedNote (key, on.time * beatsPerTimeUnit,
                                               std::max ((t - on.time) * beatsPerTimeUnit, minNoteBeats), on.velocity));
        }
        else
        {
            earlyOffs.insert ({ t, key });
        }
    }

    // Note-ons that never got their note-off last one beat.
    for (const auto& [key, queue] : openNotes)
        for (const auto& on : queue)
            notes.push_back (makeImportedNote (key, on.time * beatsPerTimeUnit, unmatchedNoteBeats, on.velocity));

    // Notes were appended as they ended, with the unmatched ones last, so they are not yet in
    // order of their starts. Equal starts keep the order they were appended in.
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.start < b.start; });
    return notes;
}

bool MidiImporter::importMidiFile (juce::MidiFile& file, Pattern& target, MidiImportOptions options,
                                   juce::String* refusal)
{
    const auto kept = keptNotes (target, options);

    // Checked here as well because a caller may pass a file it parsed itself, which never went
    // through parseWithinBounds.
    if (countNoteOns (file, options.trackIndex) > std::max (0, maxPatternNotes - kept))
    {
        const auto why = describeTooManyNotes (kept);
        KALVO_LOG_ERROR ("Refusing to import MIDI: %s", why.toRawUTF8());

        if (refusal != nullptr)
            *refusal = why;

        return false;
    }

    // From here on the target changes. A file without notes still gets this far, so it empties the
    // active state and the import then returns false.
    if (options.clearExisting)
        target.clearNotes();

    // Ticks per quarter note: a tick is a fixed part of a beat whatever the tempo events say,
    // so later tempo changes cannot bend the beat grid. Frame-timed files go through seconds
    // at the file's one tempo.
    const auto ticksPerQuarterNote = (int) file.getTimeFormat();
    double beatsPerTimeUnit = 0.0;

    if (ticksPerQuarterNote > 0)
    {
        // At 480 ticks per quarter note, tick 720 becomes beat 1.5.
        beatsPerTimeUnit = 1.0 / ticksPerQuarterNote;
    }
    else
    {
        // This rewrites the time stamps in the caller's file. At 90 BPM the factor below is 1.5
        // beats per second, so a note at 2 seconds lands on beat 3.
        file.convertTimestampTicksToSeconds();
        beatsPerTimeUnit = findTempo (file) / 60.0;
    }

    double maxEnd = 0.0;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        // An index beyond the last track matches nothing, and no notes are added.
        if (options.trackIndex >= 0 && t != options.trackIndex)
            continue;

        const auto notes = collectTrackNotes (*file.getTrack (t), beatsPerTimeUnit);

        for (const auto& note : notes)
            maxEnd = std::max (maxEnd, note.start + note.duration);

        target.addNotes (notes);
    }

    auto& state = target.getActiveStateData();

    // A last note that ends at beat 9.5 needs 2.375 bars, so the length becomes 3 bars or 12
    // beats; an end at exactly 8 stays 8. Without imported notes the length is not set here.
    if (maxEnd > 0.0)
        state.length = std::max (std::ceil (maxEnd / beatsPerBar) * beatsPerBar, minNoteBeats);

    KALVO_LOG_INFO ("Imported MIDI: %d notes, length=%.1f beats", (int) state.notes.size(), state.length);
    return ! state.notes.empty();
}

bool MidiImporter::importFileIntoPattern (Pattern& target, const juce::File& file, MidiImportOptions options,
                                          juce::String* refusal)
{
    // Read whole (a pipe would wait for a writer, a device never end), then counted before it is parsed.
    juce::MemoryBlock bytes;

    // The reason for a failed read goes to the log only; refusal is not set.
    if (juce::String reason; ! RegularFile::readAll (file, maxMidiFileBytes, bytes, reason))
    {
        KALVO_LOG_ERROR ("Failed to open MIDI file: %s (%s)", file.getFullPathName().toRawUTF8(), reason.toRawUTF8());
        return false;
    }

    juce::MidiFile midiFile;
    juce::String why;

    if (! parseWithinBounds (bytes.getData(), bytes.getSize(), keptNotes (target, options), options.trackIndex,
                             midiFile, why))
    {
        if (why.isEmpty())
        {
            KALVO_LOG_ERROR ("Failed to parse MIDI file: %s", file.getFullPathName().toRawUTF8());
        }
        else
        {
            KALVO_LOG_ERROR ("Refusing to import MIDI file %s: %s", file.getFullPathName().toRawUTF8(),
                             why.toRawUTF8());

            if (refusal != nullptr)
                *refusal = why;
        }

        return false;
    }

    // The parsed file holds its own events, so up to 64 MB of raw bytes can be freed before the
    // notes are built.
    bytes.reset();
    return importMidiFile (midiFile, target, options, refusal);
}

std::unique_ptr<Pattern> MidiImporter::createPatternFromFile (const juce::File& file, juce::String* refusal)
{
    auto pattern = std::make_unique<Pattern>();
    pattern->setName (file.getFileNameWithoutExtension());

    // A file that parses but holds no notes also ends here, giving null without a refusal.
    if (! importFileIntoPattern (*pattern, file, { true, -1 }, refusal))
        return {};

    return pattern;
}

std::unique_ptr<Pattern> MidiImporter::importDataIntoPattern (const void* data, size_t size, const juce::String& name)
{
    juce::MidiFile midiFile;
    juce::String why;

    // Null data skips the parse and is logged as a parse failure, since no reason was set. Nothing
    // is kept because the pattern does not exist yet.
    if (data == nullptr || ! parseWithinBounds (data, size, 0, -1, midiFile, why))
    {
        if (why.isEmpty())
            KALVO_LOG_ERROR ("Failed to parse MIDI data for: %s", name.toRawUTF8());
        else
            KALVO_LOG_ERROR ("Refusing to import MIDI data for %s: %s", name.toRawUTF8(), why.toRawUTF8());

        return {};
    }

    auto pattern = std::make_unique<Pattern>();
    pattern->setName (name);

    if (! importMidiFile (midiFile, *pattern, { true, -1 }))
        return {};

    return pattern;
}

} // namespace kalvo
