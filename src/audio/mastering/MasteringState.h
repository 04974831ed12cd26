#pragma once

#include "audio/mastering/DynamicsBand.h"
#include "audio/mastering/EQBand.h"

#include <array>

namespace kalvo::mastering
{

inline constexpr int numModules = 7;
inline constexpr int numReorderableModules = 6;
inline constexpr int numEqBands = 8;
inline constexpr int numDynamicsBands = 4;
inline constexpr int numImagerBands = 4;

/** Module indices: the six reorderable modules, then the Maximizer, which always runs last. */
enum ModuleIndex
{
    eqModule = 0,
    cleanModule = 1,
    bassModule = 2,
    dynamicsModule = 3,
    colorModule = 4,
    imagerModule = 5,
    maximizerModule = 6
};

/** The complete setting of the mastering chain as one plain value.

    It holds no pointers and no strings and is copied by value wherever it
    travels. Whoever takes a state from outside passes it through sanitizeState
    first; the ranges given there are the ranges of the whole system.
*/
struct MasteringState
{
    enum Quality
    {
        performance = 0,
        finalize = 1
    };

    int quality = performance;
    bool globalBypassed = false;
    float inputGainDb = 0.0f;
    std::array<bool, numModules> enabled { true, false, false, true, false, true, true };
    std::array<bool, numModules> locked {};
    std::array<int, numReorderableModules> order { 0, 1, 2, 3, 4, 5 };
    std::array<EQBand, numEqBands> eq {};

    float cleanAmount = 0.35f;
    float cleanMaxCutDb = 3.0f;
    float cleanLowHz = 200.0f;
    float cleanHighHz = 12000.0f;

    float bassWeightDb = 0.0f;
    float bassPunch = 0.0f;
    float bassSustain = 0.0f;
    float bassHarmonics = 0.0f;

    bool multiband = false;
    DynamicsBand glue {};
    std::array<DynamicsBand, numDynamicsBands> dynamicsBands {};
    std::array<float, 3> dynamicsCrossoverHz { 100.0f, 1000.0f, 8000.0f };
    float detectorHighPassHz = 80.0f;

    float colorDriveDb = 3.0f;
    float colorMix = 0.2f;
    float clipDriveDb = 0.0f;
    bool clipEnabled = false;

    std::array<float, 3> imagerCrossoverHz { 200.0f, 1500.0f, 8000.0f };
    std::array<float, numImagerBands> imagerWidth { 1.0f, 1.0f, 1.0f, 1.0f }; // 1 leaves a band unchanged

    float maximizerDriveDb = 0.0f;
    float ceilingDb = -1.0f; // true peak
    float maximizerReleaseMs = 150.0f;
    float stereoLink = 1.0f;

    bool operator== (const MasteringState&) const = default;
};

/** "eq", "clean", ... "maximizer" for 0 to 6; "unknown" otherwise. */
const char* moduleId (int index) noexcept;

/** "EQ", "Clean", ... "Maximizer" for 0 to 6; "Unknown" otherwise. */
const char* moduleDisplayName (int index) noexcept;

/** The state a new chain starts from: the member defaults with the default EQ layout. */
MasteringState initDefaultState() noexcept;

/** A copy of the state repaired into the valid ranges: non-finite values take
    their field's fallback, then every value is clamped; an order that is not a
    permutation of the six reorderable modules becomes 0 to 5. Allocates
    nothing and takes no lock, so the audio thread may call it. */
MasteringState sanitizeState (MasteringState) noexcept;

} // namespace kalvo::mastering
