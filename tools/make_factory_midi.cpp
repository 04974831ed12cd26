// Writes Kalvo's factory MIDI clips ("pattern_midi") and drum patterns
// ("drum_midi") as Standard MIDI Files.
//
//   make_factory_midi <KalvoResources folder>
//
// Clips are named "<name>_<category>_<bpm>.mid" and drum patterns
// "drums_<style>_<kit>_<bpm>.mid", which is how the catalogues read them back.
// Everything here is composed by this program; nothing is copied.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Beat positions throughout the program are doubles, and makeMidiFile alone turns them into ticks.
// A sixteenth (0.25 beat) is exactly 120 ticks at this resolution, so grid positions convert
// without rounding error.
constexpr int ticksPerQuarter = 480;

// The common currency between the composing functions and makeMidiFile. Starts count from the
// beginning of the clip and must not be negative, since they become unsigned ticks. The duration
// must come to at least one tick, otherwise the note-off sorts ahead of its own note-on.
struct ClipNote
{
    double start; // beats
    double duration; // beats
    int pitch;
    int velocity; // 1..127
};

// ---------------------------------------------------------------------------
// Standard MIDI File writing (type 1, one track)

void appendVariableLength (std::vector<uint8_t>& out, uint32_t value)
{
    // Five 7-bit groups hold 35 bits, enough for any uint32_t.
    uint8_t bytes[5];
    int count = 0;
    bytes[count++] = (uint8_t) (value & 0x7f);
    while ((value >>= 7) != 0)
        bytes[count++] = (uint8_t) ((value & 0x7f) | 0x80);
    while (count > 0)
        out.push_back (bytes[--count]);
}

// Writes the low numBytes bytes of value, most significant first, as MIDI files require regardless
// of the host's byte order. Higher bytes are dropped silently, so the caller must pick a width
// that fits.
void appendBigEndian (std::vector<uint8_t>& out, uint32_t value, int numBytes)
{
    for (int i = numBytes - 1; i >= 0; --i)
        out.push_back ((uint8_t) ((value >> (8 * i)) & 0xff));
}

// One message with an absolute tick. Deltas are worked out only after sorting, so events can be
// added in whatever order is convenient.
struct TrackEvent
{
    uint32_t tick;
    // 0 is used for the tempo and time signature, 1 for note-offs and 2 for note-ons.
    int order; // note-offs before note-ons at the same tick
    std::vector<uint8_t> bytes;
};

// Collects events at absolute ticks, sorts them, then encodes them as deltas into a track that is
// wrapped in the file headers. The notes may arrive in any order. The bpm must be at least 4: zero
// would divide by zero, and smaller values give a tempo too large for its three-byte field.
std::vector<uint8_t> makeMidiFile (const std::vector<ClipNote>& notes, int bpm, int channel)
{
    std::vector<TrackEvent> events;
    // The file format stores tempo as microseconds per quarter note: 120 bpm gives 500000, written
    // below as 07 a1 20. The integer division drops any fraction.
    const auto microsPerQuarter = (uint32_t) (60000000 / bpm);
    events.push_back ({ 0,
                        0,
                        { 0xff, 0x51, 0x03, (uint8_t) (microsPerQuarter >> 16), (uint8_t) (microsPerQuarter >> 8),
                          (uint8_t) microsPerQuarter } });
    // Time signature 4/4: the denominator is stored as a power of two, so 0x02 means 4. The last
    // two bytes are 24 MIDI clocks per metronome click and 8 thirty-second notes per quarter.
    events.push_back ({ 0, 0, { 0xff, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08 } });

    // Channels are 1 to 16 for callers but 0 to 15 in the low four bits of a status byte. Channel
    // 10 gives 0x99 for note-on and 0x89 for note-off; a value above 16 would spill into the
    // message type bits.
    const auto status = (uint8_t) (channel - 1);
    for (const auto& n : notes)
    {
        // Adding 0.5 before the cast rounds to the nearest tick.
        const auto on = (uint32_t) (n.start * ticksPerQuarter + 0.5);
        // The end is rounded from the summed beats rather than from a rounded duration, so a note
        // that ends where another starts lands on the same tick.
        const auto off = (uint32_t) ((n.start + n.duration) * ticksPerQuarter + 0.5);
        // A note-on with velocity 0 means note-off in MIDI, hence the lower limit of 1. Pitch gets
        // no such clamp, so callers must keep it within 0 to 127.
        const auto velocity = (uint8_t) std::clamp (n.velocity, 1, 127);
        events.push_back ({ on, 2, { (uint8_t) (0x90 | status), (uint8_t) n.pitch, velocity } });
        events.push_back ({ off, 1, { (uint8_t) (0x80 | status), (uint8_t) n.pitch, 0x40 } });
    }

    // Deltas are unsigned, so ticks must ascend before encoding. Putting offs before ons lets a
    // repeated pitch retrigger: consecutive closed hats end and start on the same tick, and the
    // reverse order would cut off the new hit. Stability keeps tempo ahead of time signature and
    // chord tones in their given order.
    std::stable_sort (events.begin(), events.end(),
                      [] (const TrackEvent& a, const TrackEvent& b)
                      { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });

    std::vector<uint8_t> track;
    uint32_t lastTick = 0;
    for (const auto& e : events)
    {
        appendVariableLength (track, e.tick - lastTick);
        lastTick = e.tick;
        track.insert (track.end(), e.bytes.begin(), e.bytes.end());
    }
    // The end-of-track event is mandatory and closes the track at the tick of the last event.
    appendVariableLength (track, 0);
    track.insert (track.end(), { 0xff, 0x2f, 0x00 });

    std::vector<uint8_t> file { 'M', 'T', 'h', 'd' };
    // Length of the header data that follows: three 16-bit fields.
    appendBigEndian (file, 6, 4);
    appendBigEndian (file, 1, 2); // type 1
    appendBigEndian (file, 1, 2); // one track
    appendBigEndian (file, ticksPerQuarter, 2);
    file.insert (file.end(), { 'M', 'T', 'r', 'k' });
    // The chunk length counts only the track's bytes, which is why the whole track is built before
    // the file is assembled.
    appendBigEndian (file, (uint32_t) track.size(), 4);
    file.insert (file.end(), track.begin(), track.end());
    return file;
}

// Replaces any existing file at the path. If the open fails, the stream is already in a failed
// state, the write does nothing and the result is false.
bool writeFile (const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    return out.good();
}

// ---------------------------------------------------------------------------
// Pitched clips

// Semitones of chord tones above the root.
const std::vector<int> major7 { 0, 4, 7, 11 };
const std::vector<int> minor7 { 0, 3, 7, 10 };
const std::vector<int> dominant7 { 0, 4, 7, 10 };
const std::vector<int> majorTriad { 0, 4, 7 };
const std::vector<int> minorTriad { 0, 3, 7 };

// Tones are root + interval, so one interval list serves any root: { 62, minor7 } sounds 62, 65,
// 69 and 72.
struct Chord
{
    int root; // MIDI note
    std::vector<int> intervals;
};

std::vector<ClipNote> walkingBass()
{
    // ii - V - I - vi in C, one chord per bar, quarter notes leading into the next root.
    const std::vector<std::vector<int>> bars {
        { 38, 41, 45, 43 }, { 43, 47, 50, 49 }, { 36, 40, 43, 44 }, { 45, 43, 41, 40 }
    };
    std::vector<ClipNote> notes;
    for (size_t bar = 0; bar < bars.size(); ++bar)
        for (int beat = 0; beat < 4; ++beat)
            notes.push_back ({ bar * 4.0 + beat, 0.9, bars[bar][(size_t) beat], beat == 0 ? 100 : 84 });
    return notes;
}

// Eighth notes alternating between the root and the octave above: bar 0 plays 33 on the beat at
// velocity 104, then 45 off the beat at 80.
std::vector<ClipNote> octavePulse()
{
    const int roots[] { 33, 29, 36, 31 }; // A F C G
    std::vector<ClipNote> notes;
    for (int bar = 0; bar < 4; ++bar)
        for (int step = 0; step < 8; ++step)
            notes.push_back (
                { bar * 4.0 + step * 0.5, 0.4, roots[bar] + (step % 2 == 1 ? 12 : 0), step % 2 == 0 ? 104 : 80 });
    return notes;
}

std::vector<ClipNote> subRoots()
{
    const int roots[] { 28, 31, 33, 26 }; // E G A D
    std::vector<ClipNote> notes;
    for (int bar = 0; bar < 4; ++bar)
    {
        // The root stops a quarter beat before the softer fifth (7 semitones up) enters on beat
        // 3.0, so the two never overlap.
        notes.push_back ({ bar * 4.0, 2.75, roots[bar], 110 });
        notes.push_back ({ bar * 4.0 + 3.0, 0.75, roots[bar] + 7, 86 });
    }
    return notes;
}

// Plays each chord as a block, one after another. Stopping 0.05 beat (24 ticks) early leaves a
// gap, so tones shared by neighbouring chords are struck again cleanly. beatsPerChord must exceed
// 0.05.
std::vector<ClipNote> sustainedChords (const std::vector<Chord>& chords, double beatsPerChord, int velocity)
{
    std::vector<ClipNote> notes;
    for (size_t i = 0; i < chords.size(); ++i)
        for (auto interval : chords[i].intervals)
            notes.push_back ({ (double) i * beatsPerChord, beatsPerChord - 0.05, chords[i].root + interval, velocity });
    return notes;
}

// One short chord halfway through each beat, the last of every bar louder. The first bar's stabs
// fall at 0.5, 1.5, 2.5 and 3.5.
std::vector<ClipNote> offbeatStabs()
{
    const std::vector<Chord> chords { { 62, minor7 }, { 67, dominant7 }, { 60, major7 }, { 57, minor7 } };
    std::vector<ClipNote> notes;
    for (size_t bar = 0; bar < chords.size(); ++bar)
        for (int beat = 0; beat < 4; ++beat)
            for (auto interval : chords[bar].intervals)
                notes.push_back ({ bar * 4.0 + beat + 0.5, 0.2, chords[bar].root + interval, beat == 3 ? 92 : 78 });
    return notes;
}

std::vector<ClipNote> gospelTurn()
{
    // I - I7 - IV - iv, then I - vi - ii - V, two beats each.
    const std::vector<Chord> chords { { 60, major7 },     { 60, dominant7 }, { 65, major7 }, { 65, { 0, 3, 7, 9 } },
                                      { 60, majorTriad }, { 57, minor7 },    { 62, minor7 }, { 55, dominant7 } };
    return sustainedChords (chords, 2.0, 76);
}

// Gives each chord one 4-beat bar: its tones are stacked over the octaves, then cycled through for
// as many steps as fit. The cycle restarts at every bar, even when cut short.
std::vector<ClipNote> arpeggio (const std::vector<Chord>& chords, bool upAndDown, double stepBeats, int octaves)
{
    std::vector<ClipNote> notes;
    for (size_t bar = 0; bar < chords.size(); ++bar)
    {
        std::vector<int> tones;
        for (int octave = 0; octave < octaves; ++octave)
            for (auto interval : chords[bar].intervals)
                tones.push_back (chords[bar].root + interval + 12 * octave);
        // Appends the way down without the top and bottom tones, so neither is played twice in a
        // row as the cycle turns. Tones 0 1 2 3 become 0 1 2 3 2 1. At least two tones are needed,
        // since size() - 2 is unsigned and would wrap.
        if (upAndDown)
            for (size_t i = tones.size() - 2; i > 0; --i)
                tones.push_back (tones[i]);

        // 0.25 beat gives 16 steps and 0.5 gives 8. Eight stacked tones going up and down make a
        // cycle of 14, so a 16-step bar ends on the cycle's first two tones again.
        const int steps = (int) (4.0 / stepBeats);
        for (int step = 0; step < steps; ++step)
            notes.push_back ({ bar * 4.0 + step * stepBeats, stepBeats * 0.8, tones[(size_t) step % tones.size()],
                               step % 4 == 0 ? 100 : 72 });
    }
    return notes;
}

// Lays the pitches end to end, each sounding for 92 percent of its slot. A pitch of 0 is a rest:
// it adds no note but still moves time forward.
std::vector<ClipNote> melody (const std::vector<int>& pitches, const std::vector<double>& durations, int velocity)
{
    std::vector<ClipNote> notes;
    double time = 0;
    for (size_t i = 0; i < pitches.size(); ++i)
    {
        // Durations repeat from the start if there are fewer of them than pitches, so the list
        // must not be empty.
        const auto length = durations[i % durations.size()];
        // Velocity cycles through three levels by position, rests included: a base of 88 gives 88,
        // 96, 104. The base should stay at or below 111 to avoid clamping.
        if (pitches[i] > 0)
            notes.push_back ({ time, length * 0.92, pitches[i], velocity + (int) (i % 3) * 8 });
        time += length;
    }
    return notes;
}

// main builds the file name from name, category and bpm, and passes the same bpm on as the file's
// tempo, so the two agree.
struct ClipDefinition
{
    std::string name;
    std::string category;
    int bpm;
    std::vector<ClipNote> notes;
};

// In the melody calls, pitches and durations pair up by index. Adding or removing a pitch means
// doing the same to its duration, or all later notes shift in rhythm.
std::vector<ClipDefinition> makeClips()
{
    const std::vector<Chord> minorLoop {
        { 57, minorTriad }, { 53, majorTriad }, { 60, majorTriad }, { 55, majorTriad }
    };
    const std::vector<Chord> dreamLoop { { 60, major7 }, { 57, minor7 }, { 65, major7 }, { 67, dominant7 } };

    return {
        { "Walking Bass", "Bass", 110, walkingBass() },
        { "Octave Pulse", "Bass", 124, octavePulse() },
        { "Sub Roots", "Bass", 90, subRoots() },
        { "Warm Pads", "Chords", 85, sustainedChords (dreamLoop, 4.0, 70) },
        { "Offbeat Stabs", "Chords", 120, offbeatStabs() },
        { "Gospel Turn", "Chords", 72, gospelTurn() },
        { "Rising Minor", "Arp", 128, arpeggio (minorLoop, false, 0.25, 2) },
        { "Cascade", "Arp", 140, arpeggio (dreamLoop, true, 0.25, 2) },
        { "Slow Bloom", "Arp", 96, arpeggio (dreamLoop, true, 0.5, 1) },
        { "Morning Call", "Melody", 100,
          melody ({ 72, 74, 76, 79, 76, 74, 72, 0, 69, 72, 74, 72, 67, 0, 72 },
                  { 0.5, 0.5, 1.0, 1.0, 0.5, 0.5, 1.0, 1.0, 0.5, 0.5, 1.0, 1.0, 2.0, 1.0, 3.0 }, 88) },
        { "Pentatonic Run", "Lead", 118,
          melody ({ 69, 72, 74, 76, 79, 81, 79, 76, 74, 72, 69, 67, 69, 0, 76, 74, 72, 69, 72, 69 },
                  { 0.25, 0.25, 0.25, 0.25, 0.5, 1.0, 0.25, 0.25, 0.25, 0.25,
                    0.5,  0.5,  1.5,  0.5,  0.5, 0.5, 0.5,  0.5,  1.0,  5.0 },
                  92) },
        { "Question Answer", "Melody", 92,
          melody ({ 67, 69, 71, 74, 72, 0, 71, 69, 67, 64, 67, 0 },
                  { 1.0, 0.5, 0.5, 1.0, 3.0, 2.0, 1.0, 0.5, 0.5, 2.0, 4.0, 0.0 }, 84) },
    };
}

// ---------------------------------------------------------------------------
// Drum patterns: a 16-step grid per bar and per General MIDI drum.

enum Drum
{
    kick = 36,
    snare = 38,
    closedHat = 42,
    openHat = 46,
    clap = 39,
    lowTom = 45,
    crash = 49,
    ride = 51
};

// Steps beyond the sixteenth are ignored, and a shorter string leaves the rest of the bar silent.
struct DrumLine
{
    int note;
    std::string steps; // one character per sixteenth: '.' rest, 'x' normal, 'X' accent, 'g' ghost
};

struct DrumStyle
{
    std::string name;
    int bpm;
    std::vector<DrumLine> bar; // the groove
    // A replacement takes over the whole line instead of being merged with it, so hits to be kept
    // must be repeated here. Notes absent from the groove are added in the second bar only.
    std::vector<DrumLine> fill; // the second bar where it differs (same notes replace their line)
};

// Returns 0 for '.' and for any unknown character. renderDrums must skip those, because
// makeMidiFile would raise a velocity of 0 to 1 and make the rest audible.
int velocityFor (char step)
{
    switch (step)
    {
        case 'X': return 118;
        case 'x': return 96;
        case 'g': return 44;
        default: return 0;
    }
}

// Renders two bars: the groove, then the groove with the fill applied. For "rock", bar two swaps
// in the busier snare, keeps kick and hat, and adds a crash on its first step, at beat 4.0.
std::vector<ClipNote> renderDrums (const DrumStyle& style)
{
    std::vector<ClipNote> notes;
    for (int bar = 0; bar < 2; ++bar)
    {
        for (const auto& line : style.bar)
        {
            // A copy, so that swapping in the fill leaves the style itself unchanged.
            auto steps = line.steps;
            if (bar == 1)
                for (const auto& replacement : style.fill)
                    if (replacement.note == line.note)
                        steps = replacement.steps;

            for (size_t i = 0; i < steps.size() && i < 16; ++i)
                if (auto velocity = velocityFor (steps[i]); velocity > 0)
                    notes.push_back ({ bar * 4.0 + (double) i * 0.25, 0.25, line.note, velocity });
        }

        // Lines that only the fill bar plays.
        if (bar == 1)
            for (const auto& extra : style.fill)
                if (std::none_of (style.bar.begin(), style.bar.end(),
                                  [&] (const DrumLine& l) { return l.note == extra.note; }))
                    for (size_t i = 0; i < extra.steps.size() && i < 16; ++i)
                        if (auto velocity = velocityFor (extra.steps[i]); velocity > 0)
                            notes.push_back ({ 4.0 + (double) i * 0.25, 0.25, extra.note, velocity });
    }
    // Notes were appended line by line, so their starts jump back with each line. This puts them
    // in time order, with simultaneous hits staying in line order.
    std::stable_sort (notes.begin(), notes.end(),
                      [] (const ClipNote& a, const ClipNote& b) { return a.start < b.start; });
    return notes;
}

std::vector<DrumStyle> makeDrumStyles()
{
    return {
        { "rock",
          120,
          { { kick, "X.....x.X.x....." }, { snare, "....X.......X..." }, { closedHat, "x.x.x.x.x.x.x.x." } },
          { { snare, "....X.......XgXX" }, { crash, "X..............." } } },
        { "funk",
          95,
          { { kick, "X..x..x...X..x.." }, { snare, "....X..g.g..X..g" }, { closedHat, "xxxxxxxxxxxxxxxx" } },
          { { openHat, "..............x." }, { closedHat, "xxxxxxxxxxxxxx.x" } } },
        { "house",
          124,
          { { kick, "X...X...X...X..." }, { clap, "....x.......x..." }, { openHat, "..x...x...x...x." } },
          { { closedHat, "x.x.x.x.x.x.x.xx" } } },
        { "hiphop",
          88,
          { { kick, "X......x..X....." }, { snare, "....X.......X..." }, { closedHat, "x.x.x.x.x.x.x.x." } },
          { { kick, "X......x..X..x.." }, { openHat, "..............x." } } },
        { "breakbeat",
          136,
          { { kick, "X.........X....." }, { snare, "....X..g.X..X..g" }, { closedHat, "x.x.x.x.x.x.x.x." } },
          { { kick, "X.X.......X...x." }, { lowTom, "............x.xx" } } },
        { "shuffle",
          104,
          { { kick, "X.....x.X.....x." }, { snare, "....X.......X..." }, { ride, "x..xx..xx..xx..x" } },
          { { snare, "....X.......X.gg" } } },
        { "disco",
          118,
          { { kick, "X...X...X...X..." },
            { snare, "....X.......X..." },
            { closedHat, "x.x.x.x.x.x.x.x." },
            { openHat, "..x...x...x...x." } },
          { { crash, "X..............." } } },
        { "halftime",
          140,
          { { kick, "X.......x.....x." }, { snare, "........X......." }, { closedHat, "x.x.x.x.x.x.x.x." } },
          { { lowTom, "............xxx." } } },
    };
}

// Each kit gets one pattern; styles and tempo variations rotate over the kits.
struct DrumFile
{
    std::string fileName;
    std::vector<ClipNote> notes;
    int bpm;
};

// The style advances with every kit, and the tempo shift advances once per full pass through the
// styles. With 8 styles, kit 10 has index 9: style 9 % 8 = 1 (funk, 95) and shift 9 / 8 = 1 (-8),
// giving "drums_funk_10_87.mid". Adding, removing or reordering styles therefore changes the
// pattern and file name of many kits.
std::vector<DrumFile> makeDrumFiles()
{
    constexpr int numKits = 25;
    const int tempoShifts[] { 0, -8, 6, -4, 10 };
    const auto styles = makeDrumStyles();
    std::vector<DrumFile> files;
    for (int kit = 1; kit <= numKits; ++kit)
    {
        const auto& style = styles[(size_t) (kit - 1) % styles.size()];
        const int bpm = style.bpm + tempoShifts[(size_t) ((kit - 1) / (int) styles.size()) % 5];
        char kitText[8];
        std::snprintf (kitText, sizeof (kitText), "%02d", kit);
        files.push_back (
            { "drums_" + style.name + "_" + kitText + "_" + std::to_string (bpm) + ".mid", renderDrums (style), bpm });
    }
    return files;
}

// Creates the folder if needed and deletes the .mid files directly inside it, whoever put them
// there; subfolders and other extensions are left alone. Clearing matters because names contain
// the tempo: a clip with a changed bpm gets a new name and would otherwise sit beside its old
// file.
bool replaceMidiFilesIn (const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories (folder, error);
    // The error code is tested rather than the return value, which is also false when the folder
    // already exists.
    if (error)
        return false;
    for (const auto& entry : std::filesystem::directory_iterator (folder))
        if (entry.is_regular_file() && entry.path().extension() == ".mid")
            std::filesystem::remove (entry.path(), error);
    return true;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_factory_midi <KalvoResources folder>\n");
        return 2;
    }

    const std::filesystem::path root (argv[1]);
    const auto clipFolder = root / "pattern_midi";
    const auto drumFolder = root / "drum_midi";
    // Both folders are prepared before anything is written. If the clip folder fails, the drum
    // folder is not touched.
    if (! replaceMidiFilesIn (clipFolder) || ! replaceMidiFilesIn (drumFolder))
    {
        std::fprintf (stderr, "make_factory_midi: cannot prepare %s\n", root.string().c_str());
        return 1;
    }

    constexpr int melodicChannel = 1;
    // General MIDI reserves channel 10 for percussion, where note numbers select drums instead of
    // pitches.
    constexpr int drumChannel = 10;

    for (const auto& clip : makeClips())
    {
        const auto path = clipFolder / (clip.name + "_" + clip.category + "_" + std::to_string (clip.bpm) + ".mid");
        // The first failed write ends the run with exit code 1, leaving the files written so far
        // in place.
        if (! writeFile (path, makeMidiFile (clip.notes, clip.bpm, melodicChannel)))
        {
            std::fprintf (stderr, "make_factory_midi: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }

    for (const auto& drums : makeDrumFiles())
    {
        const auto path = drumFolder / drums.fileName;
        if (! writeFile (path, makeMidiFile (drums.notes, drums.bpm, drumChannel)))
        {
            std::fprintf (stderr, "make_factory_midi: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    return 0;
}
