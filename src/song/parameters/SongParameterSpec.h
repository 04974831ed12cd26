#pragma once

#include "song/automation/ParameterAddress.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace kalvo::song
{

/** What a registered value is for the song (stored as an int). */
struct ParameterCategory
{
    enum : int
    {
        /** Node parameters and modulation values, captured with recipes. */
        graphParameter = 0,
        /** Mixer channels, sends, returns, mastering, plug-in parameters, node gain and pan. */
        mixControl = 1,
        /** The song tempo and node states. */
        songControl = 2
    };
};

/** How a value moves (stored as an int); all but continuous snap to whole numbers. */
struct ParameterValueKind
{
    enum : int
    {
        continuous = 0,
        integer = 1,
        choice = 2,
        toggle = 3
    };
};

/** The plain description of one automatable value that the registering code
    fills: its address (with a null occurrence), texts, range and kind, and
    what the song may do with it. Copied by value. */
struct SongParameterSpec
{
    ParameterAddress address;
    juce::String name;
    /** "Modulation route", "Mixer / Bass", "Song", ... */
    juce::String group;
    /** Appended to display texts after a space ("dB", "BPM"). */
    juce::String unit;
    /** The plain range and its mapping to 0..1 (skew, conversion functions). */
    juce::NormalisableRange<float> range { 0.0f, 1.0f };
    int category = ParameterCategory::graphParameter;
    int kind = ParameterValueKind::continuous;
    /** The plain value used where a value is not a number. */
    float defaultValue = 0.0f;
    /** Offered for automation ("Show Automation"). */
    bool automatable = true;
    /** Gestures on it are recorded into song automation. */
    bool recordable = true;
    /** A mixer or mastering control shared by the whole song. */
    bool primaryMixControl = false;
    /** Names of a choice parameter's choices. */
    juce::StringArray choices;
    /** The legal plain values; conversion snaps to the nearest. */
    std::vector<float> choiceValues;
    /** When set, forms the display text of a plain value. */
    std::function<juce::String (float)> textFunction;
};

} // namespace kalvo::song
