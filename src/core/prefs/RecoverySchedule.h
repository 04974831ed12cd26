#pragma once

namespace kalvo
{

/** When to write the recovery file: once the project has differed from its
    file for intervalMs since the first change not yet written, and again
    intervalMs after each later change. Pure bookkeeping; message thread. */
class RecoverySchedule
{
public:
    static constexpr double defaultIntervalMs = 60000.0;

    explicit RecoverySchedule (double intervalMs = defaultIntervalMs) noexcept : interval (intervalMs) {}

    /** changeCount: the project's change counter; unsaved: the project differs
        from its file. True when a write is due now. */
    bool isDue (int changeCount, bool unsaved, double nowMs) noexcept;

    /** The project as of changeCount is in the recovery file (or needs none: saved, loaded). */
    void markWritten (int changeCount) noexcept;

    double getIntervalMs() const noexcept { return interval; }

private:
    double interval;
    int writtenCount = 0;
    bool waiting = false;
    double firstUnwrittenMs = 0.0;
};

} // namespace kalvo
