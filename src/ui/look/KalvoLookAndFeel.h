#pragma once

#include "ui/look/FontCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** The application's look and feel, installed as JUCE's default at start-up.

    It takes its colours from the current theme (KalvoTheme), copying them into
    JUCE's colour table in applyThemeColours(), draws all text in the embedded
    Inter faces and icons in the embedded Material Icons face, and draws
    buttons by role: one text button class serves as standard, primary, ghost,
    tab, toggle, disclosure, segment and destructive button, chosen by the
    component property "kalvoButtonRole" (setButtonRole).

    Message thread, except the font functions, which any thread may call. */
class KalvoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The look and feel's own colour ids, set by applyThemeColours(). */
    enum ColourIds
    {
        panelColourId = 0x2F01000,
        inputBackgroundColourId = 0x2F01001,
        raisedColourId = 0x2F01002,
        dimTextColourId = 0x2F01003,
        hairlineColourId = 0x2F01004,
        errorTextColourId = 0x2F01005
    };

    enum ButtonRole : int
    {
        standard = 0,
        primary = 1,
        ghost = 2,
        tab = 3,
        toggle = 4,
        disclosure = 5,
        segment = 6,
        destructive = 7
    };

    /** Text weights of getUiFont: Light, Regular, Medium, SemiBold, Bold. */
    static constexpr int numWeights = 5;

    KalvoLookAndFeel();

    /** Copies the current palette into the colour table; run again after every theme switch. */
    void applyThemeColours();

    //==============================================================================
    // Fonts (any thread)
    /** Loads the embedded faces once; every font function calls it first. */
    static void loadFonts();
    /** A font of that height in pixels and weight 0..4 (any other weight: the default family). */
    static juce::Font getUiFont (float size, int weight);
    static juce::Font getIconFont (float size);
    /** The embedded face of a weight 0..4, or the icon face for FontCache::iconWeight; null when it failed to load. */
    static juce::Typeface::Ptr getEmbeddedTypeface (int weight);
    static FontCache& getFontCache();

    //==============================================================================
    // Button roles
    /** The "kalvoButtonRole" property; without it 6 in a radio group, 4 for a toggling button, else 0. */
    static int getButtonRole (juce::Button&);
    /** Role 4, wider than 64 pixels, with a text that does not start with an icon glyph. */
    static bool isLabelledPillButton (juce::Button&, int role);
    void drawRoleButtonBackground (juce::Graphics&, juce::Button&, int role, bool highlighted, bool down);
    juce::Colour getRoleTextColour (juce::Button&, int role);

    /** Whether a character is one of the icon font's private-use glyphs (U+E000 to U+F8FF). */
    static bool isIconGlyph (juce::juce_wchar c) noexcept;

    //==============================================================================
    // Contrast
    /** Relative luminance 0..1 (alpha plays no part). */
    static float luminance (juce::Colour);
    /** (L1 + 0.05) / (L2 + 0.05) with L1 the larger luminance. */
    static float contrastRatio (juce::Colour, juce::Colour);
    /** The colour darkened (on light backgrounds) or brightened by 0.1 up to 20 times
        until its contrast against the background reaches 4.5. */
    static juce::Colour correctForContrast (juce::Colour colour, juce::Colour background);

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool enabled,
                      bool highlighted, bool down) override;
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent&) override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The process-wide holder of the embedded faces (KalvoLookAndFeelFonts). */
    class FontHolder;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoLookAndFeel)
};

/** The colour of id on the component (or its look and feel), else the fallback. */
juce::Colour findColourOr (const juce::Component&, int colourId, juce::Colour fallback);

} // namespace kalvo
