// The waveform display of a long file in JUCE's software renderer: one full paint of
// the display at zoom 1, 4 and 32 (goal: under 4 ms at any zoom), while the thumbnail
// is still being built on its worker and once it is complete. The paint draws from the
// node's thumbnail only: it never reads the file.
//   kalvo_waveformpaint_bench [seconds] [channels] [frames]
#include "BenchSupport.h"

#include "composition/sampling/Waveform.h"
#include "ui/editors/samples/WaveformDisplay.h"
#include "ui/look/KalvoLookAndFeel.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
constexpr double rate = 44100.0;

/** Writes seconds of a slowly swelling tone in blocks, so that an hour never sits in memory. */
bool writeLongFile (const juce::File& file, double seconds, int channels)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) channels, 16, {}, 0));

    if (writer == nullptr)
        return false;

    constexpr int block = 65536;
    juce::AudioBuffer<float> buffer (channels, block);
    const auto total = (juce::int64) (seconds * rate);

    for (juce::int64 done = 0; done < total; done += block)
    {
        const auto n = (int) std::min ((juce::int64) block, total - done);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto t = (double) (done + i) / rate;
                buffer.setSample (c, i, (float) (0.5 * std::sin (t * 0.05) * std::sin (t * 440.0 * 6.283)));
            }

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return false;
    }

    return true;
}

double paintMs (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    const auto start = kalvo::bench::threadCpuSeconds();
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return (kalvo::bench::threadCpuSeconds() - start) * 1000.0;
}

void measure (kalvo::WaveformDisplay& display, const char* when, int frames)
{
    for (const auto zoom : { 1.0f, 4.0f, 32.0f })
    {
        display.zoomAround (zoom / display.getZoom(), display.getFrame().getCentreX());
        std::vector<double> ms;
        for (int i = 0; i < frames; ++i)
            ms.push_back (paintMs (display));
        const auto spread = kalvo::bench::spreadOf (ms);
        std::printf ("%-22s zoom %4.0f: median %.2f ms, worst %.2f ms (goal < 4 ms)\n", when, zoom, spread.median,
                     *std::max_element (ms.begin(), ms.end()));
    }
}
} // namespace

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 600.0;
    const auto channels = argc > 2 ? juce::jlimit (1, 2, std::atoi (argv[2])) : 2;
    const auto frames = argc > 3 ? std::max (1, std::atoi (argv[3])) : 30;
    juce::ScopedJuceInitialiser_GUI gui;
    kalvo::bench::pinToCurrentCore();
    kalvo::KalvoLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto file = folder.getFile().getChildFile ("long.wav");
    std::printf ("writing %.0f s of %d-channel audio...\n", seconds, channels);

    if (! writeLongFile (file, seconds, channels))
    {
        std::printf ("could not write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }

    {
        kalvo::Waveform node;
        node.tempFolder = folder.getFile().getChildFile ("waves");
        const auto loadStart = juce::Time::getMillisecondCounterHiRes();

        if (! node.loadAudioFile (file))
            return 1;

        std::printf ("load (copy and facts): %.0f ms; %.0f MB\n", juce::Time::getMillisecondCounterHiRes() - loadStart,
                     (double) file.getSize() / 1.0e6);
        node.loopStart = node.length * 0.25;
        node.loopEnd = node.length * 0.75;

        kalvo::WaveformDisplay display;
        display.nodeSource = [&node] { return &node; };
        display.setSize (1400, 240);
        display.nodeChanged();

        measure (display, "while the peaks load", frames);

        const auto waitStart = juce::Time::getMillisecondCounterHiRes();
        while (! node.getThumbnail().isFullyLoaded() && juce::Time::getMillisecondCounterHiRes() - waitStart < 600000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        std::printf ("peaks complete after %.0f ms on the thumbnail's worker\n",
                     juce::Time::getMillisecondCounterHiRes() - waitStart);

        measure (display, "with all peaks", frames);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    folder.getFile().deleteRecursively();
    return 0;
}
