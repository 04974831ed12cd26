/*
 * Spaces the band edges evenly in log frequency: j = 64 gives about 632 Hz.
 */
#include "audio/mastering/MasteringVisualSnapshot.h"

#include <cmath>

namespace kalvo::mastering
{

double MasteringVisualSnapshot::bandEdgeHz (int j) noexcept { return 20.0 * std::pow (1000.0, (double) j / numBands); }

} // namespace kalvo::mastering
