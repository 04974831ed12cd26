#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace kalvo::engine
{

/** Offered by a hosted plug-in instance that replaces its parameter objects while
    it lives (a CLAP plug-in's full parameter rescan).

    JUCE deletes a replaced parameter tree at once, but the objects may still be
    read where they were handed out: the host's audio thread, in the middle of a
    block. Such an instance therefore gives the objects it replaced to
    onParametersReplaced, whose owner deletes them once nothing reads them; with
    no handler set they are deleted at once.

    Threads: the handler is set and called on the message thread; the instance
    calls it after its new parameter tree is in place.
*/
class HostedParameterReplacement
{
public:
    virtual ~HostedParameterReplacement() = default;

    std::function<void (std::unique_ptr<juce::AudioProcessorParameterGroup> replaced)> onParametersReplaced;
};

} // namespace kalvo::engine
