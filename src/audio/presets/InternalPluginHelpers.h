#pragma once

#include "engine/Plugin.h"

#include <juce_core/juce_core.h>

namespace kalvo
{

class DromkoPlugin;
class LirunePlugin;
class TaboraPlugin;

namespace engine
{
class FourOscPlugin;
class SamplerPlugin;
}

/** Factory sounds of the built-in instruments and effects: preset tables and the
    functions that apply one row, the start-up choice when an instrument is added
    as a node (a random preset, the default drum kit, the drum sampler's factory
    samples), the defaults of a new built-in effect, and the internal type names.

    Message thread. "Parameter" columns go through the plug-in's automatable
    parameter (with notification), the others straight into its settings; an
    index outside a table does nothing.
*/
namespace InternalPluginHelpers
{
/** "reverb", "delay", "eq", "compressor", "chorus", "phaser", "filter", "utility" (exact, lower case). */
bool isInternalEffectType (const juce::String& name);
/** The instruments "quadrel", "tabora", "lirune", "dromko", "marzel", and the effects. */
bool isInternalPluginType (const juce::String& name);

//==============================================================================
int getNumTaboraPresets();
juce::String getTaboraPresetName (int index);
void applyTaboraPreset (TaboraPlugin&, int index);
void loadRandomTaboraPreset (TaboraPlugin&);

int getNumLirunePresets();
juce::String getLirunePresetName (int index);
/** Writes the row; a row with a lyric sets it as the text of the given lyric state. */
void applyLirunePreset (LirunePlugin&, int index, int lyricStateIndex);
/** A random row, its lyric into state 0. */
void loadRandomLirunePreset (LirunePlugin&);

int getNumQuadrelPresets();
juce::String getQuadrelPresetName (int index);
void applyQuadrelPreset (engine::FourOscPlugin&, int index);
void loadRandomQuadrelPreset (engine::FourOscPlugin&);

int getNumDromkoKits();
juce::String getDromkoKitName (int index);
/** Renames the channels too; their parameters keep the names they were made with. */
void applyDromkoKitPreset (DromkoPlugin&, int index);
void loadDefaultDromkoKit (DromkoPlugin&);

//==============================================================================
static constexpr int numMarzelSamples = 8;
juce::String getMarzelSampleName (int index);
int getMarzelSampleNote (int index);

/** The factory bytes of a drum-sampler kit row (empty when not found). */
juce::MemoryBlock getMarzelFactorySample (int index);

/** The copy of a row's factory sample in the temporary folder "KalvoMarzel",
    written when missing or when its content differs from the factory bytes. */
juce::File writeMarzelKitFile (int index);

/** Appends the eight factory drum sounds, each on its own key. */
void loadDefaultMarzelKit (engine::SamplerPlugin&);

/** Points the first (up to eight) sounds back at fresh copies of the factory samples. */
void relinkMarzelFactorySamples (engine::SamplerPlugin&);

//==============================================================================
/** Sets the defaults of a new built-in effect of that type name (null: nothing). */
void configureInternalEffectDefaults (engine::Plugin*, const juce::String& typeName);

/** The sound a built-in plug-in starts with when the user adds it as a node: a
    random preset ("tabora", "lirune" into its first state, "quadrel"), the
    default kit ("dromko"), the factory samples ("marzel"), or an effect's
    defaults. A plug-in of another class than the type implies is left alone. */
void loadStartUpSound (engine::Plugin*, const juce::String& internalType);
}

} // namespace kalvo
