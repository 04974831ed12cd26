/*
 * Builds parameter ids by joining fixed prefixes with ids or indices, and the tempo's address from
 * a fixed owner. The results serve as lookup keys, so a changed spelling no longer matches
 * addresses made with the old one.
 */
#include "song/parameters/SongParameterIds.h"

#include "song/document/SongUuid.h"

namespace kalvo::song::SongParameterIds
{

const juce::Uuid& songOwnerId()
{
    static const juce::Uuid id ("7e3b5f0a-4c1d-4e8b-9a2f-50e1d7c3b6a9");
    return id;
}

ParameterAddress tempoAddress() { return { songOwnerId(), tempo, juce::Uuid::null() }; }

juce::String channel (const juce::Uuid& channelId, const juce::String& control)
{
    return "channel:" + SongUuid::toHex (channelId) + ":" + control;
}

juce::String busSend (int busIndex) { return "bfx" + juce::String (busIndex + 1) + "Send"; }

// Keeps the zero-based index, while busSend counts from one: bus 0 gives "return:0:volumeDb" here
// and "bfx1Send" there.
juce::String busReturnVolume (int busIndex) { return "return:" + juce::String (busIndex) + ":volumeDb"; }

juce::String mastering (const juce::String& id) { return "mastering:" + id; }

juce::String plugin (const juce::String& id) { return pluginPrefix + id; }

juce::String source (const juce::String& id) { return sourcePrefix + id; }

} // namespace kalvo::song::SongParameterIds
