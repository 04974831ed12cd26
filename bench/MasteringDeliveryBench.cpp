// Delivering a 4-minute 44.1 kHz stereo master as a 24-bit WAV (dithered) and as a
// 320 kbps MP3 (encoded, decoded and measured), in finalize quality, on one thread.
// Printed as multiples of real time (goals: at least 20x for WAV, 10x for MP3).
#include "mastering/AudioImport.h"
#include "mastering/EncodedDelivery.h"
#include "mastering/LameMasteringCodec.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <numbers>

using namespace kalvo::mastering;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double seconds = 240.0;

// CPU time of the calling thread alone: waiting for the disk does not count, and neither does work
// done on another thread.
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** A chord of saws with a kick, as a 32-bit float WAV. */
bool writeTake (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    // The writer takes over the stream only when it is created. Until then the unique_ptr keeps
    // it, so a failure frees it, and release() after the check prevents a second delete.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    juce::AudioBuffer<float> block (2, 4096);
    const auto frames = (juce::int64) (seconds * sampleRate);
    for (juce::int64 p = 0; p < frames; p += 4096)
    {
        // 240 s make 10,584,000 frames, which is 2583 full blocks and a last one of 4032 frames.
        const int n = (int) std::min<juce::int64> (4096, frames - p);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                // Time is taken from the absolute frame, so the waves run on across block edges
                // without a click.
                const double t = (double) (p + i) / sampleRate;
                double x = 0.0;
                // Each saw runs from -1 to 1. The right channel is tuned 0.3 % higher (110 Hz
                // becomes 110.33 Hz), so the two channels differ.
                for (double hz : { 110.0, 138.6, 164.8, 220.0 })
                    x += 0.2 * (2.0 * std::fmod (t * hz * (c == 0 ? 1.0 : 1.003), 1.0) - 1.0);
                // The kick restarts every half second. Saws and kick together stay within 0.8 +
                // 0.4 = 1.2, and the factor 0.3 below brings that to 0.36, well under full scale.
                const double beat = std::fmod (t, 0.5);
                x += 0.4 * std::exp (-beat * 18.0) * std::sin (2.0 * std::numbers::pi * 60.0 * beat);
                block.setSample (c, i, (float) (0.3 * x));
            }
        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;
    }
    // Returning destroys the writer, which completes the WAV header, so the file is ready to read
    // once the caller has the result.
    return true;
}

// Runs deliver once and takes an empty string as success. The speed is audio length over CPU time,
// so 12 s of CPU for 240 s of audio prints 20.0x; the wall time beside it shows any waiting. A
// failure is printed and the next step still runs.
template <typename Deliver>
void report (const char* what, Deliver&& deliver)
{
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto start = threadSeconds();
    const auto error = deliver();
    const auto busy = threadSeconds() - start;
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    if (error.isNotEmpty())
        std::printf ("%-34s failed: %s\n", what, error.toRawUTF8());
    else
        std::printf ("%-34s %6.1fx real time on one core (%.1f s CPU, %.1f s wall)\n", what, seconds / busy, busy,
                     wall);
}
} // namespace

int main()
{
    // The random id keeps two runs at the same time out of each other's files.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kalvo-delivery-bench-" + juce::Uuid().toString());
    folder.createDirectory();
    const auto takeFile = folder.getChildFile ("take.wav");

    if (! writeTake (takeFile))
    {
        std::printf ("could not write the take\n");
        return 1;
    }

    // Describes the file by hand, so rate, channel count and length must stay the same as what
    // writeTake writes.
    MasteringTake take { newTakeId(), "take", takeFile.getFullPathName(),
                         sampleRate,  2,      (juce::int64) (seconds * sampleRate) };
    auto state = initDefaultState();
    state.quality = MasteringState::finalize;
    state.maximizerDriveDb = 4.0f;

    report ("Measuring the take (one pass)", [&] { return measureTake (take, nullptr).error; });
    std::printf ("Delivering %.0f s of %.0f Hz stereo at finalize quality\n", seconds, sampleRate);
    report ("WAV 24-bit + dither",
            [&] {
                return renderDelivery (take, state, { folder.getChildFile ("master.wav"), pcm24, true, 0.0 }, nullptr)
                    .error;
            });

    // Created outside the timed call, so setting up the codec is not part of the MP3 figure.
    auto codec = LameMasteringCodec::create();
    report ("MP3 320 kbps (encode, decode, measure)",
            [&]
            {
                CodecDeliverySettings settings;
                // Only the file is set here. The other settings keep their defaults, so the label
                // above has to follow if those change.
                settings.file = folder.getChildFile ("master.mp3");
                return deliverEncoded (take, state, settings, *codec, nullptr).error;
            });

    folder.deleteRecursively();
    return 0;
}
