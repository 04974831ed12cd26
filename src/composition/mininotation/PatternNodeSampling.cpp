/*
 * Reads a pattern tree as a control value at one time and as a number of steps per cycle. Sampling
 * goes down through Fast, SlowStep, Sequence and Group nodes, changing the cycle length on the
 * way, until it meets a Signal, which is computed directly. Other kinds are queried for one whole
 * cycle into the scratch list, and the event nearest to the time gives the value. Counting is a
 * separate recursion that works in 64 bits and clamps each node's result to the int range.
 */
#include "composition/mininotation/PatternNode.h"

#include "composition/mininotation/PatternQuery.h"
#include "composition/mininotation/SafeNumbers.h"

#include <cmath>

namespace kalvo::mininotation
{

namespace
{
// A decimalValue closer to zero than this counts as absent, and the note number is used instead.
constexpr double tinyValue = 1.0e-7;

std::int64_t saturate (std::int64_t v)
{
    return juce::jlimit<std::int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v);
}

std::int64_t countOf (const PatternNode::Ptr& node) { return node != nullptr ? node->countSteps() : 0; }

std::int64_t sumOfChildren (const PatternNode& node)
{
    // Clamping after each addition keeps the sum within int range, so adding one more int can't
    // overflow 64 bits however many children there are.
    std::int64_t sum = 0;

    for (const auto& child : node.children)
        sum = saturate (sum + countOf (child));

    return sum;
}
}

//==============================================================================
float PatternNode::signalValueAt (double cycleLength, double time, int cycle) const
{
    std::vector<PatternEvent> scratch;
    return signalValueAt (cycleLength, time, cycle, scratch);
}

float PatternNode::signalValueAt (double cycleLength, double time, int cycle, std::vector<PatternEvent>& scratch) const
{
    // Written as a negation so that a NaN cycle length is turned away too.
    if (! (cycleLength > 0.0))
        return 0.0f;

    const auto* child = children.empty() ? nullptr : children[0].get();

    switch (kind)
    {
        case Signal: return signalWave (signalType, std::fmod (time, cycleLength) / cycleLength, cycle);

        case Fast:
            // Time is passed on unreduced and the Signal wraps it: with length 4 and amount 2 the
            // child's cycle is 2, so time 3 is phase 0.5.
            if (child != nullptr && amount > 0.0f)
                return child->signalValueAt (cycleLength / amount, time, cycle, scratch);
            break;

        case SlowStep:
            if (child != nullptr)
            {
                const auto factor = amount > 0.0f ? (double) amount : (double) count;

                if (factor > 0.0)
                    return child->signalValueAt (cycleLength * factor, time, cycle, scratch);
            }
            break;

        case Sequence:
        case Group:
            if (! children.empty() && children.front() != nullptr)
            {
                // Four steps in a cycle of 4 at time 2.5 give phase 0.625 and index 2, and the
                // step is sampled at local time 0.5 of its length 1. The clamp keeps the index
                // valid when rounding lifts phase * n to n or the time is negative.
                const auto n = (int) children.size();
                const auto phase = std::fmod (time, cycleLength) / cycleLength;
                const auto index = juce::jlimit (0, n - 1, safe::truncateToInt (phase * n));

                if (const auto& step = children[(size_t) index]; step != nullptr)
                    return step->signalValueAt (cycleLength / n, (phase * n - index) * cycleLength / n, cycle, scratch);
            }
            break;

        default: break;
    }

    // Any other pattern: the event of the cycle that starts nearest to the time.
    scratch.clear();
    queryNode (*this, 0.0, cycleLength, 0.0, cycleLength, { cycle, cycle }, scratch);

    if (scratch.empty())
        return 0.0f;

    const auto position = std::fmod (time, cycleLength);
    const auto* nearest = &scratch.front();

    // The strict comparison lets the first event in the list win a tie.
    for (const auto& e : scratch)
        if (std::abs (e.start - position) < std::abs (nearest->start - position))
            nearest = &e;

    // Note 60 without a decimal value reads as 60 / 127, about 0.47.
    return std::abs (nearest->decimalValue) < tinyValue ? (float) nearest->note / 127.0f : nearest->decimalValue;
}

//==============================================================================
int PatternNode::countSteps() const
{
    const auto& child = children.empty() ? nullptr : children[0];
    const auto childCount = [&] { return countOf (child); };
    std::int64_t result = 0;

    switch (kind)
    {
        case Note:
        case Signal: result = 1; break;

        case Sequence:
        case Group:
        case Stack:
        case Choice: result = sumOfChildren (*this); break;

        case FastStep:
            if (child != nullptr)
            {
                // The factor is rounded, so 2.6 counts as 3. Its ceiling of 1.0e9 keeps the
                // product with an int count inside 64 bits.
                const auto n = amount > 0.0f ? std::max<std::int64_t> (
                                   1, (std::int64_t) std::nearbyint (juce::jlimit (0.0f, 1.0e9f, amount)))
                                             : (std::int64_t) count;
                result = childCount() * n;
            }
            break;

        case SlowStep:
            if (child != nullptr)
            {
                // The divisor is truncated, unlike the FastStep factor: 2.6 gives 2, so five child
                // steps count as 2.
                const auto d = std::max<std::int64_t> (1, amount > 0.0f ? (std::int64_t) safe::truncateToInt (amount)
                                                                        : (std::int64_t) count);
                result = std::max<std::int64_t> (1, childCount() / d);
            }
            break;

        case Alternation:
            // One child plays per cycle, so the average stands for all: counts 1, 1 and 4 give 2.
            if (! children.empty())
                result = sumOfChildren (*this) / (std::int64_t) children.size();
            break;

        case Euclid:
            if (child != nullptr)
            {
                // Patterned pulses or steps vary within the span, so the child is counted once.
                // With fixed arguments, negative pulses mean the inverted rhythm: -3 over 8 steps
                // leaves 5 hits.
                if (argPatterns[slotA] != nullptr || argPatterns[slotB] != nullptr)
                    result = childCount();
                else
                    result =
                        childCount()
                        * (euclidPulses >= 0 ? (std::int64_t) euclidPulses
                                             : std::max<std::int64_t> (0, (std::int64_t) euclidSteps + euclidPulses));
            }
            break;

        case Fast:
            if (child != nullptr)
                result = childCount() * std::max<std::int64_t> (1, safe::truncateToInt (amount));
            break;

        case Offset: result = childCount() * 2; break;

        case Polymeter:
            if (! children.empty())
            {
                const auto steps = polymeterSteps > 0       ? (std::int64_t) polymeterSteps
                                   : children[0] != nullptr ? (std::int64_t) children[0]->children.size()
                                                            : 0;
                result = steps * (std::int64_t) children.size();
            }
            break;

        case Struct:
            if (children.size() >= 2)
                result = countOf (children[1]);
            break;

        case Maybe:
        case Weight:
        case Reverse:
        case Degrade:
        case Every:
        case Sometimes:
        case WhenMod: result = childCount(); break;

        // Silence and unknown kinds count as 0.
        default: break;
    }

    return (int) saturate (result);
}

int countSteps (const PatternNode& node) { return node.countSteps(); }

} // namespace kalvo::mininotation
