/*
 * Holds the colours of the three themes and hands out those of the selected one. A single table
 * lists each used slot with its three values, and the compiler turns it into three constant
 * palettes. setTheme points the shared state at one of them, and the named accessors, the node
 * type colours and the text tints all read through that pointer. Nothing is notified of a switch,
 * so whoever calls setTheme must also update and repaint the interface. The cycle colours are a
 * separate list that is the same in every theme.
 */
#include "ui/look/KalvoTheme.h"

namespace kalvo::KalvoTheme
{

namespace
{
// One table row. The slot number is the key used by the accessors below and by the look and feel,
// which indexes some slots directly, so renumbering a row means changing those readers too.
struct SlotValues
{
    int slot;
    juce::uint32 dark, light, highContrast;
};

// Slot, then its value in the dark, light and high-contrast themes.
constexpr SlotValues slotTable[] = {
    { 0, 0xFF171A1E, 0xFFDCE1E5, 0xFF000000 }, // background
    { 1, 0xFF22262B, 0xFFF2F4F5, 0xFF1A1A1A }, // surface
    { 2, 0xFF59C5CD, 0xFF087987, 0xFFFFFF00 }, // accent
    { 3, 0xFFFFFFFF, 0xFF20282E, 0xFFFFFFFF }, // selectionOutline
    { 4, 0xFFE8EDF2, 0xFF20282E, 0xFFFFFFFF }, // text
    { 5, 0xFFA6AEB8, 0xFF56616A, 0xFFCCCCCC }, // textDim
    { 6, 0xFF38B0E8, 0xFF2080B8, 0xFF44CCFF }, // audioPort
    { 7, 0xFFE8A838, 0xFFB88020, 0xFFFFCC00 }, // midiPort
    { 8, 0xFFBB77DD, 0xFF8855AA, 0xFFDD88FF }, // controlPort
    { 9, 0xFF86C7A0, 0xFF00AA55, 0xFF00FF88 }, // activeState
    { 10, 0xFF666666, 0xFF888888, 0xFF999999 }, // unknownPort
    { 11, 0xFF4A90D9, 0xFF3A78BB, 0xFF5599FF }, // Pattern
    { 12, 0xFFD94A90, 0xFFBB3A78, 0xFFFF55AA }, // Generator
    { 13, 0xFF90D94A, 0xFF78BB3A, 0xFFAAFF55 }, // Playhead
    { 14, 0xFFD9904A, 0xFFBB783A, 0xFFFF9955 }, // Transformer
    { 15, 0xFF9B59B6, 0xFF8248A0, 0xFFBB66DD }, // Plugin
    { 16, 0xFF5AB5A0, 0xFF489888, 0xFF55DDBB }, // Mixer
    { 17, 0xFFCC3333, 0xFFAA2828, 0xFFFF4444 }, // Rhythm
    { 18, 0xFF4AC2D9, 0xFF3AA8BB, 0xFF55DDFF }, // Waveform
    { 19, 0xFFFF9944, 0xFFDD7722, 0xFFFFBB44 }, // Slicer
    { 20, 0xFF9966FF, 0xFF7744CC, 0xFFAA77FF }, // MidiInput
    { 21, 0xFF00897B, 0xFF006E63, 0xFF00BBAA }, // Sequencer
    { 22, 0xFF26A69A, 0xFF1E8880, 0xFF33DDCC }, // MidiOutput
    { 23, 0xFFE6A817, 0xFFC48C14, 0xFFFFC222 }, // Group
    { 24, 0xFF1A2744, 0xFFB0BCD0, 0xFF112244 }, // LiveCode
    { 25, 0xFF4CAF50, 0xFF3D9E44, 0xFF44FF44 }, // meterLow
    { 26, 0xFFFFEB3B, 0xFFD4C020, 0xFFFFFF44 }, // meterMid
    { 27, 0xFFF44336, 0xFFD43028, 0xFFFF4444 }, // meterHigh
    { 28, 0xFFFFFFFF, 0xFF20282E, 0xFFFFFFFF }, // meterPeak
    { 29, 0xFF1A1A1A, 0xFFB0B4BC, 0xFF111111 }, // meterBackground
    { 30, 0xFF181C21, 0xFFC8CCD6, 0xFF0A0A1E }, // modPanelBackground
    { 31, 0xFF343B44, 0xFF9EA4B0, 0xFF444466 }, // modWidgetTrack
    { 34, 0xFF171C22, 0xFFC8CCD6, 0xFF0A0A1E }, // codeBackground
    { 35, 0xFFCDD6F4, 0xFF2A2A3A, 0xFFFFFFFF }, // codeText
    { 36, 0xFF343B44, 0xFF9EA4B0, 0xFF555588 }, // codeOutline
    { 37, 0xFF50FA7B, 0xFF30B050, 0xFF44FF44 }, // success
    { 38, 0xFFFF5555, 0xFFDD3333, 0xFFFF4444 }, // error
    { 39, 0xFFAA3333, 0xFFEEBBBB, 0xFFCC2222 }, // sequencerCurrentStep
    { 40, 0xFF882222, 0xFFDDAAAA, 0xFFAA1111 }, // sequencerSetStep
    { 41, 0xFFCC5555, 0xFFCC3333, 0xFFFF5555 }, // sequencerStepMark
    { 42, 0xFF2ECC71, 0xFF22AA55, 0xFF44FF88 }, // groupNode
    { 43, 0xFF3498DB, 0xFF2A80BB, 0xFF44AAFF }, // groupInput
    { 44, 0xFFE67E22, 0xFFCC6A1A, 0xFFFF8844 }, // groupOutput
    { 45, 0xFF4A6D8C, 0xFF3A5870, 0xFF5588AA }, // audioEffectNode
    { 46, 0xFF00BCD4, 0xFF006688, 0xFF44DDFF }, // outputNode
    { 48, 0xFFBB86FC, 0xFF9960DD, 0xFFCC88FF }, // velocityLaneMode1
    { 50, 0xFFAAB2B8, 0xFF5C646C, 0xFFDDDDDD }, // waveform
    { 52, 0xFFFFFFFF, 0xFF20282E, 0xFFFFFFFF }, // waveformPlayhead
    { 54, 0xFFE8A838, 0xFFB88020, 0xFFFFCC00 }, // waveformRegion
    { 60, 0xFFFFFFFF, 0xFF20282E, 0xFFFFFFFF }, // noteFill
    { 61, 0xFF0E2A33, 0xFFFFFFFF, 0xFF000000 }, // noteLabel
    { 62, 0xFFFFFFFF, 0xFF20282E, 0xFFFFFFFF }, // playhead
    { 63, 0xFFFF4444, 0xFFCC2222, 0xFFFF4444 }, // record
    { 64, 0xFFFFB74D, 0xFFA06400, 0xFFFFCC00 }, // caution
    { 65, 0xFF13171B, 0xFF2E3138, 0xFF000000 }, // mixerShadeA
    { 66, 0xFFD8DCE0, 0xFFF2F4F5, 0xFFFFFFFF }, // mixerShadeB
    { 67, 0xFF2D343C, 0xFF44474F, 0xFF3C3C3C }, // mixerShadeC
    { 69, 0xFF30363E, 0xFFF2F4F8, 0xFF2E2E2E }, // raisedSurface
    { 70, 0xFF1B1F24, 0xFFD4D7DE, 0xFF0D0D0D }, // inputBackground
    { 73, 0x66000000, 0x8CFFFFFF, 0x80000000 }, // shade
    { 74, 0xFF59C5CD, 0xFF087987, 0xFFFFFF00 }, // linear slider focus outline
};

// Runs at compile time. Slots without a row, such as 32 or 47, stay 0, which is fully transparent
// black. If two rows name the same slot, the later one wins; a slot of 75 or more is out of the
// array's bounds and stops the build.
constexpr Palette makePalette (int themeId)
{
    Palette p {};

    for (const auto& row : slotTable)
        p.argb[(size_t) row.slot] = themeId == 0 ? row.dark : (themeId == 1 ? row.light : row.highContrast);

    return p;
}

// These constants live as long as the program, so references and pointers to them stay valid
// across theme switches.
constexpr Palette darkPalette = makePalette (dark);
constexpr Palette lightPalette = makePalette (light);
constexpr Palette highContrastPalette = makePalette (highContrast);

// Opaque ARGB values. When changing numCycleColours, change this list with it: too few entries
// would compile and leave transparent colours at the end.
constexpr juce::uint32 cycleTable[numCycleColours] = { 0xFF4FC3F7, 0xFFFFB74D, 0xFFF06292, 0xFFAED581,
                                                       0xFFBA68C8, 0xFFFFD54F, 0xFF4DB6AC, 0xFFFF8A65,
                                                       0xFF9FA8DA, 0xFFDCE775, 0xFFE57373, 0xFF80CBC4 };

// The id and the palette are kept apart because they can differ: after setTheme (7) the id is 7
// while the palette stays as it was.
int currentThemeId = dark;
// Null until the first setTheme with a known id; currentPalette returns the dark palette until
// then.
const Palette* current = nullptr;

// Looks the colour up on every call, so a caller that stores the result keeps the old theme's
// colour after a switch. The index is not checked and must be 0 to 74.
juce::Colour slot (int index) { return currentPalette()[index]; }
} // namespace

void setTheme (int themeId)
{
    currentThemeId = themeId;

    // The range test is needed because paletteFor answers unknown ids with the dark palette, which
    // would otherwise replace the current one.
    if (themeId >= dark && themeId <= highContrast)
        current = &paletteFor (themeId);
}

int getThemeId() { return currentThemeId; }

const Palette& currentPalette() { return current != nullptr ? *current : darkPalette; }

const Palette& paletteFor (int themeId)
{
    switch (themeId)
    {
        case light: return lightPalette;
        case highContrast: return highContrastPalette;
        default: return darkPalette;
    }
}

// Each accessor is tied to the table by its number alone. The compiler cannot notice a mismatch,
// so check the row when adding or moving one.
juce::Colour background() { return slot (0); }
juce::Colour surface() { return slot (1); }
juce::Colour accent() { return slot (2); }
juce::Colour selectionOutline() { return slot (3); }
juce::Colour text() { return slot (4); }
juce::Colour textDim() { return slot (5); }
juce::Colour audioPort() { return slot (6); }
juce::Colour midiPort() { return slot (7); }
juce::Colour controlPort() { return slot (8); }
juce::Colour activeState() { return slot (9); }
juce::Colour unknownPort() { return slot (10); }
juce::Colour meterLow() { return slot (25); }
juce::Colour meterMid() { return slot (26); }
juce::Colour meterHigh() { return slot (27); }
juce::Colour meterPeak() { return slot (28); }
juce::Colour meterBackground() { return slot (29); }
juce::Colour modPanelBackground() { return slot (30); }
juce::Colour modWidgetTrack() { return slot (31); }
juce::Colour codeBackground() { return slot (34); }
juce::Colour codeText() { return slot (35); }
juce::Colour codeOutline() { return slot (36); }
juce::Colour success() { return slot (37); }
juce::Colour error() { return slot (38); }
juce::Colour sequencerCurrentStep() { return slot (39); }
juce::Colour sequencerSetStep() { return slot (40); }
juce::Colour sequencerStepMark() { return slot (41); }
juce::Colour groupNode() { return slot (42); }
juce::Colour groupInput() { return slot (43); }
juce::Colour groupOutput() { return slot (44); }
juce::Colour audioEffectNode() { return slot (45); }
juce::Colour outputNode() { return slot (46); }
juce::Colour velocityLaneMode1() { return slot (48); }
juce::Colour waveform() { return slot (50); }
juce::Colour waveformPlayhead() { return slot (52); }
juce::Colour waveformRegion() { return slot (54); }
juce::Colour noteFill() { return slot (60); }
juce::Colour noteLabel() { return slot (61); }
juce::Colour playhead() { return slot (62); }
juce::Colour record() { return slot (63); }
juce::Colour caution() { return slot (64); }
juce::Colour mixerShadeA() { return slot (65); }
juce::Colour mixerShadeB() { return slot (66); }
juce::Colour mixerShadeC() { return slot (67); }
juce::Colour raisedSurface() { return slot (69); }
juce::Colour inputBackground() { return slot (70); }
juce::Colour shade() { return slot (73); }

// Codes 0 to 8 map to slot code + 11, so 4 gives 15. From 9 on each case has to be read singly: 9
// gives 21, 10 gives 22 and 11 gives 20. Codes 13, 14 and unknown ones fall through to the surface
// colour.
juce::Colour nodeTypeColour (int nodeType)
{
    // Type codes 0..12 and 15; the slots of 9, 10 and 11 are not in code order.
    switch (nodeType)
    {
        case 0: return slot (11);
        case 1: return slot (12);
        case 2: return slot (13);
        case 3: return slot (14);
        case 4: return slot (15);
        case 5: return slot (16);
        case 6: return slot (17);
        case 7: return slot (18);
        case 8: return slot (19);
        case 9: return slot (21);
        case 10: return slot (22);
        case 11: return slot (20);
        case 12: return slot (23);
        case 15: return slot (24);
        default: return surface();
    }
}

// Both tints derive from the current text colour, so they are light on the dark theme and dark on
// the light one.
juce::Colour textTint12() { return text().withAlpha (0.12f); }
juce::Colour textTint28() { return text().withAlpha (0.28f); }

// Depends on the fill alone, not on the theme. White has brightness 1 and gets 0xFF111111, black
// has 0 and gets 0xFFF4F4F4; exactly 0.65 still gets the light text.
juce::Colour contrastingText (juce::Colour fill)
{
    return juce::Colour (fill.getPerceivedBrightness() > 0.65f ? 0xFF111111u : 0xFFF4F4F4u);
}

juce::Colour cycleColour (int index)
{
    // In C++ the remainder of a negative number is negative or zero, so 12 is added and the
    // remainder taken again: -1 gives -1, then 11. The second remainder matters for -12, where 0 +
    // 12 must return to 0. An index of 13 gives 1.
    const auto i =
        index >= 0 && index < numCycleColours ? index : ((index % numCycleColours) + numCycleColours) % numCycleColours;
    return juce::Colour (cycleTable[i]);
}

juce::Colour defaultCycleColour() { return cycleColour (0); }

// Counts the uses of each index, then picks the smallest count. The list { 0, 0, 1 } gives counts
// 2, 1, 0 and so on, and the result is 2; an empty list gives 0.
int leastUsedCycleColour (const std::vector<int>& usedIndices)
{
    std::array<int, numCycleColours> counts {};

    for (auto i : usedIndices)
        if (i >= 0 && i < numCycleColours)
            ++counts[(size_t) i];

    int best = 0;

    for (int i = 1; i < numCycleColours; ++i)
        if (counts[(size_t) i] < counts[(size_t) best])
            best = i;

    return best;
}

} // namespace kalvo::KalvoTheme
