/*
 * Holds the built-in drum kits as a constant table and copies a chosen one into a drum plugin. A
 * kit's place in the table is its public index, shared by the count, the name lookup and the apply
 * function. Applying a kit writes the master level and then one table row per channel, partly
 * through parameters found by id and partly straight into the channel's fields.
 */
#include "audio/presets/InternalPluginHelpers.h"

#include "audio/dromko/DromkoPlugin.h"
#include "audio/presets/PresetWriting.h"
#include "base/Logger.h"

namespace kalvo
{

namespace
{
// One row of a kit. Rows are filled by position, so the member order is the column order of the
// table: the first row of the first kit reads as sine, tune 0, pitch decay 0.06, no noise, noise
// colour 8000, attack 0.001, no hold, decay 0.4, cutoff 20000, no resonance, drive 0.3, level 0.8,
// pan 0. Swapping two float members still compiles and silently exchanges their columns.
struct Drum
{
    // Points to a string literal, which lives as long as the program, so nothing has to free it.
    const char* name;
    int waveShape; // 0 sine, 1 triangle, 2 saw, 3 square
    // The kits use tunes from -12 to 24, levels from 0.4 to 0.9 and pans from -0.3 to 0.4, with 0
    // as the centre. A value left off the end of a row becomes 0, so a row without its level would
    // be mute.
    float tune, pitchDecay, noiseLevel, noiseColor, attack, hold, decay, filterCutoff, filterReso, drive, level, pan;
};

struct DromkoKit
{
    const char* name;
    float masterLevel;
    // The row's place is its channel, and so decides which note plays it. A kit with too many rows
    // fails to compile, but one with too few compiles and leaves null names and zeros in the rest.
    // Kick and snare hold the first two places in every kit, while later places vary: the seventh
    // is a crash in one kit and a cowbell in another.
    Drum drums[DromkoPlugin::numChannels];
};

// Channels play notes 36, 38, 42, 46, 39, 45, 49, 51. A cutoff of 20000 Hz leaves the tone unfiltered.
const DromkoKit kits[] = {
    { "Default Kit",
      0.6f,
      { { "Kick", 0, 0, 0.06f, 0, 8000, 0.001f, 0, 0.4f, 20000, 0, 0.3f, 0.8f, 0 },
        { "Snare", 1, 7, 0.03f, 0.5f, 8000, 0.001f, 0, 0.2f, 20000, 0, 0.1f, 0.8f, 0 },
        { "Closed HH", 3, 24, 0.001f, 0.8f, 8000, 0.001f, 0, 0.05f, 20000, 0, 0, 0.7f, 0 },
        { "Open HH", 3, 24, 0.001f, 0.8f, 8000, 0.001f, 0, 0.4f, 20000, 0, 0, 0.7f, 0 },
        { "Clap", 0, 0, 0.001f, 1, 6000, 0.001f, 0, 0.15f, 20000, 0, 0.2f, 0.7f, 0 },
        { "Tom", 0, -5, 0.08f, 0.1f, 8000, 0.001f, 0, 0.35f, 20000, 0, 0.1f, 0.8f, 0 },
        { "Crash", 3, 20, 0.001f, 0.9f, 12000, 0.001f, 0, 1.5f, 20000, 0, 0, 0.5f, 0 },
        { "Ride", 3, 22, 0.001f, 0.7f, 10000, 0.001f, 0, 0.8f, 20000, 0, 0, 0.5f, 0 } } },
    { "808 Classic",
      0.65f,
      { { "Kick", 0, -2, 0.12f, 0, 8000, 0.001f, 0, 0.8f, 20000, 0, 0.1f, 0.9f, 0 },
        { "Snare", 1, 5, 0.04f, 0.6f, 7000, 0.001f, 0, 0.25f, 20000, 0, 0.05f, 0.75f, 0.05f },
        { "Closed HH", 3, 24, 0.001f, 0.9f, 11000, 0.001f, 0, 0.04f, 20000, 0, 0, 0.6f, -0.2f },
        { "Open HH", 3, 24, 0.001f, 0.9f, 11000, 0.001f, 0, 0.35f, 20000, 0, 0, 0.55f, -0.2f },
        { "Clap", 0, 0, 0.001f, 1, 5000, 0.002f, 0.01f, 0.18f, 20000, 0, 0.1f, 0.7f, 0.1f },
        { "Tom", 0, -3, 0.1f, 0.05f, 8000, 0.001f, 0, 0.45f, 20000, 0, 0.05f, 0.8f, 0.2f },
        { "Cowbell", 3, 17, 0.001f, 0, 8000, 0.001f, 0, 0.25f, 4000, 0.4f, 0.2f, 0.5f, 0.3f },
        { "Clave", 1, 22, 0.001f, 0, 8000, 0.001f, 0, 0.06f, 20000, 0, 0, 0.6f, -0.3f } } },
    { "909 Analog",
      0.55f,
      { { "Kick", 0, 0, 0.05f, 0.05f, 3000, 0.001f, 0, 0.35f, 20000, 0, 0.4f, 0.85f, 0 },
        { "Snare", 1, 9, 0.025f, 0.65f, 9000, 0.001f, 0, 0.18f, 20000, 0, 0.15f, 0.8f, 0 },
        { "Closed HH", 3, 24, 0.001f, 0.95f, 13000, 0.001f, 0, 0.045f, 20000, 0, 0, 0.65f, 0.15f },
        { "Open HH", 3, 24, 0.001f, 0.95f, 13000, 0.001f, 0, 0.3f, 20000, 0, 0, 0.6f, 0.15f },
        { "Clap", 0, 0, 0.001f, 1, 6500, 0.001f, 0.015f, 0.2f, 20000, 0, 0.15f, 0.7f, -0.1f },
        { "Tom", 0, -2, 0.07f, 0.1f, 8000, 0.001f, 0, 0.3f, 20000, 0, 0.1f, 0.8f, -0.25f },
        { "Crash", 3, 20, 0.001f, 0.95f, 14000, 0.001f, 0, 1.8f, 20000, 0, 0, 0.45f, 0.3f },
        { "Ride", 3, 23, 0.001f, 0.75f, 11000, 0.001f, 0, 1.0f, 20000, 0, 0, 0.45f, -0.3f } } },
    { "Minimal Techno",
      0.7f,
      { { "Kick", 0, -1, 0.04f, 0, 8000, 0.001f, 0, 0.3f, 20000, 0, 0.5f, 0.9f, 0 },
        { "Snare", 1, 7, 0.02f, 0.4f, 6000, 0.001f, 0, 0.12f, 8000, 0.2f, 0.1f, 0.6f, 0 },
        { "Closed HH", 3, 24, 0.001f, 0.85f, 12000, 0.001f, 0, 0.03f, 20000, 0, 0, 0.55f, 0.2f },
        { "Open HH", 3, 24, 0.001f, 0.85f, 12000, 0.001f, 0, 0.2f, 20000, 0, 0, 0.5f, 0.2f },
        { "Rimshot", 1, 20, 0.002f, 0.3f, 9000, 0.001f, 0, 0.04f, 20000, 0, 0.2f, 0.6f, -0.2f },
        { "Tom", 0, -7, 0.06f, 0, 8000, 0.001f, 0, 0.25f, 20000, 0, 0.1f, 0.7f, -0.1f },
        { "Perc", 2, 12, 0.01f, 0.1f, 5000, 0.001f, 0, 0.1f, 3000, 0.5f, 0.1f, 0.5f, 0.3f },
        { "Click", 3, 24, 0.001f, 0.5f, 15000, 0.001f, 0, 0.01f, 20000, 0, 0, 0.5f, 0 } } },
    { "Industrial",
      0.5f,
      { { "Kick", 0, -4, 0.08f, 0.1f, 2000, 0.001f, 0, 0.45f, 20000, 0, 0.8f, 0.9f, 0 },
        { "Snare", 2, 5, 0.03f, 0.7f, 5000, 0.001f, 0, 0.3f, 20000, 0, 0.6f, 0.8f, 0 },
        { "HH Metal", 3, 24, 0.002f, 0.6f, 9000, 0.001f, 0, 0.1f, 6000, 0.5f, 0.3f, 0.6f, 0.2f },
        { "Noise", 0, 0, 0.001f, 1, 3000, 0.001f, 0, 0.6f, 20000, 0, 0.5f, 0.6f, -0.3f },
        { "Clang", 3, 15, 0.003f, 0.2f, 8000, 0.001f, 0, 0.5f, 3500, 0.7f, 0.4f, 0.55f, 0.3f },
        { "Stomp", 0, -10, 0.1f, 0.3f, 1500, 0.001f, 0, 0.3f, 20000, 0, 0.7f, 0.85f, 0 },
        { "Crash", 3, 18, 0.001f, 0.9f, 9000, 0.001f, 0, 2.0f, 20000, 0, 0.3f, 0.45f, -0.2f },
        { "Scrape", 2, 10, 0.2f, 0.8f, 4000, 0.05f, 0, 0.6f, 20000, 0, 0.4f, 0.5f, 0.4f } } },
    { "Lo-Fi",
      0.55f,
      { { "Kick", 0, 0, 0.07f, 0.05f, 4000, 0.001f, 0, 0.35f, 3000, 0.1f, 0.3f, 0.85f, 0 },
        { "Snare", 1, 6, 0.03f, 0.5f, 4000, 0.001f, 0, 0.2f, 5000, 0.1f, 0.2f, 0.75f, 0 },
        { "Closed HH", 3, 24, 0.001f, 0.8f, 6000, 0.001f, 0, 0.05f, 7000, 0, 0.1f, 0.55f, 0.2f },
        { "Open HH", 3, 24, 0.001f, 0.8f, 6000, 0.001f, 0, 0.3f, 7000, 0, 0.1f, 0.5f, 0.2f },
        { "Clap", 0, 0, 0.001f, 1, 4000, 0.002f, 0.01f, 0.15f, 6000, 0, 0.2f, 0.65f, -0.15f },
        { "Tom", 0, -4, 0.08f, 0.1f, 5000, 0.001f, 0, 0.3f, 4000, 0.1f, 0.2f, 0.75f, -0.2f },
        { "Shaker", 0, 0, 0.001f, 1, 9000, 0.01f, 0, 0.08f, 20000, 0, 0, 0.45f, 0.35f },
        { "Snap", 1, 19, 0.001f, 0.6f, 7000, 0.001f, 0, 0.05f, 20000, 0, 0.1f, 0.55f, -0.3f } } },
    { "Trap",
      0.55f,
      { { "Kick", 0, -5, 0.15f, 0, 8000, 0.001f, 0, 1.2f, 20000, 0, 0.2f, 0.9f, 0 },
        { "Snare", 1, 8, 0.02f, 0.6f, 9000, 0.001f, 0, 0.22f, 20000, 0, 0.1f, 0.75f, 0 },
        { "Closed HH", 3, 24, 0.001f, 0.9f, 14000, 0.001f, 0, 0.03f, 20000, 0, 0, 0.6f, 0.15f },
        { "Open HH", 3, 24, 0.001f, 0.9f, 14000, 0.001f, 0, 0.25f, 20000, 0, 0, 0.5f, 0.15f },
        { "Clap", 0, 0, 0.001f, 1, 7000, 0.001f, 0.02f, 0.25f, 20000, 0, 0.1f, 0.7f, 0 },
        { "808 Tom", 0, -8, 0.12f, 0, 8000, 0.001f, 0, 0.8f, 20000, 0, 0.15f, 0.8f, -0.2f },
        { "Crash", 3, 20, 0.001f, 0.9f, 13000, 0.001f, 0, 1.6f, 20000, 0, 0, 0.4f, 0.3f },
        { "Bell", 1, 19, 0.001f, 0, 8000, 0.001f, 0, 0.6f, 20000, 0, 0, 0.45f, -0.25f } } },
    { "Electro",
      0.55f,
      { { "Kick", 0, -3, 0.09f, 0, 8000, 0.001f, 0, 0.4f, 20000, 0, 0.4f, 0.85f, 0 },
        { "Snare", 2, 6, 0.04f, 0.5f, 7000, 0.001f, 0, 0.2f, 9000, 0.2f, 0.2f, 0.75f, 0 },
        { "Closed HH", 3, 24, 0.001f, 0.85f, 12000, 0.001f, 0, 0.04f, 20000, 0, 0, 0.6f, 0.2f },
        { "Open HH", 3, 24, 0.001f, 0.85f, 12000, 0.001f, 0, 0.3f, 20000, 0, 0, 0.5f, 0.2f },
        { "Zap", 3, 12, 0.15f, 0, 8000, 0.001f, 0, 0.2f, 6000, 0.6f, 0.3f, 0.6f, -0.2f },
        { "Bass Tom", 0, -12, 0.1f, 0, 8000, 0.001f, 0, 0.5f, 20000, 0, 0.3f, 0.8f, -0.1f },
        { "Crash", 3, 20, 0.001f, 0.9f, 12000, 0.001f, 0, 1.5f, 20000, 0, 0, 0.45f, 0.25f },
        { "Blip", 1, 24, 0.02f, 0, 8000, 0.001f, 0, 0.08f, 20000, 0, 0, 0.5f, 0.3f } } },
};

// Taken from the table itself, so a new kit is counted without further edits. The cast to int
// matches the signed indices that the range checks below compare it with.
constexpr int numKits = (int) std::size (kits);
}

int InternalPluginHelpers::getNumDromkoKits() { return numKits; }

juce::String InternalPluginHelpers::getDromkoKitName (int index)
{
    // The range check comes before the table access: with eight kits, 0 to 7 give a name, while -1
    // or 8 gives an empty string.
    return juce::isPositiveAndBelow (index, numKits) ? juce::String (kits[index].name) : juce::String();
}

void InternalPluginHelpers::applyDromkoKitPreset (DromkoPlugin& drums, int index)
{
    // Leaves before the first write, so a bad index keeps the plugin's present sound whole instead
    // of half replaced.
    if (! juce::isPositiveAndBelow (index, numKits))
        return;

    using PresetWriting::setField;
    using PresetWriting::setParameter;
    const auto& kit = kits[index];
    // Set once per kit, outside the loop, as it belongs to the whole plugin and not to a channel.
    setParameter (drums, "masterLevel", kit.masterLevel);

    for (int c = 0; c < DromkoPlugin::numChannels; ++c)
    {
        const auto& d = kit.drums[c];
        // The same c picks the table row and the plugin's channel, so the plugin must hold at
        // least numChannels of them.
        auto& ch = drums.channels[(size_t) c];
        // Parameter ids count from 1 while the arrays count from 0: c = 0 builds "ch1Tune" and c =
        // 7 builds "ch8Pan". The ids are put together at run time, so the compiler won't notice if
        // one of them is renamed in the plugin.
        const auto prefix = "ch" + juce::String (c + 1);
        // The name goes with the sound: channel 7 changes from "Crash" to "Cowbell" between the
        // first two kits, and a name set earlier is overwritten.
        ch.name = d.name;
        setField (ch.waveShape, d.waveShape);
        // Tune, level and pan are addressed by id, like the master level; the remaining values go
        // to members of the channel. A new column has to be written here by one of the two routes,
        // or it has no effect on the plugin.
        setParameter (drums, prefix + "Tune", d.tune);
        setField (ch.pitchDecay, d.pitchDecay);
        setField (ch.noiseLevel, d.noiseLevel);
        setField (ch.noiseColor, d.noiseColor);
        setField (ch.attack, d.attack);
        setField (ch.hold, d.hold);
        setField (ch.decay, d.decay);
        setField (ch.filterCutoff, d.filterCutoff);
        setField (ch.filterReso, d.filterReso);
        setField (ch.drive, d.drive);
        setParameter (drums, prefix + "Level", d.level);
        setParameter (drums, prefix + "Pan", d.pan);
    }
}

void InternalPluginHelpers::loadDefaultDromkoKit (DromkoPlugin& drums)
{
    // Relies on the default kit being first in the table. Putting another kit in front would
    // change what this loads, and would shift the index of every kit after it.
    applyDromkoKitPreset (drums, 0);
    KALVO_LOG_INFO ("Dromko: Loaded default kit preset");
}

} // namespace kalvo
