// The saved mastering session from outside (the chain plug-in's "MasteringSession"
// tree in a project file): reading any tree must neither crash nor list a take that
// cannot be used, keep a selection outside its list or a file that is not an absolute
// path; what is read must survive writing and reading again unchanged.
#include "mastering/MasteringSessionTree.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace kalvo::mastering;

namespace
{
const char* const elementNames[] = { "MasteringSession", "Takes", "References", "MASTERING_TAKE", "Other" };
const char* const propertyNames[] = { "id",       "name",   "file",         "sampleRate",
                                      "channels", "frames", "selectedTake", "selectedReference",
                                      "version" };
// On POSIX systems only the first path is absolute, on Windows only the second, so either platform
// meets absolute and relative names. The numbers as text can land on numeric properties such as
// selectedTake.
const char* const texts[] = { "/tmp/take.wav", "C:\\Takes\\take.wav", "take.wav", "", "nan", "48000", "-1", "2" };

template <typename Array>
const char* pick (FuzzedDataProvider& in, const Array& names)
{
    return names[in.ConsumeIntegralInRange<size_t> (0, std::size (names) - 1)];
}

juce::var anyValue (FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange (0, 5))
    {
        case 0: return in.ConsumeIntegral<int>();
        case 1: return in.ConsumeFloatingPoint<double>();
        // The cast selects the juce::int64 constructor of var; where std::int64_t is long, the
        // bare value would be ambiguous.
        case 2: return (juce::int64) in.ConsumeIntegral<std::int64_t>();
        case 3: return pick (in, texts);
        case 4:
        {
            const double specials[] = { std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        8000.0,
                                        384000.0,
                                        44100.0,
                                        0.0,
                                        -1.0 };
            return specials[in.ConsumeIntegralInRange<size_t> (0, std::size (specials) - 1)];
        }
        default: return juce::String (in.ConsumeRandomLengthString (24));
    }
}

// Nesting ends at depth 3, which caps a tree at 1 + 8 + 64 + 512 = 585 elements.
juce::ValueTree anyTree (FuzzedDataProvider& in, int depth, const char* type)
{
    juce::ValueTree t (type);
    const auto properties = in.ConsumeIntegralInRange (0, 9);
    for (int i = 0; i < properties; ++i)
        t.setProperty (pick (in, propertyNames), anyValue (in), nullptr);

    const auto children = depth < 3 ? in.ConsumeIntegralInRange (0, 8) : 0;
    for (int i = 0; i < children && in.remaining_bytes() > 0; ++i)
        t.appendChild (anyTree (in, depth + 1, pick (in, elementNames)), nullptr);
    return t;
}

// An empty file name passes, a relative one does not. The selection is -1 or an index into the
// list: three takes allow -1 to 2, an empty list only -1. Without the cast to int, -1 would be
// compared as a huge unsigned number and abort.
void checkList (const std::vector<MasteringTake>& list, int selection)
{
    for (const auto& take : list)
        if (! take.isUsable() || (take.file.isNotEmpty() && ! juce::File::isAbsolutePath (take.file)))
            std::abort();

    if (selection < -1 || selection >= (int) list.size())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in (data, size);
    const auto rootType = in.ConsumeBool() ? "MasteringSession" : pick (in, elementNames);
    // Reading returns lists for whatever tree comes in and has no failure result, so the checks
    // below run on every input.
    const auto lists = readSessionTree (anyTree (in, 0, rootType));
    checkList (lists.takes, lists.selectedTake);
    checkList (lists.references, lists.selectedReference);

    // Compares with the lists as first read, not with the raw tree, which may hold entries that
    // the reader leaves out.
    if (! (readSessionTree (writeSessionTree (lists)) == lists))
        std::abort(); // the saved form does not round-trip

    return 0;
}
