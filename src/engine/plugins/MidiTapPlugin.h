#pragma once

#include "base/SingleProducerFifo.h"
#include "engine/Plugin.h"

#include <array>
#include <atomic>

namespace kalvo
{

/** Copies the short MIDI messages that reach it on the audio thread into a
    lock-free queue, so that the MIDI a hosted plug-in produces can flow on
    through the node graph. Audio and MIDI pass through unchanged.

    One writer (the audio thread) and one reader at a time (the project, under
    its graph lock). While inactive the tap copies nothing: set it active once
    it is in place and clear it before removing it from its track.
*/
class MidiTapPlugin : public engine::Plugin
{
    KALVO_CLASS_TAG (MidiTapPlugin, engine::Plugin)
public:
    explicit MidiTapPlugin (const engine::PluginCreationInfo&);

    static constexpr const char* xmlTypeName = "kalvo_midi_tap";
    static constexpr int queueCapacity = 1024;
    static constexpr int maxMessageBytes = 3;

    juce::String getName() const override { return "MIDI Tap"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Kalvo MIDI Tap"; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void reset() noexcept override {}

    /** Audio thread: queues the block's short messages; system exclusive is skipped,
        and when the queue is full the rest of the block is dropped. */
    void applyToBuffer (const engine::PluginRenderContext&) noexcept override;

    void setActive (bool shouldCopy) noexcept { active.store (shouldCopy, std::memory_order_release); }
    bool isActive() const noexcept { return active.load (std::memory_order_acquire); }

    /** Reader: hands every queued message (time stamp 0) to the callback, in order,
        then frees the slots. Returns the number read. */
    template <typename Callback>
    int readPendingMessages (Callback&& callback)
    {
        const auto scope = fifo.prepareToRead (fifo.getNumReady());

        for (int i = scope.start1; i < scope.start1 + scope.size1; ++i)
            callback (toMessage (entries[(size_t) i]));

        for (int i = scope.start2; i < scope.start2 + scope.size2; ++i)
            callback (toMessage (entries[(size_t) i]));

        fifo.finishedRead (scope.total());
        return scope.total();
    }

    int getNumPendingMessages() const noexcept { return fifo.getNumReady(); }

    /** Any thread: asks the reader to drop what is queued before it reads next. */
    void requestDiscard() noexcept { discardRequested.store (true, std::memory_order_release); }
    /** Reader: whether a discard was asked for since the last call (clears the request). */
    bool takeDiscardRequest() noexcept { return discardRequested.exchange (false, std::memory_order_acq_rel); }
    /** Reader: drops every queued message. */
    void discardPendingMessages() noexcept { fifo.finishedRead (fifo.prepareToRead (fifo.getNumReady()).total()); }

private:
    struct Entry
    {
        juce::uint8 bytes[maxMessageBytes] {};
        int length = 0;
    };

    static juce::MidiMessage toMessage (const Entry& e) { return juce::MidiMessage (e.bytes, e.length, 0.0); }

    // queueCapacity cells, one of which the ring keeps free.
    SingleProducerFifo fifo { queueCapacity - 1 };
    std::array<Entry, queueCapacity> entries {};
    std::atomic<bool> active { false };
    std::atomic<bool> discardRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTapPlugin)
};

} // namespace kalvo
