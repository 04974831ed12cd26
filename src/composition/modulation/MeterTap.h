#pragma once

#include "engine/plugins/LevelMeterPlugin.h"

namespace kalvo
{

/** A modulation source's registration with a track's level meter. It holds the
    meter's plug-in by reference count, so the meter stays alive while the tap
    reads it, whatever happens to the track (a rebuild, an undo, a deleted
    node); the plug-in goes when the tap lets go of it.

    Threads: attach and detach on the message thread (they take the matrix
    lock given, so that a tick never reads a meter being swapped); readPeakDb
    on the clock thread under that lock. The audio thread writes the levels.
*/
class MeterTap
{
public:
    using MeterPtr = juce::ReferenceCountedObjectPtr<engine::LevelMeterPlugin>;

    MeterTap();
    ~MeterTap();

    /** Replaces the meter (null detaches); the same meter again changes nothing. */
    void attach (MeterPtr meter, juce::CriticalSection* matrixLock);
    void detach (juce::CriticalSection* matrixLock) { attach (nullptr, matrixLock); }

    bool isAttached() const noexcept { return meter != nullptr; }
    const engine::LevelMeterPlugin* getMeter() const noexcept { return meter.get(); }

    /** Under the matrix lock, once per tick with the tick's seconds: the larger
        peak of channels 0 and 1 since the last read, in dB (clearing them), and
        the seconds since that read. False without a meter and while no block
        arrived since the last read: the clock ticks faster than audio blocks
        come, and a tick between two blocks must not read as silence. */
    bool readPeakDb (float& peakDb, double elapsedSeconds, double& secondsSinceLastRead) noexcept;

private:
    MeterPtr meter;
    engine::LevelMeasurer::Client client;
    juce::uint32 blocksRead = 0;
    double unreadSeconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterTap)
};

} // namespace kalvo
