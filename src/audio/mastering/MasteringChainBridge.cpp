/*
 * Connects the control side, which edits and stores settings, with the audio thread that runs the
 * mastering engine. A new state is stored under a lock and handed over through an exchange, while
 * parameter overrides travel as atomics with a generation counter. processChain picks up both at
 * the start of a block, applies the host gain, runs the engine and sends the meters back. The
 * engine lock keeps prepareChain and processChain apart, and the audio side never waits for it.
 * Blocks pass untouched until prepareChain has run once.
 */
#include "audio/mastering/MasteringChainBridge.h"

#include "base/FiniteRange.h"

#include <cmath>
#include <limits>

namespace kalvo::mastering
{

namespace
{
static const juce::Identifier sessionType ("MasteringSession");
constexpr int minimumScratchLength = 512;
constexpr int spinsBeforeYield = 20;
constexpr double gainRampSeconds = 0.01, bypassFadeSeconds = 0.01;
constexpr float silentGainDb = -100.0f;

float hostGainFor (float db) noexcept { return db <= silentGainDb ? 0.0f : std::pow (10.0f, db / 20.0f); }
} // namespace

MasteringChainBridge::MasteringChainBridge()
    : storedState (initDefaultState()), sessionState (sessionType), engine (MasteringEngine::create()),
      captureService (std::make_shared<CaptureService>()), audioState (initDefaultState())
{
}

MasteringChainBridge::~MasteringChainBridge() = default;

void MasteringChainBridge::setHostCallbacks (HostCallbacks c) { callbacks = std::move (c); }

//==============================================================================
MasteringState MasteringChainBridge::getState() const
{
    const juce::ScopedLock sl (lock);
    return storedState;
}

void MasteringChainBridge::setState (const MasteringState& s)
{
    const auto st = sanitizeState (s);
    bool changesMode = false;

    {
        const juce::ScopedLock sl (lock);
        changesMode = st.quality != storedState.quality || st.globalBypassed != storedState.globalBypassed;
        storedState = st;
    }

    bypassed.store (st.globalBypassed);

    if (st.globalBypassed)
        previewPlayer.returnToLive();

    publish (st, changesMode);
}

void MasteringChainBridge::setBypassed (bool b)
{
    bypassed.store (b);
    previewPlayer.returnToLive();

    auto st = getState();
    st.globalBypassed = b;
    st = sanitizeState (st);
    bool changesMode = false;

    {
        const juce::ScopedLock sl (lock);
        changesMode = st.quality != storedState.quality || st.globalBypassed != storedState.globalBypassed;
        storedState = st;
    }

    publish (st, changesMode);
}

// Called after the state lock has been released, so a callback may wait for another thread that
// itself calls getState. The state is written before the restart, so that it is already on its way
// when playback resumes.
void MasteringChainBridge::publish (const MasteringState& st, bool qualityOrBypassChanged)
{
    stateExchange.write (st);

    if (qualityOrBypassChanged)
    {
        captureService->requestStop();
        previewPlayer.returnToLive();

        if (callbacks.restartPlayback)
            callbacks.restartPlayback();
    }

    if (callbacks.changed)
        callbacks.changed();
}

void MasteringChainBridge::setInputGainDb (float db)
{
    hostMasterGainDb.store (limitFinite (-60.0f, 24.0f, db, 0.0f), std::memory_order_relaxed);
}

juce::ValueTree MasteringChainBridge::getSessionState() const
{
    // A ValueTree is a reference to shared data, so only a deep copy made under the lock keeps the
    // caller apart from later changes.
    const juce::ScopedLock sl (lock);
    return sessionState.createCopy();
}

void MasteringChainBridge::setSessionState (const juce::ValueTree& tree)
{
    {
        const juce::ScopedLock sl (lock);
        sessionState = tree.isValid() ? tree.createCopy() : juce::ValueTree (sessionType);
    }

    if (callbacks.changed)
        callbacks.changed();
}

MeterSnapshot MasteringChainBridge::getMeterSnapshot()
{
    meterExchange.read (lastMeters);
    return lastMeters;
}

ProcessSpec MasteringChainBridge::getProcessSpec() const noexcept
{
    return { sampleRate.load (std::memory_order_relaxed), maximumBlockSize.load (std::memory_order_relaxed), 2,
             preparedQuality.load() };
}

//==============================================================================
void MasteringChainBridge::setParameterOverride (size_t row, float value) noexcept
{
    if (row >= overrideCapacity || ! std::isfinite (value))
        return;

    if (overrideActive[row].load() && std::abs (overrideValues[row].load() - value) < 1.0e-7f)
        return;

    // The value goes in before the flag and the generation last, with release order. The audio
    // thread loads the generation with acquire, so once it sees the new number it also sees the
    // value and the flag behind it.
    overrideValues[row].store (value, std::memory_order_relaxed);
    overrideActive[row].store (true, std::memory_order_relaxed);
    overrideGeneration.fetch_add (1, std::memory_order_release);
}

void MasteringChainBridge::clearParameterOverrides() noexcept
{
    for (auto& a : overrideActive)
        a.store (false, std::memory_order_relaxed);

    overrideGeneration.fetch_add (1, std::memory_order_release);
}

float MasteringChainBridge::getParameterValue (size_t row) const
{
    const auto& table = parameterSpecs();

    if (row >= table.size())
        return std::numeric_limits<float>::quiet_NaN();

    // Once a chain has been prepared, this is the value the engine was last given, overrides and
    // sanitizing included; before that, the stored state has to answer. A row outside the table
    // gives NaN.
    if (effectiveValuesValid.load (std::memory_order_relaxed))
        return effectiveValues[row].load (std::memory_order_relaxed);

    return table[row].get (getState());
}

bool MasteringChainBridge::isEffectivelyBypassed() const noexcept
{
    // Row 0 reads as an on switch, the reverse of the bypass flag: an override of 1 means the
    // chain runs, 0 means it is bypassed.
    if (overrideActive[0].load (std::memory_order_relaxed))
        return overrideValues[0].load (std::memory_order_relaxed) < 0.5f;

    return bypassed.load();
}

bool MasteringChainBridge::consumeBypassChange() noexcept
{
    // The exchange clears the request even when the answer is false. The second test drops a
    // bypass that was switched and switched back before anyone asked, since the latency last
    // reported is then still right.
    return bypassChanged.exchange (false) && isEffectivelyBypassed() != publishedBypass.load();
}

double MasteringChainBridge::getLatencySeconds() noexcept
{
    const auto isBypassed = isEffectivelyBypassed();
    // Remembers which bypass state the reported latency belongs to; processChain raises
    // bypassChanged while its own state differs from it. 480 samples at 48 kHz give 0.01 s, and a
    // bypassed chain gives 0 because its input passes undelayed.
    publishedBypass.store (isBypassed);
    return isBypassed ? 0.0 : latencySamples.load() / std::max (sampleRate.load(), 1.0);
}

//==============================================================================
void MasteringChainBridge::acquireEngineLock() noexcept { engineLock.lock (spinsBeforeYield); }

void MasteringChainBridge::prepareChainIfQualityChanged (double rate, int blockSize)
{
    if (getState().quality != preparedQuality.load())
        prepareChain (rate, blockSize);
}

void MasteringChainBridge::prepareChain (double rate, int blockSize)
{
    parameterSpecs(); // never first built on the audio thread
    acquireEngineLock();

    captureService->requestStop();
    sampleRate.store (rate);
    hostSampleRate.store (rate);
    maximumBlockSize.store (std::max (1, blockSize));

    // Empties the exchange, so that the first block does not take an old state for a new one.
    // Reading the stored state afterwards loses nothing: setState stores before it publishes, so
    // getState is at least as recent as what was drained, and a later write stays pending for the
    // next block.
    MasteringState drained;
    stateExchange.read (drained);
    audioState = getState();
    audioBypass = isEffectivelyBypassed();
    // Starts at the end point of the fade, so playback does not begin with a crossfade. At 48 kHz
    // a later fade takes 480 steps of 1/480.
    bypassMix = audioBypass ? 1.0f : 0.0f;
    bypassStep = (float) (1.0 / std::max (1.0, rate * bypassFadeSeconds));

    const auto scratchLength = std::max (minimumScratchLength, 2 * blockSize);
    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != scratchLength)
        scratch.setSize (2, scratchLength);

    lastHostGainDb = hostMasterGainDb.load();
    gainSmoother.reset ((int) std::floor (rate * gainRampSeconds));
    gainSmoother.setCurrentAndTargetValue (hostGainFor (lastHostGainDb));

    engine->prepare ({ rate, blockSize, 2, audioState.quality }, audioState);

    const auto& table = parameterSpecs();
    for (size_t i = 0; i < table.size(); ++i)
        effectiveValues[i].store (table[i].get (audioState), std::memory_order_relaxed);

    effectiveValuesValid.store (true);
    appliedGeneration = overrideGeneration.load() - 1; // the first block applies the overrides

    latencySamples.store (engine->getLatencySamples());
    preparedQuality.store (audioState.quality);
    analyser.prepare (rate, engine->getLatencySamples());
    chainPrepared.store (true);
    releaseEngineLock();
}

void MasteringChainBridge::releaseChain()
{
    // The engine and its buffers stay prepared, so processChain keeps working if blocks still
    // arrive.
    captureService->requestStop();
    previewPlayer.returnToLive();
}

void MasteringChainBridge::applyEffectiveState() noexcept
{
    // Overrides go onto a copy, so that audioState keeps the user's own values and clearing an
    // override brings them back. Sanitizing has to follow the overrides, whose values were only
    // checked for being finite.
    auto eff = audioState;
    const auto& table = parameterSpecs();

    for (size_t i = 0; i < table.size(); ++i)
        if (overrideActive[i].load (std::memory_order_relaxed))
            table[i].set (eff, overrideValues[i].load (std::memory_order_relaxed));

    eff = sanitizeState (eff);
    audioBypass = eff.globalBypassed;
    engine->setState (eff);

    for (size_t i = 0; i < table.size(); ++i)
        effectiveValues[i].store (table[i].get (eff), std::memory_order_relaxed);

    effectiveValuesValid.store (true, std::memory_order_relaxed);
}

void MasteringChainBridge::processChain (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                         bool offline) noexcept
{
    if (! engineLock.tryLock())
        return; // a preparation is running: the block passes untouched

    // Before the first preparation there is no engine to run nor scratch to run it on.
    if (! chainPrepared.load (std::memory_order_relaxed) || numSamples < 1 || buffer.getNumChannels() < 1)
    {
        releaseEngineLock();
        return;
    }

    const auto newState = stateExchange.read (audioState);
    const auto g = hostMasterGainDb.load (std::memory_order_relaxed);
    // Loaded before the overrides are read, and this same number is remembered as applied. An
    // override that arrives while applyEffectiveState runs therefore leaves a mismatch, and the
    // next block applies it.
    const auto generation = overrideGeneration.load (std::memory_order_acquire);

    if (newState || generation != appliedGeneration)
    {
        applyEffectiveState();
        appliedGeneration = generation;
    }

    if (std::abs (g - lastHostGainDb) > 0.000001f)
    {
        lastHostGainDb = g;
        gainSmoother.setTargetValue (hostGainFor (g));
    }

    const auto c = std::min (buffer.getNumChannels(), 2);
    float* channels[2] = { buffer.getWritePointer (0, startSample),
                           c == 2 ? buffer.getWritePointer (1, startSample) : nullptr };

    // The host gain is applied in place ahead of the engine and the bypass blend, so it is heard
    // in bypass too. Once the ramp has ended, the block is scaled in one go, or left alone at
    // exactly 1.
    if (gainSmoother.isSmoothing())
    {
        for (int s = 0; s < numSamples; ++s)
        {
            const auto gain = gainSmoother.getNextValue();

            for (int ch = 0; ch < c; ++ch)
                channels[ch][s] *= gain;
        }
    }
    else if (const auto gain = gainSmoother.getTargetValue(); gain != 1.0f)
    {
        for (int ch = 0; ch < c; ++ch)
            juce::FloatVectorOperations::multiply (channels[ch], gain, numSamples);
    }

    if (! offline)
    {
        captureService->pushAudio (channels, c, numSamples, hostSampleRate.load (std::memory_order_relaxed));
        analyser.pushInput (channels, c, numSamples);
    }

    // Raised again on each block until getLatencySeconds has published the new bypass state.
    if (audioBypass != publishedBypass.load (std::memory_order_relaxed))
        bypassChanged.store (true, std::memory_order_relaxed);

    runEngine (channels, c, numSamples);

    const auto m = engine->getMeterSnapshot();
    meterExchange.write (m);

    if (! offline)
        analyser.pushOutput (channels, c, numSamples, m.moduleGainDb[maximizerModule]);

    releaseEngineLock();
}

void MasteringChainBridge::runEngine (float* const* channels, int c, int numSamples) noexcept
{
    const auto target = audioBypass ? 1.0f : 0.0f;

    if (bypassMix == 0.0f && target == 0.0f)
    {
        engine->process (channels, c, numSamples);
        return;
    }

    // Bypassed, or fading between bypass and the chain: the engine runs on a copy
    // (it keeps metering), and the block is the undelayed input blended with the
    // engine's delayed output, so switching the bypass never steps.
    const auto scratchLength = scratch.getNumSamples();
    float* copy[2] = { scratch.getWritePointer (0), scratch.getWritePointer (1) };

    // Blocks longer than the scratch buffer are worked through in pieces: 2500 samples with a
    // scratch of 1024 run as 1024, 1024 and 452.
    for (int o = 0; o < numSamples; o += scratchLength)
    {
        const auto L = std::min (numSamples - o, scratchLength);

        for (int ch = 0; ch < c; ++ch)
            juce::FloatVectorOperations::copy (copy[ch], channels[ch] + o, L);

        engine->process (copy, c, L);

        // In full bypass the engine's output is dropped and the input stays in the buffer as it
        // is.
        if (bypassMix == 1.0f && target == 1.0f)
            continue;

        for (int i = 0; i < L; ++i)
        {
            // Moves once per frame, so both channels share one mix. min and max stop exactly on
            // the target, which the exact comparisons with 0 and 1 above rely on. A mix of 0.25
            // gives three quarters engine and one quarter input.
            bypassMix = target > bypassMix ? std::min (target, bypassMix + bypassStep)
                                           : std::max (target, bypassMix - bypassStep);

            for (int ch = 0; ch < c; ++ch)
                channels[ch][o + i] = copy[ch][i] + (channels[ch][o + i] - copy[ch][i]) * bypassMix;
        }
    }
}

void MasteringChainBridge::renderPreview (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto c = std::min (buffer.getNumChannels(), 2);

    // Has to come before the pointers are taken, since a buffer without channels has no channel 0
    // to write to.
    if (c < 1 || numSamples < 1)
        return;

    float* channels[2] = { buffer.getWritePointer (0, startSample),
                           c == 2 ? buffer.getWritePointer (1, startSample) : nullptr };
    previewPlayer.render (channels, c, numSamples, hostSampleRate.load (std::memory_order_relaxed));
}

} // namespace kalvo::mastering
