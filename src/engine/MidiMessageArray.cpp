/*
 * Fills, sorts and converts a block's messages within the memory reserved at construction. The
 * adding methods append without regard to time, so a caller that needs time order runs
 * sortByTimestamp afterwards. Sorting merges neighbouring runs through a scratch buffer, or by
 * rotation where the scratch is too short. Both ways keep messages with equal times in their order
 * of arrival.
 */
#include "engine/MidiMessageArray.h"

#include <algorithm>
#include <atomic>

namespace kalvo::engine
{

bool MidiMessageArray::addMidiMessage (const juce::MidiMessage& message, double timeSeconds,
                                       MPESourceID source) noexcept
{
    // Adding at full capacity would make the vector reallocate, so the message is refused instead.
    if (messages.size() >= messages.capacity() || message.getRawDataSize() > maxInlineBytes
        || message.getRawDataSize() <= 0)
        return false;

    messages.emplace_back (message, source);
    // The copy brought the message's own time stamp with it, which the requested time replaces.
    messages.back().setTimeStamp (timeSeconds);
    return true;
}

namespace
{
bool isEarlier (const juce::MidiMessage& a, const juce::MidiMessage& b) noexcept
{
    return a.getTimeStamp() < b.getTimeStamp();
}
}

// Times 1 3 2 4 0 form the runs 1 3, 2 4 and 0. The first pass gives 1 2 3 4 and 0, the second 0 1
// 2 3 4, and a third finds one run and ends the loop. Input already in order costs a single pass.
void MidiMessageArray::sortByTimestamp() noexcept
{
    const auto n = messages.size();

    const auto endOfRun = [this, n] (size_t start)
    {
        auto end = start + 1;

        while (end < n && ! isEarlier (messages[end], messages[end - 1]))
            ++end;

        return end;
    };

    // Natural merge sort: each pass merges neighbouring ordered runs, until one is left.
    for (bool merged = n > 1; merged;)
    {
        merged = false;

        for (size_t start = 0; start < n;)
        {
            const auto middle = endOfRun (start);

            if (middle >= n)
                break;

            const auto end = endOfRun (middle);
            mergeRuns (start, middle, end);
            merged = true;
            start = end;
        }
    }
}

void MidiMessageArray::mergeRuns (size_t first, size_t middle, size_t last) noexcept
{
    const auto left = middle - first, right = last - middle;

    // Assigning more than the scratch's capacity would allocate.
    if (std::min (left, right) > mergeScratch.capacity())
    {
        mergeRunsInPlace (first, middle, last);
        return;
    }

    // The shorter run waits in the scratch; equal times keep the left run first.
    if (left <= right)
    {
        // Merges forwards. The write index stays behind j while scratch items remain, so no unread
        // message is overwritten. With 2 5 before 1 5 7, the result is 1 2 5 5 7, the left 5
        // first; what remains of the right run is already in place.
        mergeScratch.assign (messages.begin() + (std::ptrdiff_t) first, messages.begin() + (std::ptrdiff_t) middle);
        size_t i = 0, j = middle, k = first;

        while (i < left && j < last)
            messages[k++] = isEarlier (messages[j], mergeScratch[i]) ? messages[j++] : mergeScratch[i++];

        while (i < left)
            messages[k++] = mergeScratch[i++];
    }
    else
    {
        // Merges backwards from the end, for the same reason mirrored. On equal times the right
        // run's message is placed first, which puts it behind the left one.
        mergeScratch.assign (messages.begin() + (std::ptrdiff_t) middle, messages.begin() + (std::ptrdiff_t) last);
        auto i = middle, j = right, k = last;

        while (i > first && j > 0)
            messages[--k] = isEarlier (mergeScratch[j - 1], messages[i - 1]) ? messages[--i] : mergeScratch[--j];

        while (j > 0)
            messages[--k] = mergeScratch[--j];
    }

    // Clearing keeps the capacity for the next merge.
    mergeScratch.clear();
}

void MidiMessageArray::mergeRunsInPlace (size_t first, size_t middle, size_t last) noexcept
{
    // Only for an array whose scratch is short (a copy): rotations, no memory.
    const auto left = middle - first, right = last - middle;

    if (left == 0 || right == 0)
        return;

    auto begin = messages.begin();

    // A pair must end here: one in the wrong order would otherwise recurse with the same range
    // forever.
    if (left + right == 2)
    {
        if (isEarlier (messages[middle], messages[first]))
            std::swap (messages[first], messages[middle]);

        return;
    }

    size_t firstCut, secondCut;

    // Halves the longer run and finds the matching cut in the other. For 1 4 6 before 2 3, the cut
    // falls at 4, the rotation gives 1 2 3 4 6, and the two sides of the new middle are merged
    // separately.
    if (left > right)
    {
        firstCut = first + left / 2;
        // The lower bound leaves right messages equal to the pivot behind it; the upper bound in
        // the other branch leaves equal left ones ahead. Swapping the two would break stability.
        secondCut = (size_t) (std::lower_bound (begin + (std::ptrdiff_t) middle, begin + (std::ptrdiff_t) last,
                                                messages[firstCut], isEarlier)
                              - begin);
    }
    else
    {
        secondCut = middle + right / 2;
        firstCut = (size_t) (std::upper_bound (begin + (std::ptrdiff_t) first, begin + (std::ptrdiff_t) middle,
                                               messages[secondCut], isEarlier)
                             - begin);
    }

    const auto newMiddle = (size_t) (std::rotate (begin + (std::ptrdiff_t) firstCut, begin + (std::ptrdiff_t) middle,
                                                  begin + (std::ptrdiff_t) secondCut)
                                     - begin);
    mergeRunsInPlace (first, firstCut, newMiddle);
    mergeRunsInPlace (newMiddle, secondCut, last);
}

void MidiMessageArray::mergeFrom (const MidiMessageArray& other, double timeOffsetSeconds) noexcept
{
    for (auto& m : other.messages)
        addMidiMessage (m, m.getTimeStamp() + timeOffsetSeconds, m.mpeSourceID);
}

void MidiMessageArray::addToTimestamps (double deltaSeconds) noexcept
{
    for (auto& m : messages)
        m.addToTimeStamp (deltaSeconds);
}

void MidiMessageArray::copyToMidiBuffer (juce::MidiBuffer& dest, double sampleRate, int numSamples) const noexcept
{
    for (auto& m : messages)
    {
        // Rounds to the nearest sample, then clamps. At 44100 Hz, 0.0116 s is sample 511.56, which
        // rounds to 512 and becomes 511 in a block of 512. The inner jmax keeps the range valid
        // for an empty block.
        auto position =
            juce::jlimit (0, juce::jmax (0, numSamples - 1), (int) std::floor (m.getTimeStamp() * sampleRate + 0.5));
        dest.addEvent (m.getRawData(), m.getRawDataSize(), position);
    }
}

void MidiMessageArray::addFromMidiBuffer (const juce::MidiBuffer& source, double sampleRate,
                                          MPESourceID sourceID) noexcept
{
    for (const auto metadata : source)
    {
        // An event that is too long is skipped and the rest still go in, whereas a full array ends
        // the copy.
        if (metadata.numBytes <= 0 || metadata.numBytes > maxInlineBytes)
            continue;

        if (messages.size() >= messages.capacity())
            return;

        messages.emplace_back (juce::MidiMessage (metadata.data, metadata.numBytes), sourceID);
        messages.back().setTimeStamp (metadata.samplePosition / sampleRate);
    }
}

MidiMessageArray::MPESourceID MidiMessageArray::createUniqueMPESourceID() noexcept
{
    // Counting starts at 1 because 0 is the source of messages added without one.
    static std::atomic<MPESourceID> next { 1 };
    return next.fetch_add (1);
}

} // namespace kalvo::engine
