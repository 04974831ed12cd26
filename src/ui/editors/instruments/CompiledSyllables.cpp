/*
 * Turns a compiled syllable list into short texts and draws them as a row of chips under a title.
 * setSyllables builds the texts once and keeps them, so paint measures and draws cached strings
 * without walking the phoneme steps again. The same texts, joined, become the tooltip and the
 * accessible description, which therefore name syllables that the row has no room for.
 */
#include "ui/editors/instruments/CompiledSyllables.h"

#include "audio/lirune/PhonemeTable.h"
#include "ui/editors/instruments/LookColour.h"
#include "ui/look/FontCache.h"
#include "ui/look/KalvoLookAndFeel.h"

namespace kalvo
{

juce::String LiruneEditorPanel::CompiledSyllables::chipText (const Syllable& syllable)
{
    if (syllable.blank)
        return "-";

    juce::StringArray symbols;
    // A step whose row lies outside the phoneme table adds no symbol, which keeps the table lookup
    // in range.
    for (const auto& step : syllable.steps)
        if (juce::isPositiveAndBelow (step.row, PhonemeTable::numPhonemes))
            symbols.add (PhonemeTable::get (step.row).name);

    auto text = symbols.joinIntoString (" ").trim();
    if (syllable.accent)
        text = "'" + text;
    if (syllable.hold)
        text << " ~";
    return text;
}

void LiruneEditorPanel::CompiledSyllables::setSyllables (std::shared_ptr<const SyllableList> list)
{
    // Compares pointers, not contents: a new list with equal syllables is still rebuilt and
    // repainted.
    if (list == syllables)
        return;

    syllables = std::move (list);
    chipTexts.clear();
    if (syllables != nullptr)
        for (const auto& syllable : *syllables)
            chipTexts.add (chipText (syllable));

    const auto description = "Compiled syllables: " + chipTexts.joinIntoString ("  /  ");
    setTooltip (description);
    setDescription (description);
    repaint();
}

void LiruneEditorPanel::CompiledSyllables::paint (juce::Graphics& g)
{
    const auto dim = lookColour (*this, KalvoLookAndFeel::dimTextColourId, juce::Label::textColourId, 0.65f);
    auto area = getLocalBounds();
    const auto titleArea = area.removeFromTop (std::min (area.getHeight(), 18));

    g.setFont (getCachedFont (11.0f, juce::Font::plain));
    g.setColour (dim);
    g.drawText ("COMPILED SYLLABLES", titleArea, juce::Justification::centredLeft, true);

    chipsDrawn = 0;
    if (chipTexts.isEmpty())
    {
        g.drawText ("Write lyrics above to build a voice phrase", area, juce::Justification::centredLeft, true);
        return;
    }

    const auto font = getCachedFont (12.0f, juce::Font::plain);
    g.setFont (font);
    const auto chipColour =
        lookColour (*this, KalvoLookAndFeel::inputBackgroundColourId, juce::ResizableWindow::backgroundColourId);
    const int count = chipTexts.size();
    int x = area.getX();

    for (int i = 0; i < count; ++i)
    {
        const int t = (int) std::ceil (font.getStringWidthFloat (chipTexts[i]));
        // Width is the text plus 20, held between 36 and 160: a 50 pixel text gives 70, a 200
        // pixel one 160 with its text cut short.
        const int d = t < 16 ? 36 : std::min (t + 20, 160);
        const int remaining = area.getRight() - x;
        // A chip that is not the last needs 40 pixels beyond its own width, kept for the "+N"
        // mark. With 100 left, a 70 wide chip is drawn if it is the last, otherwise the count
        // takes its place.
        if (remaining < (i == count - 1 ? d : d + 40))
        {
            g.setColour (dim);
            g.drawText ("+" + juce::String (count - i), juce::Rectangle<int> (x, area.getY(), remaining, 28),
                        juce::Justification::centredLeft, false);
            return;
        }

        const juce::Rectangle<int> chip (x, area.getY(), std::min (remaining, d), 28);
        g.setColour (chipColour);
        g.fillRoundedRectangle (chip.toFloat(), 3.0f);
        g.setColour (findColour (juce::Label::textColourId));
        g.drawText (chipTexts[i], chip.reduced (8, 0), juce::Justification::centred, true);
        ++chipsDrawn;
        x += chip.getWidth() + std::min (area.getRight() - x - chip.getWidth(), 6);
    }
}

} // namespace kalvo
