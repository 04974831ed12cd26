#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** The colour themes: three fixed palettes of 75 slots (0 dark, the default;
    1 light; 2 high contrast), one accessor per slot with a role, the node-type
    colours, twelve cycle colours and the readable-text rule for coloured fills.

    Every colour the interface draws with comes from here or from the look and
    feel's colour ids, so a theme switch recolours everything. Message thread;
    the theme id and palette are plain values without a lock. */
namespace kalvo::KalvoTheme
{

inline constexpr int numSlots = 75;
inline constexpr int numCycleColours = 12;

enum ThemeId : int
{
    dark = 0,
    light = 1,
    highContrast = 2
};

/** One palette: 32-bit ARGB values by slot. Slots without a role hold 0. */
struct Palette
{
    std::array<juce::uint32, numSlots> argb {};

    juce::Colour operator[] (int slot) const noexcept { return juce::Colour (argb[(size_t) slot]); }
};

/** Records the id; 0, 1 and 2 select their palette, any other id keeps the
    current palette. Touches neither the look and feel nor any window. */
void setTheme (int themeId);
int getThemeId();
/** The current palette; the dark one before any theme was set. */
const Palette& currentPalette();
/** The palette of a theme id 0..2 (the dark one for any other id). */
const Palette& paletteFor (int themeId);

juce::Colour background();
juce::Colour surface();
juce::Colour accent();
juce::Colour selectionOutline();
juce::Colour text();
juce::Colour textDim();
juce::Colour audioPort();
juce::Colour midiPort();
juce::Colour controlPort();
juce::Colour activeState();
juce::Colour unknownPort();
juce::Colour meterLow();
juce::Colour meterMid();
juce::Colour meterHigh();
juce::Colour meterPeak();
juce::Colour meterBackground();
juce::Colour modPanelBackground();
juce::Colour modWidgetTrack();
juce::Colour codeBackground();
juce::Colour codeText();
juce::Colour codeOutline();
juce::Colour success();
juce::Colour error();
juce::Colour sequencerCurrentStep();
juce::Colour sequencerSetStep();
juce::Colour sequencerStepMark();
juce::Colour groupNode();
juce::Colour groupInput();
juce::Colour groupOutput();
juce::Colour audioEffectNode();
juce::Colour outputNode();
juce::Colour velocityLaneMode1();
juce::Colour waveform();
juce::Colour waveformPlayhead();
juce::Colour waveformRegion();
juce::Colour noteFill();
juce::Colour noteLabel();
juce::Colour playhead();
juce::Colour record();
juce::Colour caution();
juce::Colour mixerShadeA();
juce::Colour mixerShadeB();
juce::Colour mixerShadeC();
juce::Colour raisedSurface();
juce::Colour inputBackground();
juce::Colour shade();

/** The slot the look and feel reads for the focus outline of linear sliders. */
inline constexpr int sliderFocusSlot = 74;

/** The colour of a node type code; codes without a slot of their own get surface. */
juce::Colour nodeTypeColour (int nodeType);

/** text with alpha 0.12 and 0.28: grid lines, hairlines, faint labels. */
juce::Colour textTint12();
juce::Colour textTint28();

/** Near-black on fills whose perceived brightness is above 0.65, else near-white. */
juce::Colour contrastingText (juce::Colour background);

/** The cycle colour at index modulo 12 (negative indices count backwards). */
juce::Colour cycleColour (int index);
juce::Colour defaultCycleColour();
/** The index 0..11 used least often in the list (ties: the lowest); entries
    outside 0..11 are ignored. */
int leastUsedCycleColour (const std::vector<int>& usedIndices);

} // namespace kalvo::KalvoTheme
