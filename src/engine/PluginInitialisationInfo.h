#pragma once

namespace kalvo::engine
{

/** What a plug-in is told before it renders: the rate and the largest block it will get. */
struct PluginInitialisationInfo
{
    double sampleRate = 44100.0;
    int blockSizeSamples = 512;
    double startTimeSeconds = 0.0;
};

} // namespace kalvo::engine
