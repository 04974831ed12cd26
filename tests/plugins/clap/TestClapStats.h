#pragma once

// What the test CLAP module records, read by the tests through kalvo_test_clap_stats().

#include <atomic>
#include <cstdint>

/** The period the module asks the host's timer for while its editor is open. */
constexpr int kalvoTestClapTimerMs = 30;

struct KalvoTestClapStats
{
    std::atomic<int> pluginsCreated { 0 }, pluginsDestroyed { 0 };
    std::atomic<int> entryInits { 0 }, activations { 0 }, deactivations { 0 };
    std::atomic<int> guiCreates { 0 }, guiDestroys { 0 }, guiHides { 0 }, guiShows { 0 }, guiSetParents { 0 };
    // Calls that reached a destroyed plug-in, or a gui function other than create without a gui.
    std::atomic<int> callsAfterDestroy { 0 };
    std::atomic<int> lastSetSizeWidth { 0 }, lastSetSizeHeight { 0 };
    std::atomic<int> timerTicks { 0 }, fdCallbacks { 0 };
    std::atomic<int> flushes { 0 }, flushedValues { 0 };
    std::atomic<int> mainThreadCallbacks { 0 }, parameterSetSwitches { 0 };
    std::atomic<int> processCalls { 0 }, lastFramesCount { 0 }, maxFramesCount { 0 };
    std::atomic<int> notesOn { 0 }, notesOff { 0 }, midiEvents { 0 };
    std::atomic<int> lastNoteTime { -1 };
    std::atomic<int> paramEventsSeen { 0 };
    // Last plain values the plug-ins hold, by parameter id (ids below 64).
    std::atomic<double> values[64];
};

using KalvoTestClapStatsFunction = KalvoTestClapStats* (*) ();
