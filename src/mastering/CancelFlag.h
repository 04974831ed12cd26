#pragma once

#include <atomic>

namespace kalvo::mastering
{

/** The cancel flag of a workflow job: written by the message thread, read by the
    job body once per block. Routines take it by pointer; null means "never cancelled". */
using CancelFlag = std::atomic<bool>;

inline bool isCancelled (const CancelFlag* cancel) noexcept
{
    return cancel != nullptr && cancel->load (std::memory_order_relaxed);
}

/** What every cancelled routine returns. */
inline constexpr const char* cancelledText = "Cancelled.";

/** Offline work streams in blocks of this many frames. */
inline constexpr int workflowBlockFrames = 4096;

} // namespace kalvo::mastering
