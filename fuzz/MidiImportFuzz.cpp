// MIDI files come from the user's disk and from drops on the canvas. The input
// is imported as a pattern: nothing may crash or hang, the scan that bounds an
// import counts what JUCE's reader makes of the bytes, no import brings in more
// notes than a pattern holds, and every note it makes has a finite place and
// length within the pattern's length.
#include "composition/io/MidiFileScan.h"
#include "composition/io/MidiImporter.h"

#include <cmath>
#include <cstdlib>

using namespace kalvo;

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // The bounds are checked on a scan of the bytes: it must count what JUCE's reader makes of them.
    const auto counts = MidiFileScan::count (data, size, { 1 << 30, 1 << 30, -1 });
    juce::MemoryInputStream in (data, size, false);
    juce::MidiFile file;

    if (file.readFrom (in, false))
    {
        std::int64_t events = 0, noteOns = 0;

        for (int t = 0; t < file.getNumTracks(); ++t)
            for (const auto* holder : *file.getTrack (t))
            {
                ++events;
                noteOns += holder->message.isNoteOn() ? 1 : 0;
            }

        if (! counts.isMidiFile || counts.events != events || counts.noteOns != noteOns)
            std::abort();
    }

    auto pattern = MidiImporter::importDataIntoPattern (data, size, "fuzz");

    if (pattern == nullptr)
        return 0;

    const auto& state = pattern->getActiveStateData();

    if (! std::isfinite (state.length) || state.length <= 0.0 || state.notes.size() > MidiImporter::maxPatternNotes)
        std::abort();

    for (const auto& note : state.notes)
    {
        const bool finite = std::isfinite (note.start) && std::isfinite (note.duration);

        if (! finite || note.start < 0.0 || note.duration < MidiImporter::minNoteBeats - 1.0e-12
            || note.start + note.duration > state.length + 1.0e-9)
            std::abort();
    }

    return 0;
}
