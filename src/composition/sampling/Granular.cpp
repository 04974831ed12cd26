/*
 * Declares the grain parameters, loads the node's audio file, and saves and restores the node's
 * state. Importing and decoding are left to the base class; this code decides when the library
 * wave id is dropped and when a restored file is decoded.
 */
#include "composition/sampling/Granular.h"

namespace kalvo
{

namespace GranularIds
{
static const juce::Identifier granularMode ("granularMode"), envelopeType ("envelopeType");
}

const char* const Granular::parameterIds[8] = { "position", "grainSize", "density",     "scatter",
                                                "pitch",    "panSpread", "reverseProb", "gain" };

Granular::Granular() : DecodedSampleNode (NodeType::granular, "Granular")
{
    // The base class puts this pointer into each snapshot, so it is set before any decode; both
    // pointers share one atomic.
    soundingMask = activeVoiceMask;
    addParameter ("position", "Position", 0.0f, 1.0f, 0.5f);
    addParameter ("grainSize", "Grain Size", 10.0f, 500.0f, 80.0f);
    addParameter ("density", "Density", 0.5f, 100.0f, 10.0f);
    addParameter ("scatter", "Scatter", 0.0f, 1.0f, 0.1f);
    addParameter ("pitch", "Pitch", -24.0f, 24.0f, 0.0f);
    addParameter ("panSpread", "Pan Spread", 0.0f, 1.0f, 0.5f);
    addParameter ("reverseProb", "Reverse", 0.0f, 1.0f, 0.0f);
    addParameter ("gain", "Gain", 0.0f, 2.0f, 1.0f);
}

Granular::~Granular() = default;

bool Granular::loadAudioFile (const juce::File& source, juce::String* error)
{
    juce::String reason;
    const auto decoded = importAndDecode (source, "Granular::loadAudioFile", reason);

    // A failed copy (nullopt) and a failed decode (false) both leave the old audio in place, so
    // its library id stays too. Only audio taken from the new file clears it.
    if (decoded.value_or (false))
        presetWaveId.clear();

    if (error != nullptr)
        *error = reason;

    return decoded.value_or (false);
}

juce::ValueTree Granular::saveState() const
{
    auto tree = CompositionNode::saveState();
    saveSampleSource (tree);
    tree.setProperty (GranularIds::granularMode, granularMode, nullptr);
    tree.setProperty (GranularIds::envelopeType, envelopeType, nullptr);
    return tree;
}

void Granular::loadState (const juce::ValueTree& tree)
{
    CompositionNode::loadState (tree);
    const auto savedFile = loadSampleSource (tree);
    // A tree without these properties gives 0 for both settings.
    granularMode = tree.getProperty (GranularIds::granularMode, 0);
    envelopeType = tree.getProperty (GranularIds::envelopeType, 0);

    // With no existing file nothing is decoded here. A file that is refused leaves the node with
    // empty audio, and decode() logs the reason.
    if (savedFile.existsAsFile())
    {
        audioFile = savedFile;
        juce::String error;
        decode (error);
    }
}

} // namespace kalvo
