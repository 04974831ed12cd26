#pragma once

#include "ui/dialogs/DocViewer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** The documentation window's content: the section titles on the left, the
    selected section's body in a scrolling DocViewer on the right. Message thread. */
class DocContentComponent : public juce::Component, public juce::ListBoxModel
{
public:
    static constexpr int defaultWidth = 900, defaultHeight = 650;
    static constexpr int listWidth = 180, rowHeight = 28;

    DocContentComponent (const juce::StringArray& titles, const juce::StringArray& bodies);

    void resized() override;
    void paint (juce::Graphics&) override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    juce::ListBox& getSectionList() noexcept { return sectionList; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    DocViewer& getViewer() noexcept { return viewer; }

private:
    juce::StringArray titles, bodies;
    juce::ListBox sectionList { "Sections", this };
    juce::Viewport viewport;
    DocViewer viewer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocContentComponent)
};

} // namespace kalvo
