#pragma once

#include "song/automation/ParameterAddress.h"

namespace kalvo::song
{

/** The parameter ids under which the song parameter bridge registers the
    project's automatable values; editors, the mixer and the song engine build
    the same addresses with these. Owners: the fixed song owner for the tempo,
    the Mixer node for channels, returns and mastering, the node for its
    parameters and plug-in parameters, a route or source for modulation. */
namespace SongParameterIds
{
/** The fixed owner of song-level parameters, 7e3b5f0a-4c1d-4e8b-9a2f-50e1d7c3b6a9. */
const juce::Uuid& songOwnerId();
/** {songOwnerId, "song:tempo", null}. */
ParameterAddress tempoAddress();
inline constexpr const char* tempo = "song:tempo";

/** "channel:" + the channel's id (MixerNode::getChannelId, 32 hexadecimal
    digits) + ":" + control: "volumeDb", "pan", "muted", "bfx1Send", "bfx2Send". */
juce::String channel (const juce::Uuid& channelId, const juce::String& control);
/** "bfx1Send" or "bfx2Send" for bus index 0 or 1. */
juce::String busSend (int busIndex);
/** "return:" + bus index (0 or 1) + ":volumeDb". */
juce::String busReturnVolume (int busIndex);
/** "mastering:" + a mastering parameter's id. */
juce::String mastering (const juce::String& masteringParameterId);
/** "plugin:" + a plug-in parameter's id. */
juce::String plugin (const juce::String& pluginParameterId);
/** "source:" + a modulation source parameter's id. */
juce::String source (const juce::String& sourceParameterId);
/** A node's state switch. */
inline constexpr const char* nodeState = "state";

inline constexpr const char* volumeDb = "volumeDb";
inline constexpr const char* pan = "pan";
inline constexpr const char* muted = "muted";
inline constexpr const char* pluginPrefix = "plugin:";
inline constexpr const char* sourcePrefix = "source:";
/** Modulation route values. */
inline constexpr const char* routeDepth = "depth";
inline constexpr const char* routeRateMultiplier = "rateMultiplier";
inline constexpr const char* routeBypassed = "bypassed";
} // namespace SongParameterIds

} // namespace kalvo::song
