// Random bytes as a crash report and a crashed run's log, as a damaged or
// hostile logs folder brings them: the head and tail of a report too large to
// send whole, the log's last lines, the home folder's scrub and the POST body.
// The first two bytes say where the head ends and where the tail begins.
// A crash, a sanitizer report, a hang or a broken promise below is a finding.

#include "base/BoundedXml.h"
#include "ui/dialogs/CrashReportText.h"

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

    std::fprintf (stderr, "broken promise at CrashReportFuzz.cpp:%d\n", line);
    std::abort();
}

#define require(condition) requireAt ((condition), __LINE__)
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    const auto* bytes = reinterpret_cast<const char*> (data + 2);
    const auto length = size - 2;
    const auto headBytes = juce::jmin (length, (size_t) data[0] * 16);
    const auto tailBytes = juce::jmin (length - headBytes, (size_t) data[1] * 16);

    const juce::MemoryBlock head (bytes, headBytes), tail (bytes + length - tailBytes, tailBytes);
    const auto total = (juce::int64) length + (juce::int64) data[0] * 100000;
    const auto text = CrashReportText::joinReportParts (head, tail, total);

    if (tail.isEmpty())
    {
        require (text.getNumBytesAsUTF8() <= head.getSize() * 3);
    }
    else
    {
        // Never more than what it was given (bytes of another encoding may take three
        // bytes each as UTF-8), and the cut is said.
        require (text.getNumBytesAsUTF8() <= (head.getSize() + tail.getSize()) * 3 + 200);
        require (text.contains (" report were cut here ...]"));
    }

    // Texts as Kalvo makes them of a file's bytes (UTF-8 when valid, else Windows-1252).
    const auto logTail = CrashReportText::makeLogTail (BoundedXml::textOf (bytes, length));
    juce::StringArray lines;
    lines.addLines (logTail);
    require (lines.size() <= CrashReportText::maxLogTailLines);

    const auto home = BoundedXml::textOf (bytes, juce::jmin (length, (size_t) 12));
    const auto body = CrashReportText::buildCrashReportJson ("1.3.2", "Linux 64-bit", text, logTail, text, home);
    require (juce::JSON::parse (body).isObject());
    return 0;
}
