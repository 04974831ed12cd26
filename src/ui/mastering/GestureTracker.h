#pragma once

#include "audio/mastering/MasteringParameterTable.h"

#include <array>
#include <functional>

namespace kalvo::mastering
{

/** The automation gestures a visual edit opens: one begin per parameter it
    moves, a change per step that moves it, and the ends when the edit is final.
    Message thread. */
class GestureTracker
{
public:
    /** (id, phase 0 begin / 1 change / 2 end, value); returns false when the editor is gone. */
    using Send = std::function<bool (const juce::String& id, int phase, float value)>;

    GestureTracker() = default;

    /** Sends begins and changes for every parameter of the module whose value moved
        between before and after; false when a call deleted the editor. */
    bool track (int module, const MasteringState& before, const MasteringState& after, const Send&);
    /** Ends every open gesture in table order with its last value; false when a call deleted the editor. */
    bool endAll (const Send&);

    bool isOpen (size_t row) const noexcept { return row < open.size() && open[row]; }

private:
    std::array<bool, parameterTableCapacity> open {};
    std::array<float, parameterTableCapacity> values {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureTracker)
};

} // namespace kalvo::mastering
