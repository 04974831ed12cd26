#pragma once

namespace kalvo::mastering
{

/** What the mastering engine is prepared for. */
struct ProcessSpec
{
    double sampleRate = 48000.0; // Hz
    int maximumBlockSize = 512; // samples
    int numChannels = 2;
    int quality = 0; // MasteringState::performance or MasteringState::finalize

    bool operator== (const ProcessSpec&) const = default;
};

} // namespace kalvo::mastering
