#include "engine/MidiMessageArray.h"

#include <atomic>

namespace kalvo::engine
{

bool MidiMessageArray::addMidiMessage (const juce::MidiMessage& message, double timeSeconds,
                                       MPESourceID source) noexcept
{
    if (messages.size() >= messages.capacity() || message.getRawDataSize() > maxInlineBytes
        || message.getRawDataSize() <= 0)
        return false;

    messages.emplace_back (message, source);
    messages.back().setTimeStamp (timeSeconds);
    return true;
}

void MidiMessageArray::sortByTimestamp() noexcept
{
    for (size_t i = 1; i < messages.size(); ++i)
    {
        for (size_t j = i; j > 0 && messages[j].getTimeStamp() < messages[j - 1].getTimeStamp(); --j)
            std::swap (messages[j], messages[j - 1]);
    }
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
    static std::atomic<MPESourceID> next { 1 };
    return next.fetch_add (1);
}

} // namespace kalvo::engine
