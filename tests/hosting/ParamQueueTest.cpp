/*
 * Checks ParamQueue, which folds writes to the same parameter id into one pending entry until a
 * consumer drains the queue. The first two tests run on one thread and pin down what the callback
 * receives: the newest value with its cookie, or a value and a gesture merged from separate
 * writes. The last test adds concurrent writers and a reader, then drains once more after all
 * threads have ended, so that nothing written late is missed.
 */
#include "hosting/CLAPPluginInstance.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using HostValue = juce::CLAPPluginInstance::HostToPluginParamQueueValue;
using PluginValue = juce::CLAPPluginInstance::PluginToHostParamQueueValue;
using juce::juce_clap_helpers::ParamQueue;

TEST (ParamQueue, OnlyTheLastValuePerIdSurvivesBetweenConsumes)
{
    ParamQueue<HostValue> queue (64);
    int cookie = 0;
    queue.write (3, { &cookie, 0.1 }, &cookie);
    queue.write (3, { &cookie, 0.2 }, &cookie);
    queue.write (5, { nullptr, 7.0 });
    queue.write (3, { &cookie, 0.3 }, &cookie);

    std::map<clap_id, double> seen;
    void* seenCookie = nullptr;
    EXPECT_TRUE (queue.consume (
        [&] (clap_id id, const HostValue& v, void* c)
        {
            EXPECT_EQ (seen.count (id), 0u);
            seen[id] = v.value;
            if (id == 3)
                seenCookie = c;
        }));

    EXPECT_EQ (seen.size(), 2u);
    EXPECT_DOUBLE_EQ (seen[3], 0.3);
    EXPECT_DOUBLE_EQ (seen[5], 7.0);
    EXPECT_EQ (seenCookie, &cookie);
    // The first consume took both entries, so this one must return false without calling back.
    EXPECT_FALSE (queue.consume ([] (clap_id, const HostValue&, void*) { FAIL(); }));
}

TEST (ParamQueue, AGestureBeginAndEndInOneBatchArriveAsTheEndWithTheValue)
{
    ParamQueue<PluginValue> queue (64);
    // The flags are hasValue, hasGesture and gestureBegins in that order. Only the middle write
    // carries a value, so 0.75 must survive the valueless gesture end that follows it.
    queue.write (9, { false, true, true, 0.0f });
    queue.write (9, { true, false, false, 0.75f });
    queue.write (9, { false, true, false, 0.0f });

    int calls = 0;
    queue.consume (
        [&] (clap_id id, const PluginValue& v, void*)
        {
            ++calls;
            EXPECT_EQ (id, 9u);
            EXPECT_TRUE (v.hasValue);
            EXPECT_FLOAT_EQ (v.value, 0.75f);
            EXPECT_TRUE (v.hasGesture);
            EXPECT_FALSE (v.gestureBegins);
        });
    EXPECT_EQ (calls, 1);

    // The next batch starts empty.
    queue.write (9, { false, true, true, 0.0f });
    // A lone gesture begin must not bring back the 0.75 of the batch already consumed.
    queue.consume (
        [&] (clap_id, const PluginValue& v, void*)
        {
            EXPECT_FALSE (v.hasValue);
            EXPECT_TRUE (v.gestureBegins);
        });
}

TEST (ParamQueue, ManyWritersAndAConcurrentReaderLoseNoFinalValue)
{
    constexpr int writers = 4, idsPerWriter = 50, rounds = 500;
    // Capacity is exactly the number of distinct ids, 4 * 50 = 200, so no write may be dropped
    // however many rounds are pending.
    ParamQueue<HostValue> queue (writers * idsPerWriter);
    std::map<clap_id, double> latest;
    std::atomic<bool> done { false };

    std::thread reader (
        [&]
        {
            while (! done)
                queue.consume ([&] (clap_id id, const HostValue& v, void*) { latest[id] = v.value; });
        });

    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back (
            [&, w]
            {
                // Each id has one writer, so its values rise in order from 1 to 500. Writer 2 with
                // i = 7, for example, owns id 107.
                for (int r = 1; r <= rounds; ++r)
                    for (int i = 0; i < idsPerWriter; ++i)
                        queue.write ((clap_id) (w * idsPerWriter + i), { nullptr, (double) r });
            });

    for (auto& t : threads)
        t.join();

    // The flag is set only after the writers have joined, and the reader is joined before the last
    // consume. From then on this thread alone touches both the queue and the unlocked map.
    done = true;
    reader.join();
    queue.consume ([&] (clap_id id, const HostValue& v, void*) { latest[id] = v.value; });

    ASSERT_EQ ((int) latest.size(), writers * idsPerWriter);
    for (auto& [id, value] : latest)
        EXPECT_DOUBLE_EQ (value, (double) rounds) << id;
    EXPECT_EQ (queue.getNumDropped(), 0);
}
