/*
 * Renders a plug-in offline into a stereo buffer and checks its parameters' ranges, defaults and
 * survival through a copied state. A test takes a plug-in from the fixture's create(), hands it to
 * renderPlugin() with timed MIDI and callbacks that fill the input, and inspects the returned
 * audio. The parameter checks need no rendering, but the round trip needs the fixture, whose edit
 * makes the second plug-in. Block times and the sine both derive from the one sample rate set
 * here.
 */
#pragma once

#include "support/EngineTestHelpers.h"
#include "engine/Plugin.h"

#include <functional>
#include <vector>

// Drives one stock plug-in block by block, as the playback graph does in an offline render.
namespace kalvo::engine::stocktest
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// The time counts in seconds from the start of the render. A message at or past the end falls in
// no block and is not sent.
struct TimedMessage
{
    double timeSeconds;
    juce::MidiMessage message;
};

/** Renders seconds of the plug-in. input (may be empty) fills each block first;
    sidechain (may be empty) fills a key buffer handed to the plug-in. */
inline juce::AudioBuffer<float>
    renderPlugin (Plugin& plugin, double seconds, std::vector<TimedMessage> midi = {},
                  std::function<void (juce::AudioBuffer<float>&, int startSample)> input = {},
                  std::function<void (juce::AudioBuffer<float>&, int startSample)> sidechain = {})
{
    plugin.baseClassInitialise ({ sampleRate, blockSize, 0.0 });

    // 0.5 s makes 24000 samples: 93 blocks of 256 and a last one of 192.
    const int total = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> out (2, total), block (2, blockSize), key (2, blockSize);
    MidiMessageArray midiBlock;
    out.clear();

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = juce::jmin (blockSize, total - start);
        // The plug-in renders in place, so without this its last output would come back as its
        // next input.
        block.clear();
        key.clear();

        // The callback gets the whole 256-sample block even when fewer are rendered, and the
        // position in the whole render, so that a signal can run on across blocks.
        if (input)
            input (block, start);

        if (sidechain)
            sidechain (key, start);

        midiBlock.clear();
        const double blockTime = start / sampleRate, blockEnd = (start + n) / sampleRate;

        // The end is exclusive, so a message on a block boundary is sent once, in the later block.
        // Times become relative to the block: 0.006 s lies in the second one, which starts at
        // 0.00533 s, and is sent at about 0.00067 s.
        for (auto& m : midi)
            if (m.timeSeconds >= blockTime && m.timeSeconds < blockEnd)
                midiBlock.addMidiMessage (m.message, m.timeSeconds - blockTime);

        PluginRenderContext rc;
        rc.destBuffer = &block;
        rc.bufferStartSample = 0;
        rc.bufferNumSamples = n;
        rc.bufferForMidiMessages = &midiBlock;
        rc.editTime = { blockTime, blockEnd };
        rc.isPlaying = true;
        rc.isRendering = true;
        // Null tells the plug-in that there is no key signal, which differs from a silent one.
        rc.sidechainBuffer = sidechain ? &key : nullptr;
        plugin.applyToBuffer (rc);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);
    }

    return out;
}

inline std::function<void (juce::AudioBuffer<float>&, int)> sineInput (double hz, float amplitude)
{
    // The phase comes from the absolute sample position, so the sine has no jump between blocks.
    return [hz, amplitude] (juce::AudioBuffer<float>& b, int start)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (
                    ch, i,
                    amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (start + i) / sampleRate));
    };
}

inline TimedMessage noteOn (double t, int note, float velocity = 1.0f, int channel = 1)
{
    return { t, juce::MidiMessage::noteOn (channel, note, velocity) };
}
inline TimedMessage noteOff (double t, int note, int channel = 1)
{
    return { t, juce::MidiMessage::noteOff (channel, note) };
}

/** An engine with one empty edit. */
struct StockPluginFixture
{
    // Declared before the edit so that it is destroyed after it.
    std::unique_ptr<Engine> engine = test::makeTestEngine();
    std::unique_ptr<Edit> edit = Edit::createEmpty (*engine);

    template <typename PluginType>
    juce::ReferenceCountedObjectPtr<PluginType> create()
    {
        auto p = edit->getPluginCache().createNewPlugin (PluginType::xmlTypeName, {});
        return dynamic_cast<PluginType*> (p.get());
    }

    /** A second plug-in restored from a copy of the first one's state. */
    template <typename PluginType>
    juce::ReferenceCountedObjectPtr<PluginType> restoreCopy (Plugin& original)
    {
        auto copy = original.state.createCopy();
        // Both plug-ins live in one edit, so the copy must not bring the original's id along.
        copy.removeProperty (Plugin::idProperty, nullptr);
        auto p = edit->getPluginCache().createPluginFromState (copy);
        return dynamic_cast<PluginType*> (p.get());
    }
};

} // namespace kalvo::engine::stocktest

#include <gtest/gtest.h>

namespace kalvo::engine::stocktest
{

struct ParameterSpec
{
    const char* id;
    float min, max, defaultValue;
};

/** Every listed parameter exists with that range and default. */
inline void expectParameters (Plugin& plugin, std::initializer_list<ParameterSpec> specs)
{
    for (const auto& s : specs)
    {
        auto p = plugin.getAutomatableParameterByID (s.id);
        // A missing parameter ends this helper but not the calling test; the specs after it go
        // unchecked.
        ASSERT_NE (p, nullptr) << s.id;
        EXPECT_NEAR (p->getValueRange().start, s.min, 1.0e-5f) << s.id;
        EXPECT_NEAR (p->getValueRange().end, s.max, 1.0e-5f) << s.id;
        EXPECT_NEAR (p->getDefaultValue(), s.defaultValue, 1.0e-5f) << s.id;
    }
}

/** Moves every parameter off its default, restores a copy and compares. */
inline void expectParametersSurviveRoundTrip (StockPluginFixture& fixture, Plugin& plugin)
{
    for (auto& p : plugin.getAutomatableParameters())
    {
        const auto r = p->getValueRange();
        // 37 % of the way through the range: -60 to 0 gives -37.8.
        p->setParameter (r.start + 0.37f * (r.end - r.start), juce::sendNotification);
    }

    auto copy = fixture.restoreCopy<Plugin> (plugin);
    ASSERT_NE (copy, nullptr);

    // Compares with what the original holds now, not with the value asked for, so a parameter that
    // rounds its input can still match.
    for (auto& p : plugin.getAutomatableParameters())
        EXPECT_FLOAT_EQ (copy->getAutomatableParameterByID (p->paramID)->getCurrentValue(), p->getCurrentValue())
            << p->paramID;
}

} // namespace kalvo::engine::stocktest
