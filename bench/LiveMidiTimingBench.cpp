// Live note timing: a Pattern of 16th notes at 120 BPM into a FourOsc node,
// played in real time on the audio device (the JACK dummy server of
// scripts/start-jack.sh: source build/jack.env first) for 60 s with the clock on
// its own thread. The master track's output is captured sample by sample and
// each note's onset is found in it. Prints how far the onsets lie from a grid of
// 125 ms with one fixed latency, and the gaps between onsets.
//
// Usage: kalvo_livemiditiming_bench [seconds]
#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "core/project/KalvoProject.h"
#include "engine/plugins/FourOscPlugin.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// At 120 BPM a beat lasts 500 ms, so a 0.25 beat step is 125 ms, or 6000 samples at 48 kHz.
constexpr double bpm = 120.0;
constexpr double noteBeats = 0.25; // 16th notes
// 0.1 beats is 50 ms of sound, which leaves about 75 ms of silence before the next note. That gap
// has to stay longer than quietBeforeOnsetMs, or findOnsets would merge neighbouring notes.
constexpr double gateBeats = 0.1;
constexpr double defaultSeconds = 60.0;
constexpr double settleSeconds = 1.0; // before the transport starts
// Linear amplitude, about -34 dB below full scale.
constexpr float onsetThreshold = 0.02f;
constexpr double quietBeforeOnsetMs = 20.0;

// The engine owns this through a unique_ptr, so the settings folder lives as long as the engine
// and is deleted with it.
struct BenchStorage : public kalvo::engine::PropertyStorage
{
    BenchStorage() : PropertyStorage ("KalvoBench"), folder (juce::File::createTempFile ("kalvo_live_timing_bench"))
    {
        // createTempFile only picks an unused name, so the directory has to be made here.
        folder.createDirectory();
    }

    ~BenchStorage() override { folder.deleteRecursively(); }
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

/** Appends the first channel of every block it sees to a buffer allocated up front. */
class CapturePlugin : public kalvo::engine::Plugin
{
public:
    // The whole buffer is allocated here, on the message thread, so that applyToBuffer never has
    // to allocate on the audio thread.
    CapturePlugin (kalvo::engine::Edit& e, size_t maxSamples)
        : kalvo::engine::Plugin ({ e, juce::ValueTree (kalvo::engine::Plugin::pluginTag), true }), samples (maxSamples)
    {
    }

    juce::String getName() const override { return "Capture"; }
    juce::String getPluginType() override { return "capture"; }
    void initialise (const kalvo::engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}

    // Runs on the audio thread and only reads the block, so the sound passes on unchanged.
    void applyToBuffer (const kalvo::engine::PluginRenderContext& rc) noexcept override
    {
        if (rc.destBuffer == nullptr || ! armed.load())
            return;

        // Relaxed is enough because this method is the only writer of count.
        auto written = count.load (std::memory_order_relaxed);
        // The last block is cut to the room left: with 100 places free and a 256-sample block, 100
        // samples are copied. Once the buffer is full, n is 0 and later blocks are dropped.
        const auto n = std::min ((size_t) rc.bufferNumSamples, samples.size() - written);
        std::copy_n (rc.destBuffer->getReadPointer (0, rc.bufferStartSample), n, samples.begin() + (long) written);
        // Published after the copy, so a reader that loads count sees finished samples below it.
        count.store (written + n, std::memory_order_release);
    }

    std::vector<float> samples;
    std::atomic<size_t> count { 0 };
    std::atomic<bool> armed { false };
};

/** Records when each device callback starts and how many samples came before it. */
struct CallbackTimes : public juce::AudioIODeviceCallback
{
    explicit CallbackTimes (size_t maxCallbacks) : times (maxCallbacks), samples (maxCallbacks) {}

    // Runs on the device's thread. The fields are plain, not atomic, so main reads them only after
    // removeAudioCallback.
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        // When the arrays are full, recording ends but total keeps counting.
        if (count < times.size())
        {
            times[count] = now;
            // Stored before this block is added: with 256-sample blocks the entries run 0, 256,
            // 512.
            samples[count] = total;
            ++count;
        }

        total += numSamples;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::vector<double> times, samples;
    size_t count = 0;
    double total = 0.0;
};

// Sixteen steps of 0.25 beats fill 4 beats, or 2 s at 120 BPM. All notes share one pitch and
// velocity, so their onsets have the same shape and can be compared.
std::unique_ptr<kalvo::Pattern> makeSixteenths()
{
    auto pattern = std::make_unique<kalvo::Pattern>();
    pattern->clearNotes();

    for (int step = 0; step < 16; ++step)
    {
        kalvo::Note note;
        note.start = step * noteBeats;
        note.duration = gateBeats;
        note.pitch = 69;
        note.velocity = 0.8f;
        pattern->addNote (note);
    }

    return pattern;
}

/** Sample positions where the signal rises above the threshold after a quiet stretch. */
std::vector<double> findOnsets (const std::vector<float>& x, size_t n, double sampleRate)
{
    std::vector<double> onsets;
    const auto quietSamples = (size_t) (quietBeforeOnsetMs * sampleRate / 1000.0);
    // Starts as if a quiet stretch had just ended, so a sound at the very first sample counts as
    // an onset.
    size_t quiet = quietSamples;

    for (size_t i = 0; i < n; ++i)
    {
        if (std::abs (x[i]) < onsetThreshold)
        {
            ++quiet;
            continue;
        }

        // At 48 kHz this asks for 960 quiet samples in a row. The brief zero crossings inside a
        // note are far shorter than that, so a note yields one onset, at its first loud sample.
        if (quiet >= quietSamples)
            onsets.push_back ((double) i);

        quiet = 0;
    }

    return onsets;
}

// Nearest rank on a sorted copy, so the caller's order is kept: for four values and p = 0.5,
// llround (1.5) picks index 2. p of 0 and 1 give the smallest and largest value; an empty list
// gives 0.
double percentile (std::vector<double> v, double p)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[(size_t) std::llround (p * (double) (v.size() - 1))];
}
} // namespace

int main (int argc, char** argv)
{
    // Text that is not a number reads as 0 and so becomes the 2 s minimum.
    const auto seconds = argc > 1 ? std::max (2.0, std::atof (argv[1])) : defaultSeconds;
    juce::ScopedJuceInitialiser_GUI juce;

    kalvo::engine::Engine engine (std::make_unique<BenchStorage>(), std::make_unique<kalvo::engine::UIBehaviour>());
    auto& devices = engine.getDeviceManager();

    if (auto error = devices.initialise(); error.isNotEmpty() || devices.getCurrentAudioDevice() == nullptr)
    {
        std::printf ("no audio device (%s): start scripts/start-jack.sh and source build/jack.env\n",
                     error.toRawUTF8());
        return 1;
    }

    const auto sampleRate = devices.getSampleRate();
    const auto blockSize = devices.getBlockSize();
    const auto gridSamples = noteBeats * 60.0 / bpm * sampleRate;

    // Declared outside the block below because the project, the tracks and the playback context
    // they are read from are gone when it ends.
    int latencySamples = 0, lateMessages = 0;
    std::vector<double> onsets;
    size_t captured = 0;
    // Room for 4 s more than the run: 60 s at 48 kHz in 256-sample blocks gives 12000 entries.
    CallbackTimes callbacks ((size_t) ((seconds + 4.0 * settleSeconds) * sampleRate / blockSize));

    {
        kalvo::KalvoProject project (engine);
        project.setTempo (bpm);
        auto* mixer = project.addNode (std::make_unique<kalvo::MixerNode>());
        auto* pattern = project.addNode (makeSixteenths());
        auto* synth = dynamic_cast<kalvo::PluginNode*> (project.loadInternalPluginAsNode ("quadrel"));

        if (synth == nullptr)
        {
            std::printf ("could not create a FourOsc node\n");
            return 1;
        }

        // The synth's own default sound (a new node starts with a random factory preset), then
        // a square wave with a 1 ms attack: its onset does not depend on the oscillator's phase.
        if (auto* osc = dynamic_cast<kalvo::engine::FourOscPlugin*> (synth->getPlugin()))
        {
            // Automatable parameters and the plain state values are reset separately, since this
            // loop covers only the former.
            for (auto* p : osc->getAutomatableParameters())
                p->resetToDefault();

            for (auto* o : osc->oscParams)
                o->waveShapeValue.resetToDefault();

            osc->filterTypeValue.resetToDefault();
            osc->voiceModeValue.resetToDefault();
            osc->voicesValue.resetToDefault();
            osc->state.setProperty ("waveShape1", 2, nullptr);
            osc->ampAttack->setParameter (0.001f, juce::dontSendNotification);
            osc->ampDecay->setParameter (0.001f, juce::dontSendNotification);
            osc->ampSustain->setParameter (100.0f, juce::dontSendNotification);
            // The short release lets each note die away well before the next one starts.
            osc->ampRelease->setParameter (0.002f, juce::dontSendNotification);
        }

        project.connectNodes (pattern, 0, synth, 0);
        project.connectNodes (synth, 0, mixer, 0);
        project.ensureMasterTrack();

        auto* master = project.getMasterTrack();
        // This reference keeps the plugin, and the samples in it, alive whatever the plugin list
        // does with its own.
        auto capture = juce::ReferenceCountedObjectPtr<CapturePlugin> (
            new CapturePlugin (*project.getEdit(), (size_t) ((seconds + 2.0 * settleSeconds) * sampleRate)));
        // Inserted at the end of the list, so it captures what the master track's other plugins
        // put out.
        master->pluginList.insertPlugin (capture.get(), master->pluginList.size());
        project.getEdit()->getTransport().ensureContextAllocated (true);

        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (settleSeconds * 1000.0));
        // Timing and capture are switched on before play, so the first note cannot be missed.
        devices.addAudioCallback (&callbacks);
        capture->armed = true;
        project.play();
        // The extra half second lets notes delayed by the latency still reach the capture.
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) ((seconds + 0.5) * 1000.0));
        project.stop();
        capture->armed = false;
        devices.removeAudioCallback (&callbacks);
        // A block that passed the armed check just before it was cleared gets time to finish
        // before the samples are read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        captured = capture->count.load();
        onsets = findOnsets (capture->samples, captured, sampleRate);
        if (auto* context = project.getEdit()->getTransport().getCurrentPlaybackContext())
            latencySamples = context->getLiveMidiLatencySamples();

        for (auto* track : project.getEdit()->getAudioTracks())
            lateMessages += track->getNumLateLiveMidiMessages();

        master->pluginList.removePlugin (capture.get());
    }

    devices.closeDevices();

    std::printf ("%.0f s of 16th notes at %.0f BPM into FourOsc, live on %s at %.0f Hz, %d-sample blocks\n", seconds,
                 bpm, devices.deviceManager.getCurrentAudioDeviceType().toRawUTF8(), sampleRate, blockSize);
    // For 60 s the expected count is 60 * 120 / 60 / 0.25 = 480; the extra half second of playing
    // is not included.
    std::printf ("captured %.1f s, %zu onsets (%.0f expected)\n", (double) captured / sampleRate, onsets.size(),
                 std::floor (seconds * bpm / 60.0 / noteBeats));
    std::printf ("live MIDI latency (reported): %d samples = %.3f ms; late messages (played at once): %d\n",
                 latencySamples, latencySamples * 1000.0 / sampleRate, lateMessages);

    // How the device's sample clock keeps to the wall clock: the callbacks' start times
    // against the samples before them, and the steps where the device lost time.
    if (callbacks.count > 2)
    {
        const auto n = (double) callbacks.count;
        double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;

        for (size_t i = 0; i < callbacks.count; ++i)
        {
            sx += callbacks.samples[i];
            sy += callbacks.times[i];
            sxx += callbacks.samples[i] * callbacks.samples[i];
            sxy += callbacks.samples[i] * callbacks.times[i];
        }

        // Least-squares line of callback time over samples played. Its slope is the measured
        // length of a sample in wall-clock milliseconds.
        const auto msPerSample = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const auto intercept = (sy - msPerSample * sx) / n;
        double worstJitter = 0.0;
        int steps = 0;
        double previous = 0.0;

        for (size_t i = 0; i < callbacks.count; ++i)
        {
            const auto residual = callbacks.times[i] - (intercept + msPerSample * callbacks.samples[i]);
            worstJitter = std::max (worstJitter, std::abs (residual));
            // Counts only a rise of more than 1 ms from one callback to the next: residuals of 0.2
            // then 1.5 count once, and falling back does not count.
            steps += i > 0 && residual - previous > 1.0 ? 1 : 0;
            previous = residual;
        }

        // Positive ppm means the device runs faster than the wall clock. If a sample takes 0.01 %
        // longer than nominal, this prints about -100 ppm.
        std::printf ("device clock: %.1f ppm against the wall clock, callback start jitter up to %.3f ms, %d jumps "
                     "over 1 ms (lost device time)\n",
                     (1000.0 / sampleRate / msPerSample - 1.0) * 1.0e6, worstJitter, steps);
    }

    // Too few onsets for the statistics and the line fit below, whose divisor needs onsets at
    // different times.
    if (onsets.size() < 3)
        return 1;

    // Each onset's place on the grid, then the fixed latency that fits them best (their median offset).
    std::vector<double> offsets, gapsMs;

    for (size_t i = 0; i < onsets.size(); ++i)
    {
        // Rounds to the nearest grid step counted from the first onset, so a missing note skips an
        // index instead of shifting all later ones. With a 6000-sample grid and onsets at 1000 and
        // 19010, the second gets index 3 and offset 1010.
        const auto index = std::round ((onsets[i] - onsets.front()) / gridSamples);
        offsets.push_back (onsets[i] - index * gridSamples);

        if (i > 0)
            gapsMs.push_back ((onsets[i] - onsets[i - 1]) * 1000.0 / sampleRate);
    }

    // The median is hardly moved by a few late notes, so those show up as deviations rather than
    // as latency.
    const auto latency = percentile (offsets, 0.5);
    std::vector<double> deviationsMs;
    size_t within025 = 0, within1 = 0;

    for (auto o : offsets)
    {
        const auto d = (o - latency) * 1000.0 / sampleRate;
        deviationsMs.push_back (std::abs (d));
        within025 += std::abs (d) <= 0.25 ? 1 : 0;
        within1 += std::abs (d) <= 1.0 ? 1 : 0;
    }

    // Drift of the device against the grid: the slope of the offsets over time.
    double sumT = 0.0, sumO = 0.0, sumTT = 0.0, sumTO = 0.0;

    for (size_t i = 0; i < onsets.size(); ++i)
    {
        const auto t = onsets[i] / sampleRate;
        sumT += t;
        sumO += offsets[i];
        sumTT += t * t;
        sumTO += t * offsets[i];
    }

    const auto count = (double) onsets.size();
    // Least-squares slope, in samples of offset per second of capture.
    const auto slope = (count * sumTO - sumT * sumO) / (count * sumTT - sumT * sumT);

    std::printf ("deviation from a fixed-latency grid: %.1f %% within 0.25 ms, %.1f %% within 1 ms\n",
                 100.0 * (double) within025 / count, 100.0 * (double) within1 / count);
    std::printf ("  |deviation| median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n",
                 percentile (deviationsMs, 0.5), percentile (deviationsMs, 0.99), percentile (deviationsMs, 1.0));
    // Gaps are taken between neighbours, so a missing note appears here as about 250 ms although
    // the grid deviations above do not show it.
    std::printf ("gaps between onsets: %.3f .. %.3f ms (meant: %.3f ms), 1st..99th percentile %.3f .. %.3f ms\n",
                 percentile (gapsMs, 0.0), percentile (gapsMs, 1.0), gridSamples * 1000.0 / sampleRate,
                 percentile (gapsMs, 0.01), percentile (gapsMs, 0.99));
    // A slope of 0.8 samples per second at 48 kHz is 48 samples, or 1 ms, per minute.
    std::printf ("drift of the onsets against the grid: %.3f ms per minute\n", slope * 60.0 * 1000.0 / sampleRate);
    // Exit code 0 needs every onset within 0.25 ms of the grid, and 2 means at least one was
    // further off. The earlier failures return 1.
    return within025 == onsets.size() ? 0 : 2;
}
