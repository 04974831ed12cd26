/*
 * Compares two states parameter by parameter and reports differences as begin, change and end
 * calls; open and values, indexed by table row, carry each gesture from track to endAll.
 */
#include "ui/mastering/GestureTracker.h"

#include <cmath>

namespace kalvo::mastering
{

bool GestureTracker::track (int module, const MasteringState& before, const MasteringState& after, const Send& send)
{
    const auto prefix = juce::String (moduleId (module)) + ".";
    const auto& specs = parameterSpecs();

    for (size_t i = 0; i < specs.size() && i < open.size(); ++i)
    {
        const auto& spec = specs[i];
        if (! spec.id.startsWith (prefix) && ! (module == dynamicsModule && spec.id.startsWith ("glue.")))
            continue;

        const auto g = spec.get (before), l = spec.get (after);
        // Differences up to 0.00001 of the larger magnitude, taken as at least 1, count as no
        // move: at 1000 a step must exceed 0.01.
        if (std::abs (l - g) <= juce::jmax (1.0f, std::abs (g), std::abs (l)) * 0.00001f)
            continue;

        if (! open[i])
        {
            // Set before the call, because after a false return this object may be gone.
            open[i] = true;
            if (! send (spec.id, 0, g))
                return false;
        }

        values[i] = l;
        if (! send (spec.id, 1, l))
            return false;
    }
    return true;
}

bool GestureTracker::endAll (const Send& send)
{
    const auto& specs = parameterSpecs();

    for (size_t i = 0; i < specs.size() && i < open.size(); ++i)
    {
        if (! open[i])
            continue;

        open[i] = false;
        // An empty send just clears the flags.
        if (send && ! send (specs[i].id, 2, values[i]))
            return false;
    }
    return true;
}

} // namespace kalvo::mastering
