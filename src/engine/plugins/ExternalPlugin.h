#pragma once

#include "base/DelayedCalls.h"
#include "base/SnapshotExchange.h"
#include "engine/Plugin.h"
#include "engine/plugins/ExternalPluginParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalvo::engine
{

/** A hosted plug-in of any format JUCE loads (VST3, LV2, ...), type "vst".

    The description is kept in the state ("PLUGINDESCRIPTION" child) and the
    plug-in's own settings as "state" (base 64 of its state chunk), written
    when the edit is saved. Only a plug-in on the engine's known-plug-in list
    (same format, file and identity) is ever loaded. A plug-in that is not, or
    that fails to load, stays on its track, silent, with getLoadError() saying why.

    Each of the instance's parameters is an ExternalPluginParameter, bound by its
    id. An instance that replaces its parameter objects (HostedParameterReplacement)
    gets its wrappers bound again: one whose id stays keeps its curve and
    modulation, one whose id has gone leaves the plug-in. The audio thread reads
    the bindings from a list built on the message thread and handed over through
    a SnapshotExchange; a replaced list, and the instance's parameter objects it
    points at, are deleted on the message thread once the audio thread has left it.
*/
class ExternalPlugin : public Plugin
{
    KALVO_CLASS_TAG (ExternalPlugin, Plugin)
public:
    explicit ExternalPlugin (const PluginCreationInfo&);
    ~ExternalPlugin() override;

    static constexpr const char* xmlTypeName = "vst";
    static void writeDescription (juce::ValueTree& state, const juce::PluginDescription&);

    juce::String getName() const override;
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override;

    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override;
    void reset() noexcept override;
    void applyToBuffer (const PluginRenderContext&) noexcept override;
    double getLatencySeconds() override;

    bool takesAudioInput() override;
    bool takesMidiInput() override;
    bool producesMidiOutput() override;
    bool isSynth() override { return description.isInstrument; }
    bool canSidechain() override;
    int getNumOutputChannelsGivenInputs (int) override;

    /** The plug-in's own editor, or JUCE's generic editor of its parameters when it has none. */
    std::unique_ptr<EditorComponent> createEditor() override;

    void flushPluginStateToValueTree() override;
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    const juce::PluginDescription& getPluginDescription() const noexcept { return description; }
    juce::AudioPluginInstance* getAudioPluginInstance() const noexcept { return instance.get(); }
    /** Instances load synchronously here, so this is always false. */
    bool isInitialisingAsync() const noexcept { return false; }
    juce::String getLoadError() const { return loadError; }

    static const juce::Identifier descriptionTag, stateProperty;

    /** Told on the message thread when the instance has replaced its parameter objects
        (a plug-in's full rescan), while the old ones still live. */
    struct InstanceParametersListener
    {
        virtual ~InstanceParametersListener() = default;
        virtual void instanceParametersReplaced() = 0;
    };

    void addInstanceParametersListener (InstanceParametersListener* l) { parametersListeners.add (l); }
    void removeInstanceParametersListener (InstanceParametersListener* l) { parametersListeners.remove (l); }

private:
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String loadError;
    juce::AudioBuffer<float> processBuffer;
    juce::MidiBuffer midiBuffer;
    double preparedRate = 44100.0;
    int mainInputChannels = 0, sidechainChannels = 0, outputChannels = 0;

    void createInstance();
    void restoreInstanceState();

    //==============================================================================
    // Parameter bindings (message thread, but the audio thread's syncs in applyToBuffer)
    struct InstanceParameterList
    {
        struct Binding
        {
            ExternalPluginParameter::Ptr parameter;
            juce::AudioProcessorParameter* hosted = nullptr; // owned by the instance
        };

        std::vector<Binding> bindings;
        juce::uint32 generation = 0;
    };

    /** Instance parameter objects that were replaced, kept while the list that points at them lives. */
    struct ReplacedInstanceParameters
    {
        std::weak_ptr<const InstanceParameterList> readBy;
        std::unique_ptr<juce::AudioProcessorParameterGroup> objects;
    };

    void bindInstanceParameters();
    void instanceParametersReplaced (std::unique_ptr<juce::AudioProcessorParameterGroup>);
    void releaseReplacedParameters();

    SnapshotExchange<InstanceParameterList> parameterLists;
    std::vector<ReplacedInstanceParameters> replacedParameters;
    juce::uint32 parameterListsBuilt = 0;
    DelayedCalls releaseRetries;
    juce::ListenerList<InstanceParametersListener> parametersListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalPlugin)
};

} // namespace kalvo::engine
