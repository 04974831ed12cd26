#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

namespace kalvo::engine
{

/** The MIDI of one block: messages with time stamps in seconds from the block start.

    The capacity is reserved up front so that adding on the audio thread never
    allocates; messages beyond it, and messages longer than a short message can
    hold without a heap block (system exclusive), are dropped on the audio thread.
*/
class MidiMessageArray
{
public:
    using MPESourceID = juce::uint32;

    struct MidiMessageWithSource : public juce::MidiMessage
    {
        MidiMessageWithSource() = default;
        MidiMessageWithSource (const juce::MidiMessage& m, MPESourceID source)
            : juce::MidiMessage (m), mpeSourceID (source)
        {
        }

        MPESourceID mpeSourceID = 0;
    };

    static constexpr int defaultCapacity = 1024;
    static constexpr int maxInlineBytes = 8;

    explicit MidiMessageArray (int capacity = defaultCapacity)
    {
        messages.reserve ((size_t) capacity);
        mergeScratch.reserve ((size_t) capacity / 2 + 1);
    }

    /** Adds a message at a time in seconds from the block start; false when dropped. */
    bool addMidiMessage (const juce::MidiMessage& message, double timeSeconds, MPESourceID source = 0) noexcept;
    bool addMidiMessage (const juce::MidiMessage& message, MPESourceID source = 0) noexcept
    {
        return addMidiMessage (message, message.getTimeStamp(), source);
    }

    /** Empties the array and lowers the all-notes-off mark. */
    void clear() noexcept
    {
        messages.clear();
        isAllNotesOff = false;
    }

    /** Removes the messages the predicate picks; the others keep their order. */
    template <typename Predicate>
    void removeIf (Predicate&& shouldRemove) noexcept
    {
        messages.erase (std::remove_if (messages.begin(), messages.end(), shouldRemove), messages.end());
    }

    /** Moves the last message to an index, shifting the ones from there on by one. */
    void moveLastTo (int index) noexcept
    {
        if (index >= 0 && index < size())
            std::rotate (messages.begin() + index, messages.end() - 1, messages.end());
    }
    bool isEmpty() const noexcept { return messages.empty(); }
    int size() const noexcept { return (int) messages.size(); }
    int capacity() const noexcept { return (int) messages.capacity(); }

    MidiMessageWithSource& operator[] (int i) noexcept { return messages[(size_t) i]; }
    const MidiMessageWithSource& operator[] (int i) const noexcept { return messages[(size_t) i]; }

    auto begin() noexcept { return messages.begin(); }
    auto end() noexcept { return messages.end(); }
    auto begin() const noexcept { return messages.cbegin(); }
    auto end() const noexcept { return messages.cend(); }

    /** Stable sort by time stamp without allocating: linear for messages that come in a
        few ordered runs (the usual block), n log n at worst. */
    void sortByTimestamp() noexcept;

    /** Appends every message of another array, shifted by a time offset. */
    void mergeFrom (const MidiMessageArray& other, double timeOffsetSeconds = 0.0) noexcept;

    /** Moves all time stamps by an offset. */
    void addToTimestamps (double deltaSeconds) noexcept;

    /** Copies into a MidiBuffer at a sample rate, as sample positions within [0, numSamples). */
    void copyToMidiBuffer (juce::MidiBuffer& dest, double sampleRate, int numSamples) const noexcept;

    /** Appends the events of a MidiBuffer, converting sample positions to seconds. */
    void addFromMidiBuffer (const juce::MidiBuffer& source, double sampleRate, MPESourceID sourceID = 0) noexcept;

    /** A new MIDI source id, unique within the process. */
    static MPESourceID createUniqueMPESourceID() noexcept;

    /** Set by whoever could not deliver everything (a full array): what follows
        should silence every channel. Cleared by clear(). */
    bool isAllNotesOff = false;

private:
    void mergeRuns (size_t first, size_t middle, size_t last) noexcept;
    void mergeRunsInPlace (size_t first, size_t middle, size_t last) noexcept;

    std::vector<MidiMessageWithSource> messages;
    /** Holds the shorter run of a merge: half the capacity is always enough. */
    std::vector<MidiMessageWithSource> mergeScratch;
};

} // namespace kalvo::engine
