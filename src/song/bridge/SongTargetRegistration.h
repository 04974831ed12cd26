#pragma once

#include "engine/EditItemID.h"
#include "engine/Plugin.h"
#include "song/bridge/NativeParameterTarget.h"
#include "song/parameters/SongParameterRegistry.h"

#include <map>
#include <vector>

namespace kalvo
{
class MasteringChainPlugin;
class MixerNode;
} // namespace kalvo

namespace kalvo::engine
{
class AudioTrack;
}

namespace kalvo::song
{

class SongProjectAccess;

/** The registration passes of the song parameter bridge: one binding per
    automatable value of the project, with the callbacks that read and set it,
    the plug-in parameters that are played by rewriting their curves (native
    targets), and the tracks that must carry a song automation plug-in for the
    values played by plans. Mixer channels are addressed by their channel id.

    Registration never fails as a whole: what cannot be found is skipped.
    Message thread.
*/
class SongTargetRegistration
{
public:
    SongTargetRegistration (SongProjectAccess&, SongParameterRegistry&);
    ~SongTargetRegistration();

    /** Forgets the native targets, the target tracks and the mastering chain. */
    void clear();

    /** Registers every node, Mixer node, modulation value and the song tempo,
        then refreshes the cached values. */
    void registerAll();

    std::vector<NativeParameterTarget>& getNativeTargets() noexcept { return nativeTargets; }
    const std::vector<NativeParameterTarget>& getNativeTargets() const noexcept { return nativeTargets; }

    /** The tracks (still in the edit) listed for an address key. */
    juce::Array<engine::AudioTrack*> findTargetTracks (const juce::String& addressKey) const;
    bool hasTargetTracks (const juce::String& addressKey) const { return targetTracks.count (addressKey) != 0; }

    MasteringChainPlugin* getMasteringPlugin() const noexcept;

private:
    void registerNodes();
    void registerMixer (MixerNode&);
    /** Registers the spec unless its address is bound already, installs the
        native callbacks and adds a native target; empty for a null plug-in or parameter. */
    ParameterBindingPtr addNative (SongParameterSpec, engine::Plugin::Ptr, engine::AutomatableParameter::Ptr,
                                   std::function<float (float)> toNative, std::function<float (float)> fromNative);

    SongProjectAccess& project;
    SongParameterRegistry& registry;
    std::vector<NativeParameterTarget> nativeTargets;
    std::map<juce::String, std::vector<engine::EditItemID>> targetTracks;
    engine::Plugin::Ptr masteringPlugin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongTargetRegistration)
};

/** makeParameterSpec: the spec every registered family starts from (continuous,
    linear, automatable and recordable, no unit or choices). */
SongParameterSpec makeParameterSpec (const ParameterAddress&, const juce::String& name, const juce::String& group,
                                     float minimum, float maximum, float defaultValue, int category);

} // namespace kalvo::song
