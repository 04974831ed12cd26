/*
 * Fills a chooser with fade lengths and turns its ids back into beats; both lists must stay in
 * step.
 */
#include "ui/scenes/SceneFadeChoices.h"

namespace kalvo::SceneFadeChoices
{

void fill (juce::ComboBox& chooser)
{
    // Clearing first lets fill() run again without duplicate ids.
    chooser.clear (juce::dontSendNotification);
    chooser.addItem ("Instant", 1);
    chooser.addItem ("1 beat", 2);
    chooser.addItem ("2 beats", 3);
    chooser.addItem ("4 beats", 4);
    chooser.addItem ("8 beats", 5);
    chooser.addItem ("16 beats", 6);
    chooser.setSelectedId (defaultId, juce::dontSendNotification);
}

double beatsForId (int id) noexcept
{
    switch (id)
    {
        case 2: return 1.0;
        case 3: return 2.0;
        case 4: return 4.0;
        case 5: return 8.0;
        case 6: return 16.0;
        // "Instant" (id 1) also ends here.
        default: return 0.0;
    }
}

} // namespace kalvo::SceneFadeChoices
