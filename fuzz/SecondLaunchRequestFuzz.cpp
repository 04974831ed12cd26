// Random bytes as a message on the second-launch socket: what any local program
// may send the running instance. A crash, a sanitizer report, a hang or a broken
// promise below is a finding.

#include "LaunchFileRules.h"
#include "platform/SecondLaunchChannel.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > kalvo::SecondLaunchChannel::maxRequestBytes)
        return 0; // the listener reads no more than this

    const std::string message (reinterpret_cast<const char*> (data), size);
    const auto request = kalvo::SecondLaunchChannel::decode (message);

    if (! request.has_value())
        return 0;

    // What a request holds, encoded again, is read back as the same request.
    const auto again = kalvo::SecondLaunchChannel::decode (kalvo::SecondLaunchChannel::encode (*request));
    if (! again.has_value() || again->workingDirectory != request->workingDirectory
        || again->arguments != request->arguments || again->refusedBytes != request->refusedBytes)
        std::abort();

    // Whatever the bytes, the paths are reported as well-formed text, and no more than
    // the named limit of them one by one.
    const auto resolution = kalvo::LaunchFileRules::resolve (request->arguments, request->workingDirectory);
    for (const auto& skipped : resolution.notOpened)
        if (! juce::CharPointer_UTF8::isValidString (skipped.path.toRawUTF8(), (int) skipped.path.getNumBytesAsUTF8()))
            std::abort();

    for (const auto& argument : request->arguments)
    {
        const auto shown = kalvo::LaunchFileRules::displayText (argument);
        if (! juce::CharPointer_UTF8::isValidString (shown.toRawUTF8(), (int) shown.getNumBytesAsUTF8()))
            std::abort();
    }

    return 0;
}
