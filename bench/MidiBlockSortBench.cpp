// Sorting one block's MIDI by time at the song players' cap of 16,384 messages,
// in the shapes a song player's block takes: a large chase the player generated
// ahead of the track's own incoming messages (two ordered runs), the same
// interleaved at random times, and the worst case (reversed). Prints the CPU
// time of one sort and its share of a 10 ms block (goal: well under 1 %).
//   kalvo_midiblocksort_bench [repeats]
#include "BenchSupport.h"

#include "engine/MidiMessageArray.h"

#include <cstdio>
#include <random>

namespace
{
constexpr int capacity = 16384;
constexpr double blockSeconds = 0.010;

using Times = std::vector<double>;

Times chaseThenIncoming()
{
    Times times;

    for (int i = 0; i < capacity / 2; ++i)
        times.push_back (0.0); // the chase, all at the block start

    for (int i = 0; i < capacity / 2; ++i)
        times.push_back (blockSeconds * i / (capacity / 2));

    return times;
}

Times shuffled()
{
    std::mt19937 random (5);
    std::uniform_real_distribution<double> within (0.0, blockSeconds);
    Times times;

    for (int i = 0; i < capacity; ++i)
        times.push_back (within (random));

    return times;
}

Times reversed()
{
    Times times;

    for (int i = 0; i < capacity; ++i)
        times.push_back (blockSeconds * (capacity - i) / capacity);

    return times;
}
}

int main (int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max (1, std::atoi (argv[1])) : 50;
    kalvo::bench::pinToCurrentCore();

    const std::pair<const char*, Times> shapes[] = { { "chase, then incoming", chaseThenIncoming() },
                                                     { "shuffled", shuffled() },
                                                     { "reversed", reversed() } };

    for (const auto& [name, times] : shapes)
    {
        kalvo::engine::MidiMessageArray array (capacity);

        const auto cost = kalvo::bench::minAndMedian (
            [&, &times = times]
            {
                double total = 0.0;

                for (int r = 0; r < repeats; ++r)
                {
                    array.clear();

                    for (size_t i = 0; i < times.size(); ++i)
                        array.addMidiMessage (juce::MidiMessage::noteOn (1, (int) (i % 128), (juce::uint8) 100),
                                              times[i]);

                    const auto before = kalvo::bench::threadCpuSeconds();
                    array.sortByTimestamp();
                    total += kalvo::bench::threadCpuSeconds() - before;
                }

                return total / repeats;
            });

        std::printf ("%-22s %5d messages: min %8.1f us, median %8.1f us, %.2f %% of a 10 ms block\n", name,
                     array.size(), cost.min * 1.0e6, cost.median * 1.0e6, cost.median / blockSeconds * 100.0);
    }

    return 0;
}
