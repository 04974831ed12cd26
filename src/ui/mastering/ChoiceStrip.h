#pragma once

#include "ui/mastering/EditorTab.h"

#include <functional>
#include <memory>
#include <vector>

namespace kalvo::mastering
{

/** A row of exclusive buttons, one per item. Message thread. */
class ChoiceStrip : public juce::Component
{
public:
    ChoiceStrip() = default;

    std::function<void (int index)> onSelect;

    /** Re-creates the buttons only when the texts changed; button `selected` is on (-1: none). */
    void update (const juce::StringArray& items, int selected);

    const std::vector<std::unique_ptr<EditorTab>>& getButtons() const noexcept { return buttons; }

    void resized() override;

private:
    juce::StringArray items;
    std::vector<std::unique_ptr<EditorTab>> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceStrip)
};

} // namespace kalvo::mastering
