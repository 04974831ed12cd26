/*
 * Puts a library wave into whichever of three audio nodes it is given, finding the class by
 * dynamic_cast. The node remembers the entry's id, from which restore can later load the same wave
 * again.
 */
#include "composition/LibraryWaves.h"

#include "composition/Granular.h"
#include "composition/Slicer.h"
#include "composition/Waveform.h"

namespace kalvo::LibraryWaves
{

bool load (CompositionNode& node, const WaveLibraryEntry& entry)
{
    const auto bytes = readWaveLibraryEntry (entry);

    if (bytes.isEmpty())
        return false;

    // Copied before loading and set again at the end, so the node keeps its name whatever a loader
    // does to it.
    const auto name = node.name;
    const auto size = (int) bytes.getSize();

    if (auto* waveform = dynamic_cast<Waveform*> (&node))
    {
        waveform->loadAudioData (bytes.getData(), size, entry.displayName);
        // Set after loading, so the id stands even if the loader changes that field.
        waveform->presetWaveId = entry.id;
    }
    else if (auto* slicer = dynamic_cast<Slicer*> (&node))
    {
        slicer->loadAudioData (bytes.getData(), size, entry.displayName);
        slicer->presetWaveId = entry.id;
    }
    else if (auto* granular = dynamic_cast<Granular*> (&node))
    {
        granular->loadAudioData (bytes.getData(), size, entry.displayName);
        granular->presetWaveId = entry.id;
    }
    else
    {
        return false;
    }

    node.setName (name);
    // Means the bytes were handed over. Granular's loader returns nothing, so a failed decode does
    // not show here.
    return true;
}

juce::String presetWaveIdOf (const CompositionNode& node)
{
    if (auto* waveform = dynamic_cast<const Waveform*> (&node))
        return waveform->presetWaveId;
    if (auto* slicer = dynamic_cast<const Slicer*> (&node))
        return slicer->presetWaveId;
    if (auto* granular = dynamic_cast<const Granular*> (&node))
        return granular->presetWaveId;
    return {};
}

bool restore (CompositionNode& node)
{
    // An id without a library entry gives false and leaves the node untouched.
    const auto* entry = findWaveLibraryEntry (presetWaveIdOf (node));
    return entry != nullptr && load (node, *entry);
}

} // namespace kalvo::LibraryWaves
