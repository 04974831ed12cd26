/*
 * Calls DenormalGuard's audio callback on a separate thread and checks that it silences the
 * outputs and leaves that thread flushing denormals to zero.
 */
#include "platform/DenormalGuard.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kalvo;

static_assert (noexcept (std::declval<DenormalGuard&>().audioDeviceIOCallbackWithContext (
                   nullptr, 0, nullptr, 0, 0, std::declval<const juce::AudioIODeviceCallbackContext&>())),
               "the device callback runs on the audio thread");

TEST (DenormalGuard, ClearsTheChannelsItIsGivenAndFlushesDenormals)
{
    bool flushed = false;
    float left[8], untouched[8];
    std::fill (std::begin (left), std::end (left), 1.0f);
    std::fill (std::begin (untouched), std::end (untouched), 1.0f);

    // On a thread of its own, as the device's callbacks run.
    std::thread audio (
        [&]
        {
            DenormalGuard guard;
            // The null entry stands for a channel without a buffer, which the callback has to
            // skip.
            float* outputs[2] = { left, nullptr };
            guard.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 8, {});

            // The floating-point mode belongs to the thread, so this has to run on the one that
            // made the callback. volatile keeps the compiler from working out the product
            // beforehand.
            volatile float tiny = 1.0e-40f; // a denormal
            volatile float product = tiny * 1.0f;
            flushed = product == 0.0f;
        });
    audio.join();

    for (auto v : left)
        EXPECT_EQ (v, 0.0f);
    for (auto v : untouched)
        EXPECT_EQ (v, 1.0f);
    EXPECT_TRUE (flushed);
}
