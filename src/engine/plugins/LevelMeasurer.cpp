#include "engine/plugins/LevelMeasurer.h"

#include <thread>

namespace kalvo::engine
{

float LevelMeasurer::Client::getAndClearAudioLevel (int channel) noexcept
{
    if (! juce::isPositiveAndBelow (channel, maxChannels))
        return floorDb;

    return peakDb[(size_t) channel].exchange (floorDb);
}

float LevelMeasurer::Client::getAudioLevel (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, maxChannels) ? peakDb[(size_t) channel].load() : floorDb;
}

void LevelMeasurer::Client::reset() noexcept
{
    for (auto& p : peakDb)
        p.store (floorDb);
}

LevelMeasurer::LevelMeasurer() = default;
LevelMeasurer::~LevelMeasurer() = default;

void LevelMeasurer::addClient (Client& c)
{
    for (auto& slot : clients)
        if (slot.load() == &c)
            return;

    for (auto& slot : clients)
    {
        Client* expected = nullptr;
        if (slot.compare_exchange_strong (expected, &c))
        {
            numClients.fetch_add (1);
            return;
        }
    }
}

void LevelMeasurer::removeClient (Client& c)
{
    for (auto& slot : clients)
    {
        auto* expected = &c;
        if (slot.compare_exchange_strong (expected, nullptr))
            numClients.fetch_sub (1);
    }

    // A block that loaded the client before it left its slot may still be writing to it.
    const auto entered = blocksEntered.load();

    while (blocksLeft.load() < entered)
        std::this_thread::yield();
}

void LevelMeasurer::processBuffer (const juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    auto channels = juce::jmin (maxChannels, buffer.getNumChannels());
    numChannels.store (channels, std::memory_order_relaxed);

    // Without a client nothing is measured. A block that saw the last client leave need
    // not enter: removeClient waits only for blocks that may still load the client.
    if (! hasClients())
        return;

    blocksEntered.fetch_add (1);
    const juce::ScopeGuard leave { [this] { blocksLeft.fetch_add (1); } };

    // Levels are measured once per block, and only when a client is there to read them.
    std::array<float, maxChannels> levelDb;
    bool measured = false;

    for (auto& slot : clients)
        if (auto* client = slot.load()) // seq_cst: ordered with removeClient's wait
        {
            if (! measured)
            {
                for (int c = 0; c < channels; ++c)
                    levelDb[(size_t) c] =
                        juce::Decibels::gainToDecibels (buffer.getMagnitude (c, start, numSamples), floorDb);

                measured = true;
            }

            for (int c = 0; c < channels; ++c)
            {
                auto db = levelDb[(size_t) c];
                auto& peak = client->peakDb[(size_t) c];
                auto current = peak.load (std::memory_order_relaxed);

                while (db > current && ! peak.compare_exchange_weak (current, db, std::memory_order_relaxed))
                {
                }
            }

            client->blocksMeasured.fetch_add (1, std::memory_order_release);
        }
}

void LevelMeasurer::clear() noexcept
{
    for (auto& slot : clients)
        if (auto* client = slot.load())
            client->reset();
}

} // namespace kalvo::engine
