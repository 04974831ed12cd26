#pragma once

#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "support/ProjectTestHelpers.h"
#include "ui/look/KalvoTheme.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kalvo::test
{

/** The pairs of visible text-bearing controls (labels, combo boxes, buttons) at any depth
    below the panel whose bounds overlap, as "a and b" texts; empty when none do. */
inline juce::StringArray overlappingTextControls (juce::Component& panel)
{
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> texts;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (! child->isVisible() || child->getBounds().isEmpty())
                continue;
            if (dynamic_cast<juce::Label*> (child) != nullptr || dynamic_cast<juce::ComboBox*> (child) != nullptr
                || dynamic_cast<juce::Button*> (child) != nullptr)
                texts.emplace_back (child->getTitle() + "/" + child->getName(),
                                    panel.getLocalArea (child->getParentComponent(), child->getBounds()));
            else
                collect (*child);
        }
    };
    collect (panel);

    juce::StringArray overlaps;
    if (texts.size() < 10)
        overlaps.add ("only " + juce::String ((int) texts.size()) + " text controls found");
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
            if (texts[i].second.intersects (texts[j].second))
                overlaps.add (texts[i].first + " and " + texts[j].first);
    return overlaps;
}

/** A project with the built-in plug-ins, a panel of the kind opened on one of its
    instrument nodes at a width (its preferred height), and the edits it reports. */
template <typename Panel>
struct InstrumentPanelFixture : public ::testing::Test
{
    InstrumentPanelFixture() { KalvoEngine::registerBuiltInPluginTypes (*p.engine); }
    ~InstrumentPanelFixture() override { KalvoTheme::setTheme (KalvoTheme::dark); }

    ManualClockProject p;
    juce::StringArray changes;

    PluginNode* addInstrument (const juce::String& type)
    {
        auto* node = p.project->loadInternalPluginAsNode (type);
        return node != nullptr ? node->asPluginNode() : nullptr;
    }

    std::unique_ptr<Panel> open (PluginNode* node, int width)
    {
        auto panel = std::make_unique<Panel> (node);
        panel->project = p.project.get();
        panel->onNodeChanged = [this] (bool commit) { changes.add (commit ? "commit" : "live"); };
        panel->setNode (node);
        panel->setSize (width, 1);
        panel->setSize (width, panel->getPreferredHeight());
        return panel;
    }
};

/** How bright a stretch of channel 0 sounds: the rms of the sample steps over the rms,
    which rises with the spectrum's centroid. */
inline double brightness (const juce::AudioBuffer<float>& b, int start, int end)
{
    double steps = 0, level = 0;
    const auto* d = b.getReadPointer (0);
    for (int i = std::max (start, 1); i < std::min (end, b.getNumSamples()); ++i)
    {
        steps += (d[i] - d[i - 1]) * (d[i] - d[i - 1]);
        level += d[i] * d[i];
    }
    return level > 0 ? std::sqrt (steps / level) : 0.0;
}

} // namespace kalvo::test
