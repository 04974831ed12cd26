// The saved mastering chain from outside (a project file's "MasteringChain" tree):
// upgrading and reading any tree must neither crash nor leave a state outside its
// ranges, and what is read must survive writing and reading again unchanged.
//
// The bytes are decoded into a value tree of the chain's element and attribute
// names with numbers, texts and flags of every kind (NaN, infinities, huge values
// included), so the fuzzer explores the reader rather than JUCE's XML parser.
#include "audio/mastering/MasteringChainTree.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace kalvo::mastering;

namespace
{
const char* const elementNames[] = { "MasteringChain", "eq",    "clean",          "bass",
                                     "dynamics",       "color", "imager",         "maximizer",
                                     "Band",           "Glue",  "LegacySnapshot", "MasteringSession",
                                     "Other" };

// Names are drawn without regard to the element, so an attribute can land where it does not
// belong, such as a crossover on a Band.
const char* const attributeNames[] = { "engineVersion",
                                       "quality",
                                       "globalBypassed",
                                       "inputGainDb",
                                       "order",
                                       "enabled",
                                       "locked",
                                       "frequency",
                                       "gain",
                                       "q",
                                       "type",
                                       "channel",
                                       "dynamicRange",
                                       "threshold",
                                       "attack",
                                       "release",
                                       "ratio",
                                       "knee",
                                       "makeup",
                                       "range",
                                       "amount",
                                       "maxCut",
                                       "lowHz",
                                       "highHz",
                                       "weight",
                                       "punch",
                                       "sustain",
                                       "harmonics",
                                       "multiband",
                                       "detectorHP",
                                       "crossover0",
                                       "crossover1",
                                       "crossover2",
                                       "width0",
                                       "width1",
                                       "width2",
                                       "width3",
                                       "drive",
                                       "mix",
                                       "clip",
                                       "clipDrive",
                                       "ceiling",
                                       "stereoLink",
                                       "stageBypassed_0",
                                       "stageBypassed_1",
                                       "stageBypassed_2",
                                       "stageBypassed_3",
                                       "hostMasterGainDb" };

// The comma lists suit the order attribute: a full list in two orders, one that names eq twice and
// lacks clean, one with a space after a comma and one of commas alone. Most of the others are
// numbers or flags as text; 1e400 is beyond what a double can hold.
const char* const texts[] = { "finalize",
                              "Finalize",
                              "performance",
                              "eq,clean,bass,dynamics,color,imager",
                              "imager,eq,clean,bass,dynamics,color",
                              "eq,eq,bass,dynamics,color,imager",
                              "eq, clean,bass,dynamics,color,imager",
                              ",,,,,",
                              "",
                              "nan",
                              "1e400",
                              "-inf",
                              "true" };

// Takes the table by reference to its array type, because std::size needs the length that a plain
// pointer has lost. The drawn range is inclusive, hence the minus one: 13 names give indexes 0 to
// 12. An empty table is not allowed.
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
        case 2: return in.ConsumeBool();
        case 3: return pick (in, texts);
        case 4:
        {
            // ConsumeFloatingPoint yields only finite numbers, so NaN and the infinities have to
            // be listed here to turn up as doubles.
            const double specials[] = { std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        1.0e300,
                                        -1.0e300,
                                        2.0,
                                        0.0 };
            return specials[in.ConsumeIntegralInRange<size_t> (0, std::size (specials) - 1)];
        }
        default: return juce::String (in.ConsumeRandomLengthString (16));
    }
}

// The root has depth 0 and elements at depth 3 draw no children, which caps a tree at 1 + 9 + 81 +
// 729 = 820 elements.
juce::ValueTree anyTree (FuzzedDataProvider& in, int depth, const char* type)
{
    juce::ValueTree t (type);
    const auto attributes = in.ConsumeIntegralInRange (0, 12);

    // Setting a name again replaces its value, so 12 draws may leave fewer than 12 attributes.
    for (int i = 0; i < attributes; ++i)
        t.setProperty (pick (in, attributeNames), anyValue (in), nullptr);

    const auto children = depth < 3 ? in.ConsumeIntegralInRange (0, 9) : 0;

    // Stops when the bytes run out; the provider would otherwise go on giving fixed values and pad
    // the tree with elements that test nothing new.
    for (int i = 0; i < children && in.remaining_bytes() > 0; ++i)
        t.appendChild (anyTree (in, depth + 1, pick (in, elementNames)), nullptr);

    return t;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in (data, size);
    // The flag forces the expected root name; without it any element name may become the root.
    const auto rootType = in.ConsumeBool() ? "MasteringChain" : pick (in, elementNames);
    // The upgrade runs on every tree, whether or not it looks old, and readState then fills a
    // state that starts from the defaults.
    const auto upgraded = readLegacyState (anyTree (in, 0, rootType));
    auto state = initDefaultState();

    if (! readState (upgraded, state))
        return 0;

    // sanitizeState is the measure of what is in range: if it would still change something,
    // readState let that value through. The ranges are not repeated here, so changing one needs no
    // edit to this check.
    if (! (sanitizeState (state) == state))
        std::abort(); // a value outside its range got through

    MasteringState again;

    // The written tree goes to readState without passing readLegacyState, so writeState has to
    // produce the current form. again starts as a plain MasteringState, not from initDefaultState,
    // so a field lost on the way can show up as a difference. It is compared only after a
    // successful read.
    if (! readState (writeState (state), again) || ! (again == state))
        std::abort(); // the saved form does not round-trip

    return 0;
}
