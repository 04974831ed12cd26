// Random bytes as the text of a "KeyboardShortcuts" element, as a damaged or
// hand-edited preferences file may bring it, into the shortcut map's reader.
// A crash, a sanitizer report, a hang or a broken promise below is a finding.

#include "ui/commands/KeyboardShortcuts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace kalvo;

namespace
{
void requireAt (bool condition, int line)
{
    if (condition)
        return;

    std::fprintf (stderr, "broken promise at ShortcutBindingsFuzz.cpp:%d\n", line);
    std::abort();
}

#define require(condition) requireAt ((condition), __LINE__)
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto xml = juce::parseXML (text);

    KeyboardShortcuts shortcuts;
    shortcuts.loadFromXml (xml.get());

    for (const auto& c : shortcuts.getCommands())
        require (c.custom || KeyboardShortcuts::keysMatch (c.defaultKey, c.currentKey));

    // What it wrote reads back to the same bindings.
    const auto saved = shortcuts.saveToXml();
    KeyboardShortcuts reread;
    reread.loadFromXml (saved.get());
    require (reread.saveToXml()->isEquivalentTo (saved.get(), false));
    return 0;
}
