#pragma once

#include "hosting/ClapAbi.h"
#include "hosting/EventList.h"
#include "hosting/ParamQueue.h"
#include "engine/plugins/HostedParameterReplacement.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <bit>
#include <map>
#include <memory>
#include <vector>

namespace juce
{

class CLAPPluginEditor;

/** One hosted CLAP plug-in as a JUCE AudioPluginInstance.

    Lifecycle and host services (this file's .cpp), processing
    (CLAPPluginInstanceProcessing.cpp), parameters and state
    (CLAPPluginInstanceParameters.cpp); the editor is CLAPPluginEditor.

    Threads:
    - message thread: construction, queryPluginExtensions (moved there when called
      elsewhere), prepareToPlay, releaseResources, the 20 Hz timer that carries
      parameter changes both ways and serves the plug-in's requests, parameter
      rescans, state, editors, and every main-thread call into the plug-in;
    - audio thread: processBlock, which only tries processingLock and skips the
      block while activation changes;
    - any thread: parameter writes (lock-free) and cached parameter reads; the
      plug-in's request callbacks only raise atomic flags.

    A full parameter rescan makes every parameter object new; the replaced ones go
    to onParametersReplaced (HostedParameterReplacement), not straight to delete.
*/
class CLAPPluginInstance : public AudioPluginInstance, public kalvo::engine::HostedParameterReplacement, private Timer
{
public:
    /** A value for the plug-in, in its own units. */
    struct HostToPluginParamQueueValue
    {
        void* cookie = nullptr;
        double value = 0.0;

        static uint64_t merge (uint64_t, const HostToPluginParamQueueValue& v) noexcept
        {
            return std::bit_cast<uint64_t> (v.value);
        }
        static HostToPluginParamQueueValue unpack (uint64_t bits) noexcept
        {
            return { nullptr, std::bit_cast<double> (bits) };
        }
        static constexpr bool resetOnConsume = false;
        static bool isEmpty (const HostToPluginParamQueueValue&) noexcept { return false; }
    };

    /** A value or a gesture from the plug-in; later ones of one block merge into it. */
    struct PluginToHostParamQueueValue
    {
        bool hasValue = false;
        bool hasGesture = false;
        bool gestureBegins = false;
        float value = 0.0f;

        static uint64_t merge (uint64_t pending, const PluginToHostParamQueueValue& v) noexcept
        {
            auto merged = unpack (pending);

            if (v.hasValue)
            {
                merged.hasValue = true;
                merged.value = v.value;
            }

            if (v.hasGesture)
            {
                merged.hasGesture = true;
                merged.gestureBegins = v.gestureBegins;
            }

            return (merged.hasValue ? 1u : 0u) | (merged.hasGesture ? 2u : 0u) | (merged.gestureBegins ? 4u : 0u)
                   | ((uint64_t) std::bit_cast<uint32_t> (merged.value) << 32);
        }
        static PluginToHostParamQueueValue unpack (uint64_t bits) noexcept
        {
            return { (bits & 1u) != 0, (bits & 2u) != 0, (bits & 4u) != 0,
                     std::bit_cast<float> ((uint32_t) (bits >> 32)) };
        }
        static constexpr bool resetOnConsume = true;
        static bool isEmpty (const PluginToHostParamQueueValue& v) noexcept { return ! v.hasValue && ! v.hasGesture; }
    };

    class CLAPParameter;

    /** Asks the factory for the plug-in (it may refuse; then getClapPlugin() is null).
        Does not call the plug-in's init. */
    CLAPPluginInstance (const clap_plugin_factory* factory, const String& pluginId, const File& moduleFile);
    ~CLAPPluginInstance() override;

    /** Completes creation: init, extensions, ports and buses, parameters, the timer.
        The format discards an instance for which this answers false. */
    bool queryPluginExtensions();

    //==============================================================================
    const String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (AudioBuffer<float>&, MidiBuffer&) override;
    void processBlock (AudioBuffer<double>&, MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return midiInputAccepted; }
    bool producesMidi() const override { return false; }
    AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    void refreshParameterList() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const String getProgramName (int) override { return {}; }
    void changeProgramName (int, const String&) override {}
    void getStateInformation (MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    void fillInPluginDescription (PluginDescription&) const override;

    //==============================================================================
    // Host services the plug-in reaches through its host record.
    const void* getHostExtension (const char* id) const;
    /** Any thread: posts the resize to the newest open CLAP editor; false when none is open. */
    bool clapGui_requestResize (uint32_t width, uint32_t height);
    /** Any thread: flags for the next timer tick. */
    void requestParameterRescan (uint32_t flags);
    void requestParameterFlush() noexcept { flushRequested = true; }
    void markStateDirty();
    void latencyChanged();
    /** Message thread (refused elsewhere): the plug-in's timers and file descriptors. */
    bool requestTimer (uint32_t periodMs, clap_id* timerId);
    bool cancelTimer (clap_id timerId);
    bool watchFd (int fd, clap_posix_fd_flags_t flags);
    bool unwatchFd (int fd);

    //==============================================================================
    // For the editor (message thread).
    const clap_plugin* getClapPlugin() const noexcept { return clapPlugin; }
    const clap_plugin_gui* getGuiExtension() const noexcept { return gui; }
    /** The newest open CLAP editor, or null. */
    CLAPPluginEditor* getActiveClapEditor() const noexcept;
    void editorCreated (CLAPPluginEditor&);
    void editorDeleted (CLAPPluginEditor&);

    /** Events that did not fit in a block's pre-allocated lists so far. */
    int getNumDroppedEvents() const noexcept;

    bool isActivated() const noexcept { return activated.load(); }

    static constexpr int timerHz = 20;
    static constexpr int maxParameters = 4096;
    static constexpr int numBusesPerDirection = 16;

private:
    friend class CLAPParameter;

    // Room the block's event lists have before anything is dropped.
    static constexpr size_t inputEventsPerBlock = 2048, outputEventsPerBlock = 1024;
    static constexpr size_t bytesPerEvent = 64, sysexBytesPerBlock = 65536;

    static BusesProperties makeBuses();
    void timerCallback() override;
    void configureAudioPorts();
    void applyBusLayout();
    void logLine (const String&) const;
    void deactivateLocked();

    // Processing (audio thread unless noted)
    void sizeProcessingBuffers (int maximumBlockSize); // message thread, under processingLock
    void processBlockChunk (AudioBuffer<float>&, MidiBuffer&) noexcept;
    void buildAudioBuffers (std::vector<clap_audio_buffer_t>& buffers, const std::vector<int>& portChannels,
                            std::vector<float*>& pointers, AudioBuffer<float>& host,
                            const std::vector<bool>* inPlace) noexcept;
    const clap_event_transport_t* fillTransport() noexcept;
    void generatePluginInputEvents (const MidiBuffer&) noexcept;
    void addMidiEvents (const MidiBuffer&) noexcept;
    void readPluginOutputEvents() noexcept;

    // Parameters (message thread)
    void deliverPluginToHost();
    void parameterFlush();
    void refreshCachedParameterValues();
    void replaceParameterTree (AudioProcessorParameterGroup&&);
    CLAPParameter* findParameter (clap_id id) const;

    void releaseHostTimersAndFds();

    //==============================================================================
    juce_clap_helpers::ParamQueue<HostToPluginParamQueueValue> hostToPlugin;
    juce_clap_helpers::ParamQueue<PluginToHostParamQueueValue> pluginToHost;
    clap_host_t hostRecord {};

    const clap_plugin* clapPlugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_audio_ports* audioPorts = nullptr;
    const clap_plugin_note_ports* notePorts = nullptr;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_timer_support* timerSupport = nullptr;
    const clap_plugin_posix_fd_support* posixFdSupport = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_latency* latency = nullptr;

    std::atomic<bool> activated { false };
    SpinLock processingLock;

    bool midiInputAccepted = false;
    int numInputChannels = 2, numOutputChannels = 2;
    std::vector<int> inputPortChannels, outputPortChannels;

    std::vector<clap_audio_buffer_t> inputBuffers, outputBuffers;
    std::vector<float*> inputChannelPointers, outputChannelPointers;
    AudioBuffer<float> scratchInput, scratchOutput;
    std::vector<bool> outputPortInPlace;
    MidiBuffer chunkMidi;
    clap_event_transport_t transport {};
    int latencySamples = 0;

    juce_clap_helpers::EventList inputEvents, outputEvents;

    File pluginFile;
    String pluginIdText;

    std::atomic<bool> callbackRequested { false }, restartRequested { false }, flushRequested { false },
        rescanRequested { false };
    std::atomic<uint32_t> requestedRescanFlags { 0 };
    int lastReportedDrops = 0;

    std::map<clap_id, CLAPParameter*> parameterMap;
    int rescanFlags = -1;

    // Every open CLAP editor, oldest first; the newest is the one the plug-in resizes.
    Array<CLAPPluginEditor*> editors;
    std::atomic<int> numOpenEditors { 0 };
    // Calls posted to the message thread check it before they touch the instance.
    std::shared_ptr<CLAPPluginInstance*> lifetime = std::make_shared<CLAPPluginInstance*> (this);

    struct HostTimer;
    std::map<clap_id, std::unique_ptr<HostTimer>> hostTimers;
    clap_id nextTimerId = 1;
    std::vector<int> registeredFds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CLAPPluginInstance)
};

} // namespace juce
