#pragma once

#include "audio/BuiltInPlugin.h"
#include "audio/dsp/ChorusReverbChain.h"
#include "audio/dsp/PolyVoiceRenderer.h"
#include "base/Logger.h"

#include <atomic>

namespace kalvo
{

/** What the wavetable and vocal synths share: 16 voices played from the block's
    MIDI, then an optional chorus and an optional reverb, with the settings of
    those stages, the master level with its fixed output trim, and the voice
    mode and count the editor stores (the engine always plays 16 poly voices).

    A subclass names itself, makes its parameters, binds its voices to its
    block snapshot and fills that snapshot in copySettingsForBlock. Settings
    are relaxed atomics, written on the message thread and read once per block.
*/
template <typename Voice>
class BuiltInSynth : public BuiltInPlugin
{
public:
    BuiltInSynth (const engine::PluginCreationInfo& info, const char* logName, float defaultOutputTrim)
        : BuiltInPlugin (info), outputTrim (defaultOutputTrim), voices (pitchBendRangeSemitones), name (logName)
    {
    }

    void initialise (const engine::PluginInitialisationInfo& info) override
    {
        copySettingsForBlock();
        voices.prepare (info.sampleRate);
        effects.prepare (info.sampleRate, effectSettings());
        KALVO_LOG_INFO ("%s::initialise  -  SR=%.0f, voices=16", name, info.sampleRate);
    }

    void deinitialise() override {}
    void reset() noexcept override { voices.reset(); }

    void applyToBuffer (const engine::PluginRenderContext& rc) noexcept override
    {
        updateLinkedParameters();

        if (rc.destBuffer == nullptr)
        {
            // A pass without audio still keeps the notes right.
            if (rc.bufferForMidiMessages != nullptr)
                for (auto& m : *rc.bufferForMidiMessages)
                    voices.handleMidiMessage (m);

            return;
        }

        juce::ScopedNoDenormals noDenormals;
        copySettingsForBlock();
        voices.renderBlock (*rc.destBuffer, rc.bufferStartSample, rc.bufferNumSamples, rc.bufferForMidiMessages,
                            sampleRate);
        effects.process (*rc.destBuffer, rc.bufferStartSample, rc.bufferNumSamples, effectSettings());
    }

    bool takesAudioInput() override { return false; }
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    int getNumOutputChannelsGivenInputs (int) override { return 2; }

    /** Voices sounding after the last block; any thread. */
    int getNumActiveVoices() const noexcept { return voices.getNumActiveVoices(); }

    std::atomic<bool> chorusEnabled { false };
    std::atomic<float> chorusSpeed { 0.5f }, chorusDepth { 0.3f }, chorusMix { 0.3f };
    std::atomic<bool> reverbEnabled { false };
    std::atomic<float> reverbSize { 0.5f }, reverbDamping { 0.5f }, reverbMix { 0.3f };
    std::atomic<float> masterLevel { 0.7f };
    std::atomic<float> outputTrim; // fixed gain after masterLevel
    std::atomic<int> voiceMode { 2 }; // stored for the editor; the engine always plays poly
    std::atomic<int> numVoices { 8 }; // stored for the editor; the engine always runs 16

protected:
    static constexpr float pitchBendRangeSemitones = 24.0f;

    /** Audio thread (and initialise): the settings into the voices' block snapshot. */
    virtual void copySettingsForBlock() noexcept = 0;

    ChorusReverbChain::Settings effectSettings() const noexcept
    {
        constexpr auto r = std::memory_order_relaxed;
        return { chorusEnabled.load (r), chorusSpeed.load (r), chorusDepth.load (r),   chorusMix.load (r),
                 reverbEnabled.load (r), reverbSize.load (r),  reverbDamping.load (r), reverbMix.load (r) };
    }

    PolyVoiceRenderer<Voice> voices;
    ChorusReverbChain effects;

private:
    const char* name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BuiltInSynth)
};

} // namespace kalvo
