// The saved mastering chain from outside (a project file's "MasteringChain" tree, as XML):
// upgrading and reading it must neither crash nor leave a state outside its ranges, and
// what is read must survive writing and reading again unchanged.
#include "audio/mastering/MasteringChainTree.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace kalvo::mastering;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // JUCE 7's XML parser reads past the end of text that is not valid UTF-8 and
    // loops for ever on a NUL inside the text, so a loader checks the bytes first;
    // this target does the same.
    const auto* bytes = reinterpret_cast<const char*> (data);

    if (std::memchr (bytes, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, (int) size);
    const auto xml = juce::parseXML (text);

    if (xml == nullptr)
        return 0;

    const auto upgraded = readLegacyState (juce::ValueTree::fromXml (*xml));
    auto state = initDefaultState();

    if (! readState (upgraded, state))
        return 0;

    if (! (sanitizeState (state) == state))
        std::abort(); // a value outside its range got through

    MasteringState again;

    if (! readState (writeState (state), again) || ! (again == state))
        std::abort(); // the saved form does not round-trip

    return 0;
}
