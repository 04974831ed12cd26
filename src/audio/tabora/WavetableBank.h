#pragma once

#include <array>

namespace kalvo
{

/** One of the eight wavetable categories: five single-cycle frames of 2048
    samples, each peak-normalised to 1, with their names. */
struct WavetableCategory
{
    static constexpr int numFrames = 5;
    static constexpr int frameLength = 2048;

    using Frame = std::array<float, frameLength>;

    const char* name = "";
    std::array<Frame, numFrames> frames {};
    std::array<const char*, numFrames> frameNames {};

    /** The frames again for the oscillator's reads, neighbours side by side: entry j of pair f
        (pairStride floats from pair f - 1) is { frames[f][j], frames[f + 1][j] } for j up to
        frameLength, where the first comes again, so one load holds both frames at j and j + 1. */
    static constexpr int pairStride = 2 * (frameLength + 1);
    std::array<float, (numFrames - 1) * pairStride> pairs {};

    /** Fills pairs from frames. */
    void pairFrames() noexcept;
};

/** The process-wide bank of 8 x 5 wavetables of the wavetable synth, computed
    from harmonic recipes the first time get() is called (thread-safe static
    initialisation, on the message thread as the first synth is built) and
    never changed afterwards, so every thread reads it without a lock.

    Categories, by index: 0 "Basic", 1 "PWM", 2 "Formant", 3 "Digital",
    4 "Metallic", 5 "Warm", 6 "Ethereal", 7 "Vocal".
*/
class WavetableBank
{
public:
    static constexpr int numCategories = 8;
    static constexpr int numHarmonics = 64;

    static const WavetableBank& get();

    /** The category at an index clamped to 0..7. */
    const WavetableCategory& getCategory (int index) const noexcept;

    WavetableBank();

private:
    std::array<WavetableCategory, numCategories> categories;
};

} // namespace kalvo
