#pragma once

#include <array>

namespace kalvo::mastering
{

/** The picture the editor's visuals draw: input and output spectra in 128
    logarithmic bands from 20 Hz to 20 kHz, 2.56 s histories in 10 ms steps and
    up to 256 output sample pairs for a stereo scope. A plain value; the
    defaults are the neutral snapshot. */
struct MasteringVisualSnapshot
{
    static constexpr int numBands = 128;
    static constexpr int historyLength = 256;
    static constexpr int scopeLength = 256;

    double sampleRate = 48000.0;
    bool updated = false; // new audio was analysed by the call that made this snapshot

    std::array<float, numBands> inputSpectrumDb = filled<numBands> (-100.0f);
    std::array<float, numBands> outputSpectrumDb = filled<numBands> (-100.0f);
    std::array<float, historyLength> inputPeakHistory {}; // linear, oldest first
    std::array<float, historyLength> outputPeakHistory {}; // linear, oldest first
    std::array<float, historyLength> gainHistoryDb {}; // <= 0, oldest first
    std::array<float, scopeLength> scopeLeft {};
    std::array<float, scopeLength> scopeRight {};

    /** Lower edge of band j in Hz (j = numBands gives the top edge, 20 kHz). */
    static double bandEdgeHz (int j) noexcept;

private:
    template <int size>
    static std::array<float, size> filled (float v) noexcept
    {
        std::array<float, size> a;
        a.fill (v);
        return a;
    }
};

} // namespace kalvo::mastering
