#pragma once

#include "song/bridge/NativeParameterTarget.h"
#include "song/parameters/SongParameterRegistry.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

namespace kalvo::engine
{
class AudioTrack;
class Plugin;
} // namespace kalvo::engine

namespace kalvo::song
{

class SongDocument;
class SongProjectAccess;

/** Knows where every automatable value of the open project lives and plays
    song automation into it.

    refresh fills the registry with one binding per target (song tempo, node
    parameters and states, plug-in parameters, Mixer channels, bus sends and
    returns, the mastering chain, modulation routes and sources) and gives each
    the callbacks that read and set it. activate turns a song's automation into
    running automation: Mixer-channel and mastering targets through a
    SongAutomationPlugin first on each track that carries them, plug-in
    parameters by rewriting their own curves, modulation through control
    streams rendered on a worker (prepare). applyLiveValue lets a held control
    win over the song while it is held. release puts everything back; reset
    also forgets every registration and removes the plug-ins.

    The song controller owns one bridge next to its registry; the registry and
    the project access object must outlive the bridge (the bridge notices a
    project that went away through its alive token and then does nothing).

    Threads: message thread. The preparation worker renders on copies and
    posts its result back to the message thread; installed callbacks run on
    the audio thread (applyValue) and the message thread (the others).
*/
class SongParameterBridge
{
public:
    SongParameterBridge (SongProjectAccess&, SongParameterRegistry&);
    /** reset, then frees everything. */
    ~SongParameterBridge();

    /** Called after the result of a current preparation has been stored
        (getLastError tells whether it failed). */
    std::function<void()> onPreparationFinished;

    /** Releases, then rebuilds every registration from the project. */
    void refresh();

    /** Starts (or keeps) the render of the control streams the document's
        modulation needs; problems go to getLastError. */
    void prepare (const SongDocument&);

    /** Installs the document's automation; a failure's text otherwise (then
        nothing this call applied is left behind). An unchanged document and
        registry change nothing. */
    juce::Result activate (const SongDocument&);

    /** Stops playing song automation and puts every value and curve back. */
    void release();
    /** release, then drops every registration, job, override and plug-in. */
    void reset();
    /** Frees plan versions the audio thread no longer reads (the controller's timer). */
    void releaseRetiredPlans();

    bool isPreparing() const noexcept;
    juce::String getLastError() const;

    /** A held control's plain value wins over the song's automation of its
        address (aliases resolved) until called without a value. */
    void applyLiveValue (const ParameterAddress&, std::optional<float> plainValue);
    /** Ends every live value; the song's automation plays again. */
    void clearOverrides();
    /** The plain value a held control plays instead of the song's automation of the
        address (aliases resolved), or nothing. */
    std::optional<float> getLiveValue (const ParameterAddress&) const;

    //==============================================================================
    // What the bridge holds (message thread; for the song views and tests).
    /** The tracks that must carry a song automation plug-in for an address key. */
    juce::Array<engine::AudioTrack*> getTargetTracks (const ParameterAddress&) const;
    const std::vector<NativeParameterTarget>& getNativeTargets() const noexcept;
    /** Every song automation plug-in the bridge used, once each. */
    juce::Array<engine::Plugin*> getInstalledPlugins() const;

    static constexpr const char* projectGoneText = "The project is no longer available";
    static constexpr const char* preparingText = "Preparing song automation";
    static constexpr const char* sharedParameterLaneText =
        "Shared mixer and mastering parameters require a song automation lane";
    static constexpr const char* pluginCreationText = "Could not prepare song parameter playback";
    static constexpr const char* wrongPluginText = "Invalid song parameter playback boundary";

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongParameterBridge)
};

} // namespace kalvo::song
