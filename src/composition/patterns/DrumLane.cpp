/*
 * Orders a lane's hits by start; hits with equal starts keep no order.
 */
#include "composition/patterns/DrumLane.h"

#include <algorithm>

namespace kalvo
{

void DrumLane::sortHits()
{
    std::sort (hits.begin(), hits.end(), [] (const DrumHit& a, const DrumHit& b) { return a.start < b.start; });
}

} // namespace kalvo
