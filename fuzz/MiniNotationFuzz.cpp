// Random text into the mini-notation parser, then queries of a few cycles of
// whatever it built. A crash, a sanitizer report, a hang, an allocation beyond
// the RSS limit or a broken promise below is a finding.

#include "composition/mininotation/Lexer.h"
#include "composition/mininotation/ParseResult.h"
#include "composition/mininotation/PatternQuery.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace kalvo::mininotation;

namespace
{
void requireAt (bool condition, int line)
{
    if (condition)
        return;

    std::fprintf (stderr, "broken promise at MiniNotationFuzz.cpp:%d\n", line);
    std::abort();
}

#define require(condition) requireAt ((condition), __LINE__)

void checkEvents (const std::vector<PatternEvent>& events, double from, double to)
{
    require ((std::int64_t) events.size() <= maxEventsPerQuery);

    for (const auto& e : events)
    {
        require (std::isfinite (e.start) && std::isfinite (e.duration));
        require (e.start >= from - 1e-6 && e.start < to + 1e-6);
        require (e.note >= 0 && e.note <= 127);
        require (std::isfinite (e.velocity) && std::isfinite (e.decimalValue) && std::isfinite (e.value));
    }
}
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto result = parse (text);

    // Either a tree or an error at a place in the text, never both or neither.
    // (Positions count the characters as the parser decodes them, which for
    // broken UTF-8 is not what juce::String::length counts.)
    const auto characters = (int) Lexer::toText (text).size();
    require ((result.root != nullptr) == result.error.isEmpty());
    require (result.root != nullptr ? result.errorPosition == -1
                                    : result.errorPosition >= 0 && result.errorPosition <= characters);

    if (result.root == nullptr)
        return 0;

    const auto& root = *result.root;
    root.countSteps();

    std::vector<PatternEvent> events;

    for (const auto cycleLength : { 4.0, 0.25 })
    {
        for (const int cycle : { 0, 1, 7, -3, 1000003 })
        {
            const auto from = cycle * cycleLength, to = (cycle + 1) * cycleLength;
            events.clear();
            queryEvents (root, cycleLength, from, to, cycle, events);
            checkEvents (events, from, to);

            // A narrow window, as the live-code node asks each clock tick.
            const auto tick = from + 0.37 * cycleLength;
            events.clear();
            queryEvents (root, cycleLength, tick, tick + 0.004, cycle, events);
            checkEvents (events, tick, tick + 0.004);

            const auto v = root.signalValueAt (cycleLength, std::max (0.0, tick), cycle);
            require (std::isfinite (v));
        }
    }

    return 0;
}
