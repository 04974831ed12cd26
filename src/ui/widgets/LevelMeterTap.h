#pragma once

#include "engine/plugins/LevelMeasurer.h"
#include "engine/Plugin.h"

namespace kalvo
{

namespace engine
{
class LevelMeterPlugin;
}

/** A meter's reading of one track's level-meter plug-in: a client registered
    with the plug-in's measurer, and the plug-in held by count so that a track
    removed in between leaves nothing dangling. Message thread. */
class LevelMeterTap
{
public:
    LevelMeterTap() = default;
    ~LevelMeterTap() { detach(); }

    /** Reads that plug-in from now on (none: nothing); another one than before clears the readings. */
    void follow (engine::LevelMeterPlugin* meter);
    void detach();

    bool isAttached() const noexcept { return measurer != nullptr; }
    /** The highest level on the channel since the last call, in dB (-100 without a meter). */
    float takeLevelDb (int channel) noexcept;

private:
    engine::Plugin::Ptr meterRef;
    engine::LevelMeasurer* measurer = nullptr;
    engine::LevelMeasurer::Client client;

    JUCE_DECLARE_NON_COPYABLE (LevelMeterTap)
};

} // namespace kalvo
