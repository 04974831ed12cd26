/*
 * Reduces a transport to one playing flag, set by either play call and cleared by stop; the beat
 * and the playback end stay at 0.0.
 */
#pragma once

#include "composition/clock/Transport.h"

namespace kalvo::test
{

/** A transport that only plays or not, and counts its stops. */
struct CountingTransport : public Transport
{
    void play() override { playing = true; }
    void playWithCountIn (double) override { playing = true; }
    void stop() override
    {
        // Counts every call, even one made while nothing plays, so two stops in a row add 2.
        ++stops;
        playing = false;
    }
    void rewind() override {}
    bool isPlaying() const noexcept override { return playing; }
    double getCurrentBeat() const noexcept override { return 0.0; }
    double findPlaybackEnd() override { return 0.0; }
    void beginOfflineRender() override {}
    void advanceClockForRender (double) override {}
    void endOfflineRender() override {}

    bool playing = false;
    int stops = 0;
};

} // namespace kalvo::test
