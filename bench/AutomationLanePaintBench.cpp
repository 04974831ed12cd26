// The automation lane editor in JUCE's software renderer: one full paint of a curve over
// songs of 16,384, 262,144 and 1,000,000 beats, whole and zoomed in 16 times. The grid
// lines drawn are as many as the width holds, so the cost must not grow with the length.
//   kalvo_automationlanepaint_bench [frames]
#include "composition/modulation/AutomationSource.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/song/panels/AutomationLanePanel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr int width = 1200, height = 160, numPoints = 64;

void report (const char* label, std::vector<double> ms)
{
    std::sort (ms.begin(), ms.end());
    std::printf ("%-42s median %.2f ms, best %.2f ms, worst %.2f ms (%d frames)\n", label, ms[ms.size() / 2],
                 ms.front(), ms.back(), (int) ms.size());
}
} // namespace

int main (int argc, char** argv)
{
    const int frames = argc > 1 ? std::max (1, std::atoi (argv[1])) : 50;
    juce::ScopedJuceInitialiser_GUI gui;
    kalvo::KalvoLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, width, height, true);

    for (const double length : { 16384.0, 262144.0, 1000000.0 })
    {
        kalvo::AutomationSource source;
        for (int i = 0; i <= numPoints; ++i)
            source.addBreakpoint (length * i / numPoints, i % 2 == 0 ? -0.8f : 0.8f);

        kalvo::AutomationLanePanel panel (&source);
        panel.setLookAndFeel (&lookAndFeel);
        panel.setSize (width, height);
        panel.recomputeContentLength();

        for (const float zoom : { 1.0f, kalvo::AutomationLanePanel::maxZoom })
        {
            if (zoom > 1.0f)
                panel.zoomAround (zoom, 0.0f);

            std::vector<double> ms;
            for (int i = 0; i < frames; ++i)
            {
                const auto start = std::chrono::steady_clock::now();
                {
                    juce::Graphics g (image);
                    panel.paintEntireComponent (g, true);
                }
                ms.push_back (
                    std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
            }

            char label[64];
            std::snprintf (label, sizeof label, "full paint, %.0f beats, zoom %.0f", length, zoom);
            report (label, std::move (ms));
        }

        panel.setLookAndFeel (nullptr);
    }

    return 0;
}
