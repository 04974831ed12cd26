/*
 * Links a sample node to a library entry by id: load() fetches the audio and records the id, and
 * restore() looks the recorded id up and loads again.
 */
#include "composition/sampling/LibraryWaves.h"

#include "composition/sampling/SampleSourceNode.h"

namespace kalvo::LibraryWaves
{

bool load (CompositionNode& node, const WaveLibraryEntry& entry)
{
    auto* source = kindCast<SampleSourceNode> (&node);

    if (source == nullptr)
        return false;

    const auto name = node.name;

    if (! source->loadLibraryWave (entry))
        return false;

    // Set after the load, because loading a file can clear the id, as Granular::loadAudioFile
    // does.
    source->presetWaveId = entry.id;
    node.setName (name);
    return true;
}

juce::String presetWaveIdOf (const CompositionNode& node)
{
    auto* source = kindCast<SampleSourceNode> (&node);
    return source != nullptr ? source->presetWaveId : juce::String();
}

bool restore (CompositionNode& node)
{
    const auto* entry = findWaveLibraryEntry (presetWaveIdOf (node));
    return entry != nullptr && load (node, *entry);
}

} // namespace kalvo::LibraryWaves
