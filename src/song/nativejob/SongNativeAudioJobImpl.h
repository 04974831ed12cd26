#pragma once

#include "song/nativejob/SongNativeAudioJob.h"

#include "composition/modulation/ModTarget.h"
#include "composition/modulation/ModulationMatrix.h"
#include "composition/nodes/CompositionNode.h"
#include "engine/AutomatableParameter.h"
#include "engine/Edit.h"
#include "engine/OfflineRender.h"
#include "song/modulation/DetachedModulationAutomation.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>

namespace kalvo
{
class Waveform;
}

namespace kalvo::song
{

/** A job's private state: its copies of the inputs, the private edit, the
    restored endpoint and its plug-in, the modulation rebuilt for it and the
    files it writes. Only the job touches it. */
struct SongNativeAudioJob::Impl
{
    explicit Impl (engine::Engine&);
    ~Impl();

    void setError (const juce::String& message, int kind);

    /** Preparation's steps after the inputs are copied; message thread. */
    void prepareEndpoint();
    void prepareHostedInstrument (const juce::ValueTree& snapshot);
    void prepareSlicer (const juce::String& presetWaveId);
    void prepareGranular (const juce::String& presetWaveId);
    void prepareWaveform (const juce::String& presetWaveId, const juce::ValueTree& snapshot);
    void initialisePlugin();

    /** The endpoint's modulation, parameters and plug-in parameters as targets of the job's matrix. */
    void prepareModulation();
    /** Lanes and modulation onto the node and the plug-in before a block. */
    void applyControls (double beat, int numBlockSamples);
    /** The modulated value of a target, or 1 when there is none. */
    float getTargetValue (const juce::String& key) const;
    /** The last lane of the list that addresses the plug-in parameter and has a value, converted. */
    void applyPluginLanes (const SongAutomationLanes& lanes, double beat, bool songLevel, const juce::String& key,
                           const engine::AutomatableParameter& parameter, float& value) const;

    /** One wave clip per enabled lane on its own track, and the offline render of them. */
    void commitWaveformLanes (Waveform& node);

    std::unique_ptr<juce::AudioFormatWriter> createAssetWriter();
    SongCompileResult renderTake (const std::atomic<bool>* cancelFlag);
    std::optional<SongCompileResult> renderWaveformSource (const std::atomic<bool>* cancelFlag);
    SongCompileResult renderBlocks (const PerformanceRevision& take, juce::AudioFormatWriter&,
                                    juce::AudioFormatReader* reader, const std::atomic<bool>* cancelFlag);
    void deleteWorkFiles();

    engine::Engine& engine;
    SongRecipe recipe;
    SongCompileContext context;
    double sampleRate = defaultSampleRate;
    juce::int64 numSamples = 0;
    juce::File assetFolder, assetFile, partialFile, sourceFile, scratchFolder;
    juce::String error;
    int errorKind = SongCompileResult::failed;
    std::unique_ptr<engine::Edit> edit;
    std::unique_ptr<CompositionNode> endpointNode;
    engine::Plugin::Ptr plugin;
    juce::WavAudioFormat wavFormat;
    std::unique_ptr<engine::OfflineRender> waveformRender;
    ModulationMatrix modulation;
    std::unique_ptr<DetachedModulationAutomation> detachedModulation;
    std::map<juce::String, std::shared_ptr<ModTarget>> targets;
    std::map<juce::String, float> nodeBaseValues;
    std::map<juce::String, engine::AutomatableParameter::Ptr> pluginParameters;
    std::map<juce::String, float> pluginBaseValues;
    juce::int64 latencySamples = 0;
    bool hostedInstrument = false;
    bool pluginInitialised = false;
    bool endpointReceivesNotes = false;
    std::atomic<bool> rendered { false };
    std::atomic<double> progress { 0.0 };
    juce::String endpointIdText;
};

} // namespace kalvo::song
