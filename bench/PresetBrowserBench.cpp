// The preset library and its browser with 5,000 presets (each of three tags: one
// all share, one of 50 groups and one of its own) and one preset of 100,000 tags:
// the scan, the browser's first fill, a click on a tag chip (goal: under 50 ms)
// and a full paint of the panel at 1200 x 300.
//   kalvo_presetbrowser_bench [clicks]
#include "BenchSupport.h"

#include "core/presets/PresetManager.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/panels/PresetBrowserPanel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int numPresets = 5000, numGroups = 50, floodTags = 100000;

void writePreset (const juce::File& file, const juce::String& name, const juce::String& tags)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<KalvoPreset><Metadata name=\"" + name + "\" category=\"Pattern\" tags=\"" + tags
                          + "\"/><NodeState type=\"0\"/></KalvoPreset>");
}

double msSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }
} // namespace

int main (int argc, char** argv)
{
    const auto clicks = argc > 1 ? std::max (1, std::atoi (argv[1])) : 20;

    juce::ScopedJuceInitialiser_GUI gui;
    kalvo::KalvoLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    const juce::TemporaryFile temp;
    const auto folder = temp.getFile().getChildFile ("Presets");

    for (int i = 0; i < numPresets; ++i)
        writePreset (folder.getChildFile ("many/" + juce::String (i) + ".klp"), "Preset " + juce::String (i),
                     "all,group" + juce::String (i % numGroups) + ",own" + juce::String (i));

    juce::StringArray flood;
    for (int i = 0; i < floodTags; ++i)
        flood.add ("flood" + juce::String (i));
    writePreset (folder.getChildFile ("flood.klp"), "Flood", flood.joinIntoString (","));

    {
        kalvo::PresetManager manager (folder);
        auto start = juce::Time::getMillisecondCounterHiRes();
        manager.scanPresets();
        std::printf ("scan of %d presets: %.0f ms\n", manager.getNumPresets(), msSince (start));

        start = juce::Time::getMillisecondCounterHiRes();
        kalvo::PresetBrowserPanel panel (manager);
        panel.setSize (1200, 300);
        std::printf ("browser filled: %.1f ms, %zu chips\n", msSince (start), panel.getTagChips().size());

        std::vector<double> times;

        for (int c = 0; c < clicks; ++c)
        {
            // On and off again: each click filters the list and rebuilds the chips.
            for (auto* chip : panel.getTagChips())
                if (chip->getButtonText() == (c % 2 == 0 ? "group40" : "group41"))
                {
                    // What a click runs: the toggle flips, then its handler.
                    start = juce::Time::getMillisecondCounterHiRes();
                    chip->setToggleState (true, juce::dontSendNotification);
                    chip->onClick();
                    times.push_back (msSince (start));
                    break;
                }

            panel.resetFilters();
        }

        std::sort (times.begin(), times.end());
        if (! times.empty())
            std::printf (
                "tag click with %d presets: median %.2f ms, worst %.2f ms over %zu clicks (goal: under 50 ms)\n",
                numPresets + 1, times[times.size() / 2], times.back(), times.size());

        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        start = juce::Time::getMillisecondCounterHiRes();
        {
            juce::Graphics g (image);
            panel.paintEntireComponent (g, true);
        }
        std::printf ("full paint: %.2f ms\n", msSince (start));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return 0;
}
