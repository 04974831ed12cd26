#pragma once

#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/MidiMessageArray.h"
#include "engine/PluginRenderContext.h"
#include "engine/Renderer.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/ToneGeneratorPlugin.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "support/ChildProcessHelpers.h"

#include <cstring>
#include <vector>

namespace kalvo::engine::test
{

/** Settings in a private temporary folder, so tests never touch the user's. */
class TempPropertyStorage : public PropertyStorage
{
public:
    TempPropertyStorage() : PropertyStorage ("KalvoTest"), folder (juce::File::createTempFile ("kalvo_engine_test"))
    {
        folder.createDirectory();
    }

    ~TempPropertyStorage() override { folder.deleteRecursively(); }

    juce::File getAppPrefsFolder() override { return folder; }
    juce::File getAppCacheFolder() override { return folder.getChildFile ("Cache"); }

    juce::File folder;
};

inline std::unique_ptr<Engine> makeTestEngine (std::unique_ptr<EngineBehaviour> behaviour = nullptr)
{
    return std::make_unique<Engine> (std::make_unique<TempPropertyStorage>(), std::make_unique<UIBehaviour>(),
                                     std::move (behaviour));
}

/** Waits (without the message loop) until a condition holds; false on time-out. */
template <typename Condition>
bool waitFor (Condition condition, int timeoutMs = kalvo::test::conditionWaitMs)
{
    auto start = juce::Time::getMillisecondCounterHiRes();

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() - start > timeoutMs)
            return false;

        juce::Thread::sleep (2);
    }

    return true;
}

/** A device callback that runs after the engine's one and counts the blocks. */
struct BlockCounter : public juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        if (onBlock)
            onBlock();

        blocks.fetch_add (1);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::function<void()> onBlock;
    std::atomic<int> blocks { 0 };
};

/** A track with a tone generator in front of its default plug-ins. */
/** Puts a hosted plug-in in the track's first slot, listed first as a scan lists it: only listed plug-ins load. */
inline Plugin::Ptr insertListedPlugin (Engine& engine, Edit& edit, AudioTrack& track,
                                       const juce::PluginDescription& description)
{
    engine.getPluginManager().knownPluginList.addType (description);
    auto plugin = edit.getPluginCache().createNewPlugin (ExternalPlugin::xmlTypeName, description);
    track.pluginList.insertPlugin (plugin, 0);
    return plugin;
}

inline AudioTrack* addToneTrack (Edit& edit, float frequency = 1000.0f, float levelDb = 0.0f)
{
    auto* track = edit.insertNewAudioTrack();
    auto tone = edit.getPluginCache().createNewPlugin (ToneGeneratorPlugin::xmlTypeName, {});
    auto* t = dynamic_cast<ToneGeneratorPlugin*> (tone.get());
    t->frequencyParam->setParameter (frequency, juce::dontSendNotification);
    t->levelParam->setParameter (levelDb, juce::dontSendNotification);
    track->pluginList.insertPlugin (tone, 0);
    return track;
}

inline juce::AudioBuffer<float> renderEdit (Edit& edit, double seconds, int numChannels = 2,
                                            double sampleRate = 48000.0, int blockSize = 256,
                                            juce::Array<const AudioTrack*> tracks = {})
{
    Renderer::Parameters params;
    params.sampleRate = sampleRate;
    params.blockSize = blockSize;
    params.time = { 0.0, seconds };
    params.numChannels = numChannels;
    params.tracks = tracks;
    juce::AudioBuffer<float> result;
    auto error = Renderer::renderToBuffer (edit, params, result);
    jassert (error.isEmpty());
    juce::ignoreUnused (error);
    return result;
}

/** Renders one block of a plug-in, as the playback graph runs it, with the given MIDI at its start. */
inline juce::AudioBuffer<float> renderBlock (Plugin& plugin, int numSamples,
                                             const std::vector<juce::MidiMessage>& midi = {})
{
    juce::AudioBuffer<float> block (2, numSamples);
    block.clear();
    MidiMessageArray messages;

    for (auto& m : midi)
        messages.addMidiMessage (m, 0.0);

    PluginRenderContext rc;
    rc.destBuffer = &block;
    rc.bufferNumSamples = numSamples;
    rc.bufferForMidiMessages = &messages;
    rc.isPlaying = true;
    plugin.applyToBuffer (rc);
    return block;
}

/** Whether two renders hold the same samples, bit for bit. */
inline bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

inline float expectedSine (int sample, double frequency, double sampleRate)
{
    return (float) std::sin (juce::MathConstants<double>::twoPi * frequency * sample / sampleRate);
}

/** Largest difference between a channel and gain x sine(delayed). */
inline float maxErrorAgainstSine (const juce::AudioBuffer<float>& b, int channel, float gain, double frequency,
                                  double sampleRate, int delaySamples = 0, int from = 0)
{
    float worst = 0.0f;

    for (int i = from; i < b.getNumSamples(); ++i)
    {
        auto expected = i >= delaySamples ? gain * expectedSine (i - delaySamples, frequency, sampleRate) : 0.0f;
        worst = juce::jmax (worst, std::abs (b.getSample (channel, i) - expected));
    }

    return worst;
}

} // namespace kalvo::engine::test
