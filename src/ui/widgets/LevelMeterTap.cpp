/*
 * Moves one measuring client between meter plug-ins, always detaching from the old one first.
 */
#include "ui/widgets/LevelMeterTap.h"

#include "engine/plugins/LevelMeterPlugin.h"

namespace kalvo
{

void LevelMeterTap::follow (engine::LevelMeterPlugin* meter)
{
    auto* wanted = meter != nullptr ? &meter->measurer : nullptr;
    // Following the same meter again returns here and keeps the readings collected so far.
    if (wanted == measurer)
        return;

    detach();
    if (meter == nullptr)
        return;

    meterRef = meter;
    measurer = wanted;
    client.reset();
    measurer->addClient (client);
}

void LevelMeterTap::detach()
{
    // The measurer is part of the plug-in, so the client must leave before meterRef lets go.
    if (measurer != nullptr)
        measurer->removeClient (client);
    measurer = nullptr;
    meterRef = nullptr;
    client.reset();
}

float LevelMeterTap::takeLevelDb (int channel) noexcept
{
    return measurer != nullptr ? client.getAndClearAudioLevel (channel) : engine::LevelMeasurer::floorDb;
}

} // namespace kalvo
