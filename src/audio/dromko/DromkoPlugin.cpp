/*
 * Plays eight drum voices from MIDI notes and saves and restores their settings as a patch tree.
 * In each block applyToBuffer pulls the linked parameters into the atomics, takes one DromkoSound
 * per channel through soundFor, and then alternates between rendering up to a hit and triggering
 * it. toValueTree and fromValueTree work on the same atomics, but go through the parameters for
 * level, pan, tune and master level, because a parameter overwrites its setting in the next block.
 */
#include "audio/dromko/DromkoPlugin.h"

#include "base/Logger.h"
#include "base/SavedValues.h"

#include <cmath>

namespace kalvo
{

// In the order of channelNotes: both are indexed by channel, so an entry moved in one must move in
// the other.
const std::array<const char*, DromkoPlugin::numChannels> DromkoPlugin::defaultChannelNames {
    "Kick", "Snare", "Closed HH", "Open HH", "Clap", "Tom", "Crash", "Ride"
};

namespace
{
namespace ids
{
// These are the property names in saved patches; a changed string would no longer find the values
// of an older patch.
const juce::Identifier masterLevel ("masterLevel"), channel ("Channel"), index ("index"), name ("name"),
    waveShape ("waveShape"), tune ("tune"), pitchDecay ("pitchDecay"), noiseLevel ("noiseLevel"),
    noiseColor ("noiseColor"), attack ("attack"), hold ("hold"), decay ("decay"), filterCutoff ("filterCutoff"),
    filterReso ("filterReso"), drive ("drive"), level ("level"), pan ("pan");
}

// Upper limit for each time read from a patch: pitch decay, attack, hold and decay.
constexpr double maxSeconds = 30.0;

// Counts channels from 1: channel 0 with "Level" gives "ch1Level". toValueTree and fromValueTree
// look parameters up by the same ids.
juce::String parameterID (int channel, const char* suffix) { return "ch" + juce::String (channel + 1) + suffix; }
}

DromkoPlugin::DromkoPlugin (const engine::PluginCreationInfo& info) : BuiltInPlugin (info)
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channels[(size_t) c];
        ch.name = defaultChannelNames[(size_t) c];
        // The parameter names, such as "1 Kick Level", are built once from the default channel
        // name; a later change of ch.name does not reach them.
        const auto prefix = juce::String (c + 1) + " " + ch.name + " ";
        addPluginParameter (parameterID (c, "Level"), prefix + "Level", { 0.0f, 1.0f }, ch.level, true);
        addPluginParameter (parameterID (c, "Pan"), prefix + "Pan", { -1.0f, 1.0f }, ch.pan, true);
        addPluginParameter (parameterID (c, "Tune"), prefix + "Tune", { -24.0f, 24.0f }, ch.tune, false);
    }

    addPluginParameter ("masterLevel", "Master Level", { 0.0f, 1.0f }, masterLevel, true);
    KALVO_LOG_INFO ("DromkoPlugin: Created");
}

// The linked settings are members of this class, so the links must go before those members do.
DromkoPlugin::~DromkoPlugin() { detachLinkedParameters(); }

int DromkoPlugin::channelForNote (int note) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        if (channelNotes[(size_t) c] == note)
            return c;

    return -1;
}

void DromkoPlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    for (auto& v : voices)
        v.prepare (info.sampleRate);

    KALVO_LOG_INFO ("DromkoPlugin::initialise  -  SR=%.0f", info.sampleRate);
}

// Copies a channel's atomics into a plain struct, so the voice works with values that stay put
// while the message thread edits the channel.
DromkoSound DromkoPlugin::soundFor (int c) const noexcept
{
    constexpr auto r = std::memory_order_relaxed;
    const auto& ch = channels[(size_t) c];
    DromkoSound s;
    s.waveShape = ch.waveShape.load (r);
    // Equal temperament from note 69 at 440 Hz: note 36 with tune 0 gives about 65.4 Hz, and tune
    // 12 doubles that to 130.8. Tune may be fractional.
    s.baseHz = (float) (440.0 * std::pow (2.0, (channelNotes[(size_t) c] - 69 + (double) ch.tune.load (r)) / 12.0));
    s.pitchDecay = ch.pitchDecay.load (r);
    s.noiseLevel = ch.noiseLevel.load (r);
    s.noiseColor = ch.noiseColor.load (r);
    s.attack = ch.attack.load (r);
    s.hold = ch.hold.load (r);
    s.decay = ch.decay.load (r);
    s.filterCutoff = ch.filterCutoff.load (r);
    s.filterReso = ch.filterReso.load (r);
    s.drive = ch.drive.load (r);
    s.gain = ch.level.load (r) * masterLevel.load (r);

    // Constant-power pan: -1 to 1 maps to an angle from 0 to a quarter turn, so the squares of the
    // two gains add up to 1. Centre gives about 0.707 on each side, -1 gives 1 left and 0 right.
    const float angle = (ch.pan.load (r) + 1.0f) * 0.5f * juce::MathConstants<float>::halfPi;
    s.leftGain = std::cos (angle);
    s.rightGain = std::sin (angle);
    return s;
}

// Renders one stretch in which no new hit starts. start counts from the beginning of the buffer,
// not of the block, and the buffer must have two channels.
void DromkoPlugin::renderVoices (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    auto* left = buffer.getWritePointer (0, start);
    auto* right = buffer.getWritePointer (1, start);

    for (int c = 0; c < numChannels; ++c)
        if (voices[(size_t) c].isActive())
            voices[(size_t) c].render (sounds[(size_t) c], left, right, numSamples);
}

void DromkoPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    updateLinkedParameters();

    if (rc.destBuffer == nullptr)
        return;

    juce::ScopedNoDenormals noDenormals;
    auto& buffer = *rc.destBuffer;
    const int total = rc.bufferNumSamples;

    // Clears every channel before the check for two, so a buffer with a single channel ends up
    // silent instead of keeping old audio.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, rc.bufferStartSample, total);

    if (buffer.getNumChannels() < 2 || total <= 0)
        return;

    // Taken once, after the parameters were updated: all hits and stretches of this block share
    // these sounds, and an edit made meanwhile is heard from the next block.
    for (int c = 0; c < numChannels; ++c)
        sounds[(size_t) c] = soundFor (c);

    // Each hit at its own sample, so that drums keep the time they were played at.
    int position = 0;

    if (rc.bufferForMidiMessages != nullptr)
    {
        // position can only move forward, so the messages must come in time order; an earlier hit
        // found after a later one would start late.
        rc.bufferForMidiMessages->sortByTimestamp();

        for (auto& m : *rc.bufferForMidiMessages)
        {
            if (! m.isNoteOn())
                continue;

            const int c = channelForNote (m.getNoteNumber());

            if (c < 0)
                continue;

            // Seconds to a sample within the block: 0.0025 s at 48000 Hz is sample 120. A time
            // outside the block is moved to its first or last sample, so the hit is not lost.
            const int at = juce::jlimit (0, total - 1, (int) std::nearbyint (m.getTimeStamp() * sampleRate));

            // For a hit at 120 in a block of 512, samples 0 to 119 are rendered before the trigger
            // and 120 to 511 after it. Hits on the same sample have nothing to render between them
            // and start together.
            if (at > position)
            {
                renderVoices (buffer, rc.bufferStartSample + position, at - position);
                position = at;
            }

            // Velocity 127 gives 1 and 64 about 0.504. A channel has one voice, so a repeated note
            // triggers that same voice again.
            voices[(size_t) c].trigger (sounds[(size_t) c], (float) m.getVelocity() / 127.0f);
        }
    }

    if (position < total)
        renderVoices (buffer, rc.bufferStartSample + position, total - position);
}

//==============================================================================
juce::ValueTree DromkoPlugin::toValueTree() const
{
    // The linked setting holds the modulated and perhaps eased value of the last block, so the
    // parameter's explicit value is saved instead. The setting steps in when no parameter has the
    // id.
    auto parameterValue = [this] (const juce::String& id, float fallback)
    {
        auto p = getAutomatableParameterByID (id);
        return (double) (p != nullptr ? p->getCurrentExplicitValue() : fallback);
    };

    juce::ValueTree patch (patchType);
    patch.setProperty (ids::masterLevel, parameterValue ("masterLevel", masterLevel.load()), nullptr);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto& ch = channels[(size_t) c];
        juce::ValueTree child (ids::channel);
        // The index is stored with the child, so reading does not depend on the order of the
        // children.
        child.setProperty (ids::index, c, nullptr);
        child.setProperty (ids::name, ch.name, nullptr);
        child.setProperty (ids::waveShape, ch.waveShape.load(), nullptr);
        child.setProperty (ids::tune, parameterValue (parameterID (c, "Tune"), ch.tune.load()), nullptr);
        child.setProperty (ids::pitchDecay, (double) ch.pitchDecay.load(), nullptr);
        child.setProperty (ids::noiseLevel, (double) ch.noiseLevel.load(), nullptr);
        child.setProperty (ids::noiseColor, (double) ch.noiseColor.load(), nullptr);
        child.setProperty (ids::attack, (double) ch.attack.load(), nullptr);
        child.setProperty (ids::hold, (double) ch.hold.load(), nullptr);
        child.setProperty (ids::decay, (double) ch.decay.load(), nullptr);
        child.setProperty (ids::filterCutoff, (double) ch.filterCutoff.load(), nullptr);
        child.setProperty (ids::filterReso, (double) ch.filterReso.load(), nullptr);
        child.setProperty (ids::drive, (double) ch.drive.load(), nullptr);
        child.setProperty (ids::level, parameterValue (parameterID (c, "Level"), ch.level.load()), nullptr);
        child.setProperty (ids::pan, parameterValue (parameterID (c, "Pan"), ch.pan.load()), nullptr);
        patch.appendChild (child, nullptr);
    }

    return patch;
}

// Stores each value in its setting, held to the range given, then hands the linked ones to their
// parameters. Channels the patch has no child for keep what they had.
void DromkoPlugin::fromValueTree (const juce::ValueTree& patch)
{
    if (! patch.isValid())
        return;

    using SavedValues::readFloat;
    masterLevel = readFloat (patch, ids::masterLevel, 0.8f, 0.0f, 1.0f);

    for (int i = 0; i < juce::jmin (numChannels, patch.getNumChildren()); ++i)
    {
        const auto child = patch.getChild (i);
        // The child's position is the fallback index. If two children carry the same index, the
        // later one wins.
        const int c = SavedValues::readInt (child, ids::index, i);

        if (! juce::isPositiveAndBelow (c, numChannels))
            continue;

        auto& ch = channels[(size_t) c];
        ch.name = child.getProperty (ids::name, ch.name).toString();
        ch.waveShape = SavedValues::readInt (child, ids::waveShape, 0, -1000, 1000);
        ch.tune = readFloat (child, ids::tune, 0.0f, -48.0f, 48.0f);
        ch.pitchDecay = readFloat (child, ids::pitchDecay, 0.06f, 0.0f, (float) maxSeconds);
        ch.noiseLevel = readFloat (child, ids::noiseLevel, 0.0f, 0.0f, 1.0f);
        ch.noiseColor = readFloat (child, ids::noiseColor, 8000.0f, 20.0f, 20000.0f);
        ch.attack = readFloat (child, ids::attack, 0.001f, 0.0f, (float) maxSeconds);
        ch.hold = readFloat (child, ids::hold, 0.0f, 0.0f, (float) maxSeconds);
        ch.decay = readFloat (child, ids::decay, 0.4f, 0.0f, (float) maxSeconds);
        ch.filterCutoff = readFloat (child, ids::filterCutoff, 20000.0f, 20.0f, 20000.0f);
        ch.filterReso = readFloat (child, ids::filterReso, 0.0f, 0.0f, 1.0f);
        ch.drive = readFloat (child, ids::drive, 0.0f, 0.0f, 10.0f);
        ch.level = readFloat (child, ids::level, 0.8f, 0.0f, 1.0f);
        ch.pan = readFloat (child, ids::pan, 0.0f, -1.0f, 1.0f);

        // The next block would replace the settings just stored with the old parameter values, so
        // the parameters are set too. A property absent from the patch leaves its parameter alone,
        // and that parameter's value then returns to the setting.
        const std::pair<const juce::Identifier*, const char*> linked[] = { { &ids::level, "Level" },
                                                                           { &ids::pan, "Pan" },
                                                                           { &ids::tune, "Tune" } };
        // Same order as linked: entry k of one belongs to entry k of the other.
        const std::atomic<float>* settings[] = { &ch.level, &ch.pan, &ch.tune };

        for (int k = 0; k < 3; ++k)
            if (child.hasProperty (*linked[k].first))
                if (auto p = getAutomatableParameterByID (parameterID (c, linked[k].second)))
                    p->setParameter (settings[k]->load(), juce::sendNotification);
    }

    if (patch.hasProperty (ids::masterLevel))
        if (auto p = getAutomatableParameterByID ("masterLevel"))
            p->setParameter (masterLevel.load(), juce::sendNotification);

    KALVO_LOG_INFO ("DromkoPlugin: Patch state restored");
}

} // namespace kalvo
