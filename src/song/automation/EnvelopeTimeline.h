#pragma once

#include "song/automation/AutomationEnvelope.h"

#include <optional>
#include <vector>

namespace kalvo::song
{

/** Which envelope of a list wins where, worked out once: the list's enabled
    envelopes with points cut song time into intervals, and in each interval
    the last envelope covering it (list order) gives the value. The same
    answer as searching the list from its end at every beat, found in one
    step while beats move forward.

    Built on the message thread; valueAt is for the one thread that plays the
    list (it moves the cursor), allocation-free.
*/
class EnvelopeTimeline
{
public:
    EnvelopeTimeline() = default;
    /** The list must outlive the timeline and not change. */
    explicit EnvelopeTimeline (const std::vector<AutomationEnvelope>&);

    /** The winning envelope's value at a song beat, or nothing. */
    std::optional<float> valueAt (double beat) noexcept;

    bool isEmpty() const noexcept { return winners.empty(); }

private:
    const std::vector<AutomationEnvelope>* envelopes = nullptr;
    std::vector<double> bounds; // interval k is [bounds[k], bounds[k + 1])
    std::vector<int> winners; // per interval, -1 for none
    size_t interval = 0;
    std::vector<size_t> segments; // per envelope, the hint of AutomationEnvelope::valueAt
};

} // namespace kalvo::song
