// Random bytes as the update check's manifest: what a server, or anything on the way,
// may send. A crash, a sanitizer report, a hang or a broken promise below is a finding.

#include "core/host/UpdateChecker.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A body that is no UTF-8 text is refused before parsing, as the fetch reads text.
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;

    const auto body = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto result = kalvo::UpdateChecker::resultFromBody (body, "fuzz");

    // An error never comes with an update, and an update only with a newer valid version.
    if (result.errorMessage.isNotEmpty() && (result.updateAvailable || result.latestVersion.isNotEmpty()))
        std::abort();

    if (result.updateAvailable && ! kalvo::UpdateChecker::parseVersion (result.latestVersion).valid)
        std::abort();

    const auto a = kalvo::UpdateChecker::compareVersions (body, "1.3.2");
    const auto b = kalvo::UpdateChecker::compareVersions ("1.3.2", body);

    if (a != -b)
        std::abort();

    return 0;
}
