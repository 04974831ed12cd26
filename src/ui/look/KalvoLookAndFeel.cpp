/*
 * Supplies the look and feel's fonts and colours. Each font request first makes sure that one
 * process-wide holder has loaded the embedded faces, then tries the shared font cache, and only on
 * a miss builds a font from a face and stores it. The holder and the cache are shared by all
 * threads and live apart from the look and feel object, and the cache is emptied whenever a holder
 * is created or destroyed. Colours go the other way: the constructor and later theme switches push
 * the palette into JUCE's colour table, where painting code looks them up. The contrast functions
 * keep the error text readable on its panel.
 */
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "base/Logger.h"

#include <BinaryData.h>

#include <cmath>

namespace kalvo
{

//==============================================================================
// The embedded faces, loaded once and kept until JUCE's shutdown.
class KalvoLookAndFeel::FontHolder : private juce::DeletedAtShutdown
{
public:
    static constexpr int iconIndex = numWeights;

    FontHolder()
    {
        // The order is the index into faces: text weights 0 to 4, then the icon face at 5. A new
        // weight has to go in before the icon font, with numWeights raised to match.
        static constexpr const char* resourceNames[] = { "InterLight_otf",  "InterRegular_otf",
                                                         "InterMedium_otf", "InterSemiBold_otf",
                                                         "InterBold_otf",   "MaterialIconsRegular_ttf" };

        for (int i = 0; i <= iconIndex; ++i)
        {
            int size = 0;

            // A resource that is missing or empty leaves its entry null, so users of faces must
            // test for null before building a font from it.
            if (const auto* data = BinaryData::getNamedResource (resourceNames[i], size); data != nullptr && size > 0)
                faces[i] = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        }
    }

    ~FontHolder() override
    {
        // Unpublishing comes first, so that get() returns null from here on; emptying the cache
        // then releases the cached fonts' references to the faces while JUCE is still shutting
        // down.
        const juce::SpinLock::ScopedLockType sl (instanceLock);
        instance = nullptr;
        getFontCache().clear();
    }

    static FontHolder* get()
    {
        const juce::SpinLock::ScopedLockType sl (instanceLock);
        return instance;
    }

    /** Creates and publishes the holder; false when it existed already. */
    static bool create()
    {
        // The lock is held for the whole load. A second thread arriving meanwhile waits here, then
        // finds the instance set and returns false with the faces ready to use.
        const juce::SpinLock::ScopedLockType sl (instanceLock);

        if (instance != nullptr)
            return false;

        // Drops fonts cached before this holder existed, which may have been built from fallback
        // faces and would otherwise keep being returned.
        getFontCache().clear();
        // The raw pointer has an owner: JUCE deletes DeletedAtShutdown objects at its shutdown,
        // and the destructor resets the pointer.
        instance = new FontHolder();
        return true;
    }

    juce::Typeface::Ptr faces[iconIndex + 1];

private:
    static inline FontHolder* instance = nullptr;
    static inline juce::SpinLock instanceLock;
};

namespace
{
// Uses the embedded face when the weight is 0 to 4 and its face loaded. Otherwise the default
// sans-serif stands in with only two styles: weights 3 and 4 become Bold, everything else Regular.
juce::Font buildFont (float size, int weight)
{
    if (weight >= 0 && weight < KalvoLookAndFeel::numWeights)
        if (auto face = KalvoLookAndFeel::getEmbeddedTypeface (weight))
            return juce::Font (face).withHeight (size);

    return juce::Font (juce::Font::getDefaultSansSerifFontName(), weight == 3 || weight == 4 ? "Bold" : "Regular",
                       size);
}

juce::Font buildIconFont (float size)
{
    if (auto face = KalvoLookAndFeel::getEmbeddedTypeface (FontCache::iconWeight))
        return juce::Font (face).withHeight (size);

    return juce::Font (size);
}

// Looks up, builds on a miss, then stores. A size without a key, such as 12.1, skips the cache
// both ways and is built on every call, while 12.25 is 49 quarter pixels and is cached. No lock is
// held while building, so two threads may build the same font at once; the later store simply
// replaces the earlier one.
juce::Font cachedFont (float size, int weight, juce::Font (*build) (float, int))
{
    // Must precede the lookup, because creating the holder empties the cache.
    KalvoLookAndFeel::loadFonts();
    const auto key = FontCache::makeKey (size, weight);
    juce::Font font;

    if (key.has_value() && KalvoLookAndFeel::getFontCache().lookup (*key, font))
        return font;

    font = build (size, weight);

    if (key.has_value())
        KalvoLookAndFeel::getFontCache().store (*key, font);

    return font;
}

// Turns an 8-bit sRGB channel into linear light from 0 to 1. Channel 10 (0.0392) still takes the
// straight segment and gives about 0.003; 11 (0.0431) is the first to take the power curve.
float linearised (juce::uint8 channel)
{
    const auto c = (float) channel / 255.0f;
    return c <= 0.03928f ? c / 12.92f : std::pow ((c + 0.055f) / 1.055f, 2.4f);
}
} // namespace

//==============================================================================
KalvoLookAndFeel::KalvoLookAndFeel() : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
    loadFonts();
    applyThemeColours();
}

void KalvoLookAndFeel::applyThemeColours()
{
    const auto& p = KalvoTheme::currentPalette();
    // Picks near-black or near-white text for a fill. A grey of 0xC0 has brightness 0.75 and gets
    // dark text; one of 0x80, at about 0.5, gets light text.
    const auto blackOrWhiteOn = [] (juce::Colour fill)
    { return juce::Colour (fill.getPerceivedBrightness() > 0.65f ? 0xFF111111u : 0xFFF4F4F4u); };

    // Every JUCE colour from the theme first (file choosers, lists, trees, tooltips...): left
    // to the dark scheme, their texts stayed white on the light theme's light fills.
    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    juce::LookAndFeel_V4::ColourScheme scheme = getDarkColourScheme();
    scheme.setUIColour (UI::windowBackground, p[0]);
    scheme.setUIColour (UI::widgetBackground, p[1]);
    scheme.setUIColour (UI::menuBackground, p[1]);
    scheme.setUIColour (UI::outline, p[4].withAlpha (0.14f));
    scheme.setUIColour (UI::defaultText, p[4]);
    scheme.setUIColour (UI::defaultFill, p[2]);
    scheme.setUIColour (UI::highlightedText, blackOrWhiteOn (p[2]));
    scheme.setUIColour (UI::highlightedFill, p[2]);
    scheme.setUIColour (UI::menuText, p[4]);
    // Has to come before the setColour calls below: setting the scheme makes JUCE reset its own
    // colour ids from it, which would overwrite them.
    setColourScheme (scheme);

    setColour (panelColourId, p[1]);
    setColour (inputBackgroundColourId, p[70]);
    setColour (raisedColourId, p[69]);
    setColour (dimTextColourId, p[5]);
    setColour (hairlineColourId, p[4].withAlpha (0.13f));
    // Corrected against the panel colour p[1], so the contrast is worked out for error text on
    // panels, not on the input background p[70].
    setColour (errorTextColourId, correctForContrast (p[38], p[1]));

    setColour (juce::ResizableWindow::backgroundColourId, p[0]);

    setColour (juce::TextButton::buttonColourId, p[1]);
    setColour (juce::TextButton::buttonOnColourId, p[2]);
    setColour (juce::TextButton::textColourOnId, p[4]);
    setColour (juce::TextButton::textColourOffId, p[4]);

    setColour (juce::ToggleButton::textColourId, p[4]);
    setColour (juce::ToggleButton::tickColourId, p[2]);
    setColour (juce::ToggleButton::tickDisabledColourId, p[5]);

    setColour (juce::Label::textColourId, p[4]);

    setColour (juce::Slider::thumbColourId, p[2]);
    setColour (juce::Slider::trackColourId, p[1]);
    setColour (juce::Slider::rotarySliderFillColourId, p[2]);
    setColour (juce::Slider::rotarySliderOutlineColourId, p[1]);
    setColour (juce::Slider::textBoxTextColourId, p[4]);
    setColour (juce::Slider::textBoxBackgroundColourId, p[70]);
    setColour (juce::Slider::textBoxOutlineColourId, p[4].withAlpha (0.14f));
    setColour (juce::Slider::textBoxHighlightColourId, p[2].withAlpha (0.3f));

    setColour (juce::TextEditor::textColourId, p[4]);
    setColour (juce::TextEditor::backgroundColourId, p[70]);
    setColour (juce::TextEditor::highlightColourId, p[2].withAlpha (0.3f));
    setColour (juce::TextEditor::highlightedTextColourId, p[4]);
    setColour (juce::TextEditor::outlineColourId, p[4].withAlpha (0.14f));
    setColour (juce::TextEditor::focusedOutlineColourId, p[2]);

    setColour (juce::ComboBox::backgroundColourId, p[1]);
    setColour (juce::ComboBox::textColourId, p[4]);
    setColour (juce::ComboBox::outlineColourId, p[4].withAlpha (0.14f));

    setColour (juce::PopupMenu::backgroundColourId, p[1]);
    setColour (juce::PopupMenu::textColourId, p[4]);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, p[2]);
    setColour (juce::PopupMenu::highlightedTextColourId, blackOrWhiteOn (p[2]));

    setColour (juce::ScrollBar::thumbColourId, p[5].withAlpha (0.45f));
    setColour (juce::ScrollBar::trackColourId, p[70]);

    setColour (juce::AlertWindow::backgroundColourId, p[1]);
    setColour (juce::AlertWindow::textColourId, p[4]);
    setColour (juce::AlertWindow::outlineColourId, p[4].withAlpha (0.14f));
}

//==============================================================================
void KalvoLookAndFeel::loadFonts()
{
    // Only the call that created the holder goes on, so the outcome is logged once per holder
    // however many font calls follow.
    if (! FontHolder::create())
        return;

    auto* holder = FontHolder::get();

    if (holder->faces[1] != nullptr)
        KALVO_LOG_INFO ("Inter fonts loaded successfully");
    else
        KALVO_LOG_ERROR ("Failed to load Inter fonts");

    if (holder->faces[FontHolder::iconIndex] != nullptr)
        KALVO_LOG_INFO ("Material Icons font loaded successfully");
    else
        KALVO_LOG_ERROR ("Failed to load Material Icons font");
}

juce::Font KalvoLookAndFeel::getUiFont (float size, int weight) { return cachedFont (size, weight, buildFont); }

juce::Font KalvoLookAndFeel::getIconFont (float size)
{
    // The lambda captures nothing, so it converts to the plain function pointer cachedFont
    // expects, and it drops the weight that buildIconFont has no use for.
    return cachedFont (size, FontCache::iconWeight, [] (float s, int) { return buildIconFont (s); });
}

juce::Typeface::Ptr KalvoLookAndFeel::getEmbeddedTypeface (int weight)
{
    loadFonts();
    // Weight 100 becomes index 5; a negative weight, or one such as 7, is turned away below with a
    // null face.
    const auto index = weight == FontCache::iconWeight ? FontHolder::iconIndex : weight;

    if (index < 0 || index > FontHolder::iconIndex)
        return {};

    auto* holder = FontHolder::get();
    // The holder can be gone again if JUCE shuts down after loadFonts() above. The returned
    // pointer is reference-counted, so a face in use outlives the holder.
    return holder != nullptr ? holder->faces[index] : juce::Typeface::Ptr();
}

FontCache& KalvoLookAndFeel::getFontCache()
{
    static FontCache cache;
    return cache;
}

// Chooses a face from the style name alone and ignores the family. "Bold Italic" and "SemiBold"
// both contain "bold" and give weight 4, "Light" gives 0, anything else 1. Regular replaces a face
// that failed to load, and JUCE's own choice comes last.
juce::Typeface::Ptr KalvoLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    loadFonts();
    const auto style = font.getTypefaceStyle().toLowerCase();
    const auto weight = style.contains ("bold") ? 4 : (style.contains ("light") ? 0 : 1);

    if (auto face = getEmbeddedTypeface (weight))
        return face;

    if (auto regular = getEmbeddedTypeface (1))
        return regular;

    return juce::LookAndFeel::getTypefaceForFont (font);
}

//==============================================================================
float KalvoLookAndFeel::luminance (juce::Colour c)
{
    return 0.2126f * linearised (c.getRed()) + 0.7152f * linearised (c.getGreen()) + 0.0722f * linearised (c.getBlue());
}

float KalvoLookAndFeel::contrastRatio (juce::Colour a, juce::Colour b)
{
    // The added 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21, and
    // equal colours give 1. The order of the arguments does not matter.
    const auto la = luminance (a) + 0.05f, lb = luminance (b) + 0.05f;
    return juce::jmax (la, lb) / juce::jmin (la, lb);
}

juce::Colour KalvoLookAndFeel::correctForContrast (juce::Colour colour, juce::Colour background)
{
    constexpr float minimumRatio = 4.5f;
    constexpr int maxSteps = 20;
    const auto darken = luminance (background) > 0.5f;

    // The ratio is tested before each step, so a colour that already reaches 4.5 comes back
    // unchanged. The step limit ends the loop even if the target was not reached.
    for (int i = 0; i < maxSteps && contrastRatio (colour, background) < minimumRatio; ++i)
        colour = darken ? colour.darker (0.1f) : colour.brighter (0.1f);

    return colour;
}

juce::Colour findColourOr (const juce::Component& component, int colourId, juce::Colour fallback)
{
    // Asking first matters because JUCE's findColour asserts and returns black for an id nobody
    // has set, as happens with this class's own ids under another look and feel. Parent components
    // are not consulted.
    if (component.isColourSpecified (colourId) || component.getLookAndFeel().isColourSpecified (colourId))
        return component.findColour (colourId);

    return fallback;
}

} // namespace kalvo
