#pragma once

#include "editors/instruments/InstrumentPanelTestSupport.h"
#include "UiTestHelpers.h"
#include "ui/editors/NodeEditorPanel.h"
#include "ui/look/KalvoTheme.h"

#include <functional>

namespace kalvo::test
{

/** Opens a panel in each of the three themes at each width: no text control overlaps
    another, the display (found by its title) shows more than its fill, and each render
    is kept as a PNG named name-theme<n>-<width>. */
inline void checkPanelInThemes (const std::function<std::unique_ptr<NodeEditorPanel> (int width)>& open,
                                const juce::String& name, const juce::String& displayTitle,
                                std::initializer_list<int> widths)
{
    for (int theme = 0; theme < 3; ++theme)
    {
        KalvoTheme::setTheme (theme);
        const ScopedApplicationLook look;

        for (const auto width : widths)
        {
            auto panel = open (width);
            const auto where = name + " theme " + juce::String (theme) + " width " + juce::String (width);
            const auto overlaps = overlappingTextControls (*panel);
            EXPECT_TRUE (overlaps.isEmpty()) << where << ": " << overlaps.joinIntoString ("; ");

            const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
            savePng (image, name + "-theme" + juce::String (theme) + "-" + juce::String (width));

            juce::Component* display = nullptr;
            for (auto* child : panel->getChildren())
                if (child->getTitle() == displayTitle)
                    display = child;

            ASSERT_NE (display, nullptr) << where;
            EXPECT_GT (display->getHeight(), 60) << where;
            const auto area = display->getBounds().reduced (8);
            EXPECT_TRUE (panel->getLocalBounds().contains (display->getBounds())) << where;
            const auto inside = image.getClippedImage (area);
            EXPECT_GT (countPixelsUnlike (inside, inside.getPixelAt (2, 2)), area.getWidth() * 4)
                << where << ": the audio is drawn";
        }
    }

    KalvoTheme::setTheme (KalvoTheme::dark);
}

} // namespace kalvo::test
