/*
 * Shows a list of sections beside a scrolling view of the selected one. Selecting a row leads the
 * list box to call selectedRowsChanged, which gives the viewer its width, then the body, and
 * scrolls to the top. The title and body arrays are matched by index.
 */
#include "ui/dialogs/DocContentComponent.h"

#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

DocContentComponent::DocContentComponent (const juce::StringArray& sectionTitles,
                                          const juce::StringArray& sectionBodies)
    : titles (sectionTitles), bodies (sectionBodies)
{
    sectionList.setRowHeight (rowHeight);
    sectionList.setColour (juce::ListBox::backgroundColourId, KalvoTheme::background());
    sectionList.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    // The viewer is a member, so false keeps the viewport from deleting it.
    viewport.setViewedComponent (&viewer, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (sectionList);
    addAndMakeVisible (viewport);
    // Setting the size runs resized(), so the viewer has a width before the first section is
    // selected and laid out.
    setSize (defaultWidth, defaultHeight);
    sectionList.selectRow (0);
}

void DocContentComponent::resized()
{
    auto area = getLocalBounds();
    sectionList.setBounds (area.removeFromLeft (std::min (listWidth, area.getWidth())));
    viewport.setBounds (area);

    if (const auto width = viewport.getMaximumVisibleWidth(); width > 0)
        viewer.setSize (width, viewer.getHeight());
    // Text wraps to the width, so the heights have to be worked out again after it changes.
    viewer.layoutBlocks();
}

// Behind a section shorter than the viewport.
void DocContentComponent::paint (juce::Graphics& g) { g.fillAll (KalvoTheme::background()); }

int DocContentComponent::getNumRows() { return titles.size(); }

void DocContentComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (selected)
    {
        g.fillAll (KalvoTheme::background());
        g.fillAll (KalvoTheme::accent().withAlpha (0.3f));
    }
    else
    {
        g.fillAll (KalvoTheme::background());
    }

    g.setColour (selected ? KalvoTheme::text() : KalvoTheme::textDim());
    g.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    g.drawText (titles[row], 12, 0, width - 16, height, juce::Justification::centredLeft, true);
}

void DocContentComponent::selectedRowsChanged (int lastRowSelected)
{
    // Clearing the selection passes -1, which leaves the last section showing.
    if (! juce::isPositiveAndBelow (lastRowSelected, bodies.size()))
        return;

    if (const auto width = viewport.getMaximumVisibleWidth(); width > 0)
        viewer.setSize (width, viewer.getHeight());
    viewer.setContent (bodies[lastRowSelected]);
    viewport.setViewPosition (0, 0);
}

} // namespace kalvo
