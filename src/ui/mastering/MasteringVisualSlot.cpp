/*
 * Copies every feed into its own members, then paints a titled frame from the module index and the
 * theme colours alone.
 */
#include "ui/mastering/MasteringVisualSlot.h"

#include "ui/look/FontCache.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/mastering/EditorColours.h"

namespace kalvo::mastering
{

void MasteringVisualSlot::feed (const MasteringState& s, const MeterSnapshot& m, const MasteringVisualSnapshot& v)
{
    // No repaint is needed here, since paint() reads none of these three.
    state = s;
    meters = m;
    snapshot = v;
}

void MasteringVisualSlot::paint (juce::Graphics& g)
{
    namespace ec = editorColours;
    // The half pixel inset keeps the one pixel outline, which is centred on its path, wholly
    // inside the bounds.
    const auto b = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (ec::themed (*this, KalvoLookAndFeel::panelColourId,
                             ec::background (*this).interpolatedWith (ec::text (*this), 0.04f)));
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (ec::hairline (*this));
    g.drawRoundedRectangle (b, 4.0f, 1.0f);
    g.setColour (ec::dimText (*this));
    g.setFont (getCachedFont (11.0f, juce::Font::plain));
    g.drawText (juce::String (moduleDisplayName (module)).toUpperCase(), b.reduced (10.0f, 6.0f),
                juce::Justification::topLeft, true);
}

} // namespace kalvo::mastering
