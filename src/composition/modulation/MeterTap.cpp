/*
 * Moves one level-meter client between meters and reports peaks only when new blocks have been
 * measured. attach() restarts the block count and the unread time under the lock; readPeakDb()
 * compares against that count on each call and carries time over calls that found nothing.
 */
#include "composition/modulation/MeterTap.h"

#include <cmath>
#include <utility>

namespace kalvo
{

MeterTap::MeterTap() = default;

MeterTap::~MeterTap()
{
    if (meter != nullptr)
        meter->measurer.removeClient (client);
}

void MeterTap::attach (MeterPtr newMeter, juce::CriticalSection* matrixLock)
{
    if (newMeter == meter)
        return;

    MeterPtr previous;
    juce::CriticalSection unadopted; // a source no matrix has adopted yet

    {
        const juce::ScopedLock sl (matrixLock != nullptr ? *matrixLock : unadopted);

        if (meter != nullptr)
            meter->measurer.removeClient (client);

        previous = std::exchange (meter, std::move (newMeter));
        client.reset();
        // The count at attach time is taken as already read, so the first successful read needs a
        // later block.
        blocksRead = client.blocksMeasured.load();
        unreadSeconds = 0.0;

        if (meter != nullptr)
            meter->measurer.addClient (client);
    }
    // A meter whose last holder was this tap is freed here, outside the lock.
}

bool MeterTap::readPeakDb (float& peakDb, double elapsedSeconds, double& secondsSinceLastRead) noexcept
{
    if (meter == nullptr)
        return false;

    // Three calls of 0.005 s with a block only before the third report 0.015 s there.
    unreadSeconds += std::isfinite (elapsedSeconds) ? std::max (0.0, elapsedSeconds) : 0.0;
    const auto blocks = client.blocksMeasured.load (std::memory_order_acquire);

    if (blocks == blocksRead)
        return false;

    blocksRead = blocks;
    secondsSinceLastRead = std::exchange (unreadSeconds, 0.0);

    peakDb = std::max (client.getAndClearAudioLevel (0), client.getAndClearAudioLevel (1));
    return true;
}

} // namespace kalvo
