#pragma once

#include "song/automation/ParameterAddress.h"

namespace kalvo
{

namespace song
{
class SongParameterRegistry;
}

/** What an editor panel's sliders reach of the song's automation: the song
    parameter registry that records gestures, and the lanes of a scope. The
    window or song view that hosts the panel implements it; a panel without
    one ties no slider to automation. Message thread. */
class SongAutomationHost
{
public:
    virtual ~SongAutomationHost() = default;

    /** The registry gestures go to; null while there is none. */
    virtual song::SongParameterRegistry* getParameterRegistry() = 0;

    /** Opens, or creates and opens, the lane of the address in the scope (a
        song recipe's id; a null scope is the song level). */
    virtual void showAutomationLane (const song::ParameterAddress& address, const juce::Uuid& scopeId) = 0;
};

} // namespace kalvo
