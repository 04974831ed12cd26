// MIDI files come from the user's disk and from drops on the canvas. The input
// is imported as a pattern: nothing may crash or hang, and every note it makes
// must have a finite place and length within the pattern's length.
#include "composition/io/MidiImporter.h"

#include <cmath>
#include <cstdlib>

using namespace kalvo;

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juceInitialiser;

    auto pattern = MidiImporter::importDataIntoPattern (data, size, "fuzz");

    if (pattern == nullptr)
        return 0;

    const auto& state = pattern->getActiveStateData();

    if (! std::isfinite (state.length) || state.length <= 0.0)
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
