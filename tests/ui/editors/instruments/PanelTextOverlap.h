#pragma once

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

} // namespace kalvo::test
