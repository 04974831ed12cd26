// Random bytes as a message from the scan worker, which runs plug-in code and may be
// corrupted by it. A crash, a sanitizer report or a hang is a finding.

#include "core/ScanCoordinator.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    if (auto xml = kalvo::ScanCoordinator::parseWorkerMessage (text); xml != nullptr && xml->hasTagName ("FOUND"))
    {
        juce::OwnedArray<juce::PluginDescription> found;
        kalvo::ScanCoordinator::readFoundReply (*xml, found);
    }

    return 0;
}
