#include "composition/modulation/MeterTap.h"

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

        if (meter != nullptr)
            meter->measurer.addClient (client);
    }
    // A meter whose last holder was this tap is freed here, outside the lock.
}

bool MeterTap::readPeakDb (float& peakDb) noexcept
{
    if (meter == nullptr)
        return false;

    peakDb = std::max (client.getAndClearAudioLevel (0), client.getAndClearAudioLevel (1));
    return true;
}

} // namespace kalvo
