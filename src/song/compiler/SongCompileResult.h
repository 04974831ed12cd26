#pragma once

#include "song/performances/PerformanceRevision.h"

namespace kalvo::song
{

/** What a clip build gives back: a committed performance, or why there is none. */
struct SongCompileResult
{
    enum Kind : int
    {
        success = 0,
        /** The recipe needs a recorded or captured performance (audio, live input,
            feedback, external modulation or tuning). */
        captureRequired = 1,
        /** A node or modulation source without a native implementation. */
        unsupported = 2,
        cancelled = 3,
        /** Invalid input, a broken graph, a limit exceeded. */
        failed = 4
    };

    int kind = failed;
    /** Set only for success. */
    PerformancePtr performance;
    /** Empty for success. */
    juce::String message;

    static SongCompileResult refuse (int kind, const juce::String& message) { return { kind, nullptr, message }; }
};

} // namespace kalvo::song
