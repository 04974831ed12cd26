#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace kalvo::engine
{

/** Peak levels of a signal, handed to any number of clients (meters) that each
    read and clear their own peaks. The audio thread measures; clients are added
    and removed on the message thread; reading is safe on any thread. */
class LevelMeasurer
{
public:
    static constexpr int maxChannels = 8;
    static constexpr int maxClients = 16;
    static constexpr float floorDb = -100.0f;

    struct Client
    {
        Client() { reset(); }

        /** The highest level on a channel since the last call, in dB (at least -100); clears it. */
        float getAndClearAudioLevel (int channel) noexcept;
        /** The highest level since the last clear, without clearing. */
        float getAudioLevel (int channel) const noexcept;
        void reset() noexcept;

        std::array<std::atomic<float>, maxChannels> peakDb;
        /** Blocks measured into the peaks so far: a reader that sees it unchanged
            knows that no audio arrived since its last read. */
        std::atomic<juce::uint32> blocksMeasured { 0 };
    };

    LevelMeasurer();
    ~LevelMeasurer();

    void addClient (Client&);
    /** Once it returns, the audio thread no longer touches the client, so the
        client may be freed. It may wait for a processBuffer call in progress
        (a few microseconds); the audio thread itself never waits. */
    void removeClient (Client&);

    /** Any thread: whether a client reads the levels (a meter nobody reads measures nothing). */
    bool hasClients() const noexcept { return numClients.load (std::memory_order_relaxed) > 0; }

    /** Audio thread. */
    void processBuffer (const juce::AudioBuffer<float>&, int start, int numSamples) noexcept;
    void clear() noexcept;

    int getNumChannelsMeasured() const noexcept { return numChannels.load(); }

private:
    std::array<std::atomic<Client*>, maxClients> clients {};
    std::atomic<int> numChannels { 0 };
    std::atomic<int> numClients { 0 };
    // processBuffer calls begun and ended: a remover waits until every call
    // begun before it has ended.
    std::atomic<juce::uint64> blocksEntered { 0 }, blocksLeft { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeasurer)
};

} // namespace kalvo::engine
