// Random bytes as a message from the scan worker, which runs plug-in code and may be
// corrupted by it. A crash, a sanitizer report or a hang is a finding.

#include "core/scan/ScanCoordinator.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (auto xml = kalvo::ScanCoordinator::parseWorkerMessage (data, size); xml != nullptr && xml->hasTagName ("FOUND"))
    {
        juce::OwnedArray<juce::PluginDescription> found;
        kalvo::ScanCoordinator::readFoundReply (*xml, found);
    }

    return 0;
}
