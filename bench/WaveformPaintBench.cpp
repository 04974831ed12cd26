// The sample displays of a long file in JUCE's software renderer: one full paint of
// the Waveform display and the Slicer display at zoom 1, 4 and 32 and of the Granular
// display (goal: under 4 ms at any zoom), while the thumbnail is still being built on
// its worker and once it is complete. The paint draws from the node's thumbnail only:
// it never reads the file. Slicer and Granular decode their audio whole and take at
// most 512 MB of it, so their file is mono at 22.05 kHz (an hour fits), sliced in
// sixteenths.
//   kalvo_waveformpaint_bench [seconds] [channels] [frames]
#include "BenchSupport.h"

#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "ui/editors/samples/GranularWaveformDisplay.h"
#include "ui/editors/samples/SlicerWaveformDisplay.h"
#include "ui/editors/samples/WaveformDisplay.h"
#include "ui/look/KalvoLookAndFeel.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
/** Writes seconds of a slowly swelling tone in blocks, so that an hour never sits in memory. */
bool writeLongFile (const juce::File& file, double seconds, int channels, double rate = 44100.0)
{
    // The writer takes over the stream and completes the WAV header when it is destroyed, so the
    // file is ready to load once this function has returned.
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
        // The last block is usually shorter: 600 s at 44.1 kHz is 26,460,000 samples, which makes
        // 403 full blocks and one of 48,992.
        const auto n = (int) std::min ((juce::int64) block, total - done);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
            {
                // Time comes from the position in the whole file, not in the block, so the tone
                // runs on without a jump at block borders.
                const auto t = (double) (done + i) / rate;
                // The slow sine swells and fades about once every 63 s, so the peaks differ along
                // the file; the level stays within 0.5.
                buffer.setSample (c, i, (float) (0.5 * std::sin (t * 0.05) * std::sin (t * 440.0 * 6.283)));
            }

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return false;
    }

    return true;
}

// Paints the component and its children once into an off-screen image and returns the cost in
// milliseconds. It counts this thread's CPU time, so the thumbnail worker's load is left out, and
// the image is allocated before the clock starts.
double paintMs (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    const auto start = kalvo::bench::threadCpuSeconds();
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return (kalvo::bench::threadCpuSeconds() - start) * 1000.0;
}

/** zoomTo null: a display without zoom, measured once. */
void measure (juce::Component& display, const std::function<void (float)>& zoomTo, const char* when, int frames)
{
    for (const auto zoom : { 1.0f, 4.0f, 32.0f })
    {
        // Zooming happens outside paintMs, so its cost is not part of the figures.
        if (zoomTo)
            zoomTo (zoom);

        std::vector<double> ms;
        // frames must be at least 1, or max_element below would have nothing to point at; main
        // sees to that.
        for (int i = 0; i < frames; ++i)
            ms.push_back (paintMs (display));
        const auto spread = kalvo::bench::spreadOf (ms);
        std::printf ("%-34s zoom %4.0f: median %.2f ms, worst %.2f ms (goal < 4 ms)\n", when, zoomTo ? zoom : 1.0f,
                     spread.median, *std::max_element (ms.begin(), ms.end()));

        if (! zoomTo)
            return;
    }
}

// Runs the message loop in 20 ms slices until the thumbnail is complete, for ten minutes at most.
// Call it on the message thread. The clock starts here, so paints made before the call are not in
// the printed time.
void waitForPeaks (juce::AudioThumbnail& thumbnail)
{
    const auto waitStart = juce::Time::getMillisecondCounterHiRes();
    while (! thumbnail.isFullyLoaded() && juce::Time::getMillisecondCounterHiRes() - waitStart < 600000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    std::printf ("peaks complete after %.0f ms on the thumbnail's worker\n",
                 juce::Time::getMillisecondCounterHiRes() - waitStart);
}

/** The Slicer and Granular displays of one long mono file. */
int measureDecodedSources (const juce::File& folder, double seconds, int frames)
{
    // A failure in this function returns 1, which main passes on as the exit code.
    const auto file = folder.getChildFile ("long mono.wav");
    std::printf ("writing %.0f s of mono audio at 22.05 kHz...\n", seconds);

    if (! writeLongFile (file, seconds, 1, 22050.0))
        return 1;

    {
        // This scope destroys the slicer and its display before the granular node loads, so the
        // two never hold their audio at the same time.
        kalvo::Slicer node;
        node.tempFolder = folder.getChildFile ("waves");
        const auto loadStart = juce::Time::getMillisecondCounterHiRes();
        juce::String error;

        if (! node.loadAudioFile (file, &error))
        {
            std::printf ("the slicer refused the file: %s\n", error.toRawUTF8());
            return 1;
        }

        // Slicing comes before the display is set up, so the markers are there from the first
        // paint, and its time is part of the printed load figure.
        node.applyStraightSlices (2);
        std::printf ("slicer load (copy and decode): %.0f ms; %d slices\n",
                     juce::Time::getMillisecondCounterHiRes() - loadStart, (int) node.getSliceMarkers().size());

        kalvo::SlicerWaveformDisplay display;
        // The display reaches the node through this reference, so the node is declared first and
        // outlives it.
        display.nodeSource = [&node] { return &node; };
        display.setSize (1400, 240);
        display.nodeChanged();
        // zoomAround takes a factor relative to the current zoom, hence the division: going from 4
        // to 32 passes 8, and the second round's return from 32 to 1 passes 1/32. The centre of
        // the frame is the anchor.
        const auto zoomTo = [&display] (float zoom)
        { display.zoomAround (zoom / display.getZoom(), display.getFrame().getCentreX()); };

        // This round has to come straight after loading; once waitForPeaks has returned, the
        // unfinished state can't be measured any more.
        measure (display, zoomTo, "slicer, while the peaks load", frames);
        waitForPeaks (node.getThumbnail());
        measure (display, zoomTo, "slicer, with all peaks", frames);
    }

    kalvo::Granular node;
    node.tempFolder = folder.getChildFile ("waves");

    if (! node.loadAudioFile (file))
        return 1;

    kalvo::GranularWaveformDisplay display;
    display.nodeSource = [&node] { return &node; };
    display.setSize (1400, 180);
    // The empty function tells measure that there is no zoom, so it runs one round and prints zoom
    // 1.
    measure (display, {}, "granular, while the peaks load", frames);
    waitForPeaks (node.getThumbnail());
    measure (display, {}, "granular, with all peaks", frames);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Text that isn't a number reads as 0 and is raised to the minimum, here 1 s; the channels are
    // held to 1 or 2 and the frames to at least 1.
    const auto seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 600.0;
    const auto channels = argc > 2 ? juce::jlimit (1, 2, std::atoi (argv[2])) : 2;
    const auto frames = argc > 3 ? std::max (1, std::atoi (argv[3])) : 30;
    juce::ScopedJuceInitialiser_GUI gui;
    kalvo::bench::pinToCurrentCore();
    kalvo::KalvoLookAndFeel lookAndFeel;
    // JUCE keeps only a pointer to this object, so the default is reset below before lookAndFeel
    // is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // Used for its unique name only: the path becomes a folder, which needs the recursive delete
    // at the end because a plain delete can't remove a folder with content.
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

        // The size is in millions of bytes: the default 600 s of 16-bit stereo prints as 106 MB.
        std::printf ("load (copy and facts): %.0f ms; %.0f MB\n", juce::Time::getMillisecondCounterHiRes() - loadStart,
                     (double) file.getSize() / 1.0e6);
        // The length is known only after loading, so the loop, the middle half of the file, is set
        // here.
        node.loopStart = node.length * 0.25;
        node.loopEnd = node.length * 0.75;

        kalvo::WaveformDisplay display;
        display.nodeSource = [&node] { return &node; };
        display.setSize (1400, 240);
        display.nodeChanged();

        const auto zoomTo = [&display] (float zoom)
        { display.zoomAround (zoom / display.getZoom(), display.getFrame().getCentreX()); };
        measure (display, zoomTo, "waveform, while the peaks load", frames);
        waitForPeaks (node.getThumbnail());
        measure (display, zoomTo, "waveform, with all peaks", frames);
    }

    // The long file goes before the mono one is written, so the disk needn't hold both.
    file.deleteFile();
    // The result is kept rather than returned at once, so that the clean-up below also runs when a
    // load has failed.
    const auto decoded = measureDecodedSources (folder.getFile(), seconds, frames);

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    folder.getFile().deleteRecursively();
    return decoded;
}
