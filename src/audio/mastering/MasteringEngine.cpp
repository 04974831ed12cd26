/*
 * Runs the chain over a block in pieces: input gain, the modules in their current order, the
 * maximizer, and a blend of this wet path with an equally delayed dry copy. prepare must come
 * first, as it sizes the buffers and delays and applies the first state at once; later states
 * mostly set targets that the smoothers approach during processing. Once a bypass has faded out,
 * an idle path only delays the input. Meter readings gather in one shared snapshot. Nothing here
 * locks, so setState, reset, prepare and process must not overlap.
 */
#include "audio/mastering/MasteringEngine.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kalvo::mastering
{

namespace
{
constexpr float inputClamp = 1.0e6f;

// The floor of 1e-8 makes silence read as -160 dB instead of minus infinity.
float toDb (float magnitude) noexcept { return 20.0f * std::log10 (std::max (1.0e-8f, magnitude)); }
float dbToGain (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

// What the meters take from a silent block, worked out once rather than per block.
const float silenceDb = toDb (0.0f);

/** True when every sample of every channel is +0.0 (-0.0 and denormals are not). */
bool holdsOnlyPositiveZeros (const float* const* channels, int numChannels, int offset, int length) noexcept
{
    // Gathers the bits of all samples with OR, so one set bit anywhere makes the result non-zero.
    // A float comparison would let -0.0 pass, whose sign bit is set.
    std::uint32_t bits = 0;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int i = 0; i < length; ++i)
        {
            std::uint32_t b;
            std::memcpy (&b, channels[ch] + offset + i, sizeof (b));
            bits |= b;
        }
    }

    return bits == 0;
}

bool anyWidthChanged (const MasteringState& s) noexcept
{
    // The exact comparison is intended for the neutral width 1: only if every band has it can the
    // imager be left out.
    for (auto w : s.imagerWidth)
        if (w != 1.0f)
            return true;

    return false;
}
} // namespace

std::unique_ptr<MasteringEngine> MasteringEngine::create() { return std::make_unique<MasteringEngine>(); }

MasteringEngine::MasteringEngine() = default;

void MasteringEngine::prepare (const ProcessSpec& requested, const MasteringState& state)
{
    spec = requested;
    // Keeps the rate within 32 to 192 kHz, so 22050 becomes 32000; NaN and infinity become 48000.
    spec.sampleRate = std::isfinite (spec.sampleRate) ? juce::jlimit (32000.0, 192000.0, spec.sampleRate) : 48000.0;
    spec.numChannels = juce::jlimit (1, 2, spec.numChannels);
    spec.maximumBlockSize = std::max (1, spec.maximumBlockSize);
    spec.quality = spec.quality == MasteringState::finalize ? MasteringState::finalize : MasteringState::performance;
    sampleRate = spec.sampleRate;
    blockSize = spec.maximumBlockSize;
    // Quality takes effect only here, through the factor given to color and maximizer, so changing
    // it needs a new prepare.
    factor = spec.quality == MasteringState::finalize ? 8 : 4;

    color.prepare (factor, blockSize);
    maximizer.prepare (sampleRate, factor, blockSize);
    // Valid only after both have been prepared. They run in series, so their delays add up, and
    // globalDry gets the same length to keep dry and wet aligned.
    totalLatency = color.getLatencySamples() + maximizer.getLatencySamples();

    wet.setSize (2, blockSize);
    dry.setSize (2, blockSize);
    // Channels 0 and 1 hold a module's left and right, channel 2 its gain for each sample.
    moduleRun.setSize (3, blockSize);

    for (auto& d : globalDry)
        d.setLength (totalLatency);

    for (auto& s : smoothers)
        s.setTimeConstant (0.01, sampleRate);

    clean.prepare (sampleRate);
    bass.prepare (sampleRate);
    meter.prepare (sampleRate, spec.numChannels);
    // Steps per sample for linear ramps of 5 ms and 10 ms: at 48 kHz these are 1/240 and 1/480.
    fadeStep = (float) (1.0 / (0.005 * sampleRate));
    activeStep = (float) (1.0 / (0.01 * sampleRate));

    prepared = false;
    applyState (state, true);
    // Raised before reset, which does nothing while the flag is false.
    prepared = true;
    reset();
}

void MasteringEngine::setState (const MasteringState& state) noexcept
{
    if (prepared)
        applyState (state, false);
}

void MasteringEngine::applyState (const MasteringState& state, bool firstTime) noexcept
{
    const auto s = sanitizeState (state);
    // True only if the idle path has actually run. A bypass lifted during its fade-out just turns
    // the ramp around, because the processors are still up to date.
    const auto resumingFromIdle = ! firstTime && idle && ! s.globalBypassed;

    for (size_t b = 0; b < eqBands.size(); ++b)
        eqBands[b].configure (sampleRate, s.eq[b], firstTime);

    dynamics.configure (sampleRate, s, firstTime);
    imager.configure (sampleRate, s.imagerCrossoverHz, firstTime);

    // The comparison with the applied state avoids configuring the filters again on every call.
    // The first time it must happen regardless, since the sample rate may be new.
    if (firstTime || s.cleanLowHz != applied.cleanLowHz || s.cleanHighHz != applied.cleanHighHz)
        clean.configure (sampleRate, s.cleanLowHz, s.cleanHighHz, firstTime);

    if (firstTime || s.bassWeightDb != applied.bassWeightDb)
        bass.setWeight (sampleRate, s.bassWeightDb, firstTime);

    bass.setTargets (s.bassPunch, s.bassSustain, s.bassHarmonics, firstTime);

    if (firstTime || s.maximizerReleaseMs != applied.maximizerReleaseMs)
        maximizer.setReleaseMs (s.maximizerReleaseMs);

    // Switching a module only moves its target; the audible change is spread over samples while
    // processing.
    for (int m = 0; m < numModules; ++m)
        enableOf (m).target = s.enabled[(size_t) m] ? 1.0f : 0.0f;

    for (int b = 0; b < numImagerBands; ++b)
        smoother (widthFirst + b).target = s.imagerWidth[(size_t) b];

    smoother (inputGain).target = dbToGain (s.inputGainDb);
    smoother (maximizerDrive).target = dbToGain (s.maximizerDriveDb);
    smoother (maximizerCeiling).target = dbToGain (s.ceilingDb);
    smoother (stereoLink).target = s.stereoLink;
    smoother (colorDrive).target = dbToGain (s.colorDriveDb);
    smoother (colorMix).target = s.colorMix;
    smoother (clipDrive).target = dbToGain (s.clipDriveDb);
    smoother (clipOn).target = s.clipEnabled ? 1.0f : 0.0f;
    smoother (active).target = s.globalBypassed ? 0.0f : 1.0f;
    smoother (multibandMix).target = s.multiband ? 1.0f : 0.0f;
    smoother (imagerActive).target = anyWidthChanged (s) ? 1.0f : 0.0f;

    if (firstTime)
    {
        currentOrder = pendingOrder = s.order;
        fadeGain = 1.0f;
        fadeState = 0;
    }
    else if (s.order != pendingOrder)
    {
        // Starts the fade-out; process swaps the order once the wet path is silent. Another change
        // during a fade only replaces the pending order and fades out again.
        pendingOrder = s.order;
        fadeState = -1;
    }

    const auto preparedQuality = spec.quality;
    applied = s;
    // Records the quality the engine was prepared with, whatever the new state asks for.
    applied.quality = preparedQuality;

    if (resumingFromIdle)
    {
        // The wet path refills while the output stays dry, then ramps in.
        resetProcessors();
        // globalDry is not cleared on resuming: the idle path kept it filled, and the dry output
        // has to continue without a gap during this hold.
        latencyHold = totalLatency;
        idle = false;
        smoother (active).current = 0.0f;
        meter.reset();
        snapshot = {};
    }

    // Must follow all the target assignments above, so that the first block starts at the set
    // values.
    if (firstTime)
        for (auto& sm : smoothers)
            sm.jump();
}

void MasteringEngine::resetProcessors() noexcept
{
    color.reset();
    maximizer.reset();

    for (auto& b : eqBands)
        b.reset();

    clean.reset();
    bass.reset();
    dynamics.reset();
    imager.reset();
}

void MasteringEngine::reset() noexcept
{
    if (! prepared)
        return;

    resetProcessors();

    for (auto& d : globalDry)
        d.clear();

    // The cleared delays hold nothing but zeros, so the silence shortcut in runIdle may apply from
    // the first block.
    silentDrySamples = totalLatency;
    idle = false;
    latencyHold = 0;

    for (auto& s : smoothers)
        s.jump();

    fadeGain = 1.0f;
    fadeState = 0;
    // A reset drops a running order fade and takes the latest order directly.
    currentOrder = pendingOrder = applied.order;
    meter.reset();
    snapshot = {};
}

void MasteringEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! prepared || channels == nullptr || numChannels < 1 || numSamples < 1)
        return;

    juce::ScopedNoDenormals noDenormals;
    const auto n = std::min (numChannels, 2);

    // These readings start afresh with each call, while the input peak and the count of non-finite
    // samples carry on until the snapshot is cleared.
    snapshot.moduleGainDb.fill (0.0f);
    snapshot.eqBandGainDb.fill (0.0f);
    snapshot.cleanBandCutDb.fill (0.0f);
    snapshot.dynamicsBandGainDb.fill (0.0f);
    snapshot.bassFastLevel = snapshot.bassSlowLevel = 0.0f;

    auto& activeValue = smoother (active);
    float* w[2] = { wet.getWritePointer (0), wet.getWritePointer (1) };
    float* d[2] = { dry.getWritePointer (0), dry.getWritePointer (1) };

    // A call longer than the prepared size is split: 1200 samples with a block size of 512 run as
    // 512, 512 and 176.
    for (int offset = 0; offset < numSamples; offset += blockSize)
    {
        const auto length = std::min (blockSize, numSamples - offset);

        // Both must be zero: after a bypass the target drops at once, but the wet path keeps
        // running until its ramp has ended.
        if (activeValue.target <= 0.0f && activeValue.current <= 0.0f)
        {
            runIdle (channels, n, offset, length);
            continue;
        }

        // Samples pushed from here on are not checked for silence, so the earlier count no longer
        // holds.
        silentDrySamples = 0;

        auto largestInput = 0.0f;

        for (int i = 0; i < length; ++i)
        {
            const auto g = smoother (inputGain).step();

            for (int ch = 0; ch < 2; ++ch)
            {
                // With one input channel the second wet channel repeats the first, so the modules
                // get two. Counts and peaks still cover real channels only.
                auto x = channels[ch < n ? ch : n - 1][offset + i];

                if (! std::isfinite (x))
                {
                    x = 0.0f;
                    if (ch < n)
                        ++snapshot.nonFiniteSamples;
                }

                x = juce::jlimit (-inputClamp, inputClamp, x);

                if (ch < n)
                    largestInput = std::max (largestInput, std::abs (x));

                // The dry copy is taken before the input gain, so a bypass returns the input at
                // its own level.
                d[ch][i] = globalDry[(size_t) ch].push (x);
                w[ch][i] = x * g;
            }
        }

        snapshot.inputPeakDb = std::max (snapshot.inputPeakDb, toDb (largestInput));

        for (auto id : currentOrder)
        {
            // Color has latency, so the blend in runModule would mix samples from different times.
            // It is handed its enable instead, and is called even when disabled because its delay
            // is part of totalLatency.
            if (id == colorModule)
                color.process (w, length,
                               { enableOf (colorModule), smoother (colorDrive), smoother (colorMix),
                                 smoother (clipDrive), smoother (clipOn) });
            else
                runModule (id, length);
        }

        // Not part of the order: it runs after every other module, and also when disabled, as its
        // delay counts in totalLatency too.
        maximizer.process (w, length,
                           { enableOf (maximizerModule), smoother (maximizerDrive), smoother (maximizerCeiling),
                             smoother (stereoLink) },
                           snapshot.moduleGainDb[maximizerModule]);

        for (int i = 0; i < length; ++i)
        {
            if (fadeState != 0)
            {
                fadeGain = juce::jlimit (0.0f, 1.0f, fadeGain + (float) fadeState * fadeStep);

                if (fadeState > 0 && fadeGain >= 1.0f)
                    fadeState = 0;
            }

            // While the hold lasts the ramp stands still and the output stays dry; only then does
            // the active value move by one step per sample.
            if (latencyHold > 0)
                --latencyHold;
            else if (activeValue.current < activeValue.target)
                activeValue.current = std::min (activeValue.target, activeValue.current + activeStep);
            else if (activeValue.current > activeValue.target)
                activeValue.current = std::max (activeValue.target, activeValue.current - activeStep);

            const auto a = activeValue.current;

            for (int ch = 0; ch < n; ++ch)
            {
                // At a = 0 this is the delayed input, at a = 1 the wet signal. The order fade
                // scales only the wet part, so it cannot be heard in a bypass.
                auto y = d[ch][i] + (w[ch][i] * fadeGain - d[ch][i]) * a;

                if (! std::isfinite (y))
                {
                    y = 0.0f;
                    ++snapshot.nonFiniteSamples;
                }

                channels[ch][offset + i] = y;
            }
        }

        // Swaps only between pieces, because one order serves a whole piece. At 48 kHz the fade
        // takes about 240 samples, so in a piece of 512 the wet path stays silent for the rest.
        if (fadeState < 0 && fadeGain <= 0.0f)
        {
            currentOrder = pendingOrder;
            fadeState = 1;
        }

        // Metering follows the write, so it measures the final output. For mono both pointers name
        // the same channel.
        const float* measured[2] = { channels[0] + offset, channels[n - 1] + offset };
        meter.process (measured, n, length);
    }

    // The idle path sets its own peaks, which publishing would overwrite with the meter's.
    if (! idle)
        publishSnapshot();
}

void MasteringEngine::runModule (int id, int length) noexcept
{
    auto& enable = enableOf (id);

    if (enable.isOff() || (id == imagerModule && smoother (imagerActive).isOff()))
        return;

    auto* L = wet.getWritePointer (0);
    auto* R = wet.getWritePointer (1);
    auto* l = moduleRun.getWritePointer (0);
    auto* r = moduleRun.getWritePointer (1);
    auto* g = moduleRun.getWritePointer (2);
    // The module works on copies, so wet still holds its input for the blend at the end.
    std::copy (L, L + length, l);
    std::copy (R, R + length, r);
    std::fill (g, g + length, 0.0f);

    // The module over the run, then its enable. No module steps its own enable,
    // so every figure is what a sample-by-sample loop gives; the EQ goes band by
    // band, so that no band's filters wait within a sample on the band before.
    switch (id)
    {
        case eqModule:
            for (auto& b : eqBands)
                for (int i = 0; i < length; ++i)
                    g[i] = std::min (g[i], b.process (l[i], r[i]));
            break;
        case cleanModule:
            for (int i = 0; i < length; ++i)
                g[i] = clean.process (l[i], r[i], applied.cleanAmount, applied.cleanMaxCutDb);
            break;
        case bassModule:
            for (int i = 0; i < length; ++i)
                bass.process (l[i], r[i]);
            break;
        case dynamicsModule:
            for (int i = 0; i < length; ++i)
                g[i] = dynamics.process (l[i], r[i], smoother (multibandMix));
            break;
        case imagerModule:
            for (int i = 0; i < length; ++i)
                imager.process (l[i], r[i], &smoother (widthFirst), smoother (imagerActive));
            break;
        default: break;
    }

    auto& gainDb = snapshot.moduleGainDb[(size_t) id];

    for (int i = 0; i < length; ++i)
    {
        const auto c = enable.step();
        // Blends by the enable: input 0.4, module output 0.8 and c = 0.25 give 0.5. The gain
        // reading is scaled alike, so -6 dB at c = 0.5 shows as -3 dB.
        L[i] += (l[i] - L[i]) * c;
        R[i] += (r[i] - R[i]) * c;
        gainDb = std::min (gainDb, c * g[i]);
    }
}

void MasteringEngine::runIdle (float* const* out, int n, int offset, int length) noexcept
{
    // Runs once on entering idle, so that readings from the active chain do not linger.
    if (! idle)
    {
        idle = true;
        meter.reset();
        snapshot = {};
    }

    const auto silentInput = holdsOnlyPositiveZeros (out, n, offset, length);

    // Silence in and only silence held: the delay would hand back what the block already holds.
    if (silentInput && silentDrySamples >= totalLatency)
    {
        snapshot.inputPeakDb = std::max (snapshot.inputPeakDb, silenceDb);
        snapshot.samplePeakDb = std::max (snapshot.samplePeakDb, silenceDb);
        return;
    }

    auto largestIn = 0.0f, largestOut = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        // Both delays are fed even for mono, so the second one is current when the chain resumes.
        for (int ch = 0; ch < 2; ++ch)
        {
            auto x = out[ch < n ? ch : n - 1][offset + i];

            if (! std::isfinite (x))
            {
                x = 0.0f;
                if (ch < n)
                    ++snapshot.nonFiniteSamples;
            }

            const auto y = globalDry[(size_t) ch].push (x);

            if (ch < n)
            {
                largestIn = std::max (largestIn, std::abs (x));
                largestOut = std::max (largestOut, std::abs (y));
                out[ch][offset + i] = y;
            }
        }
    }

    snapshot.inputPeakDb = std::max (snapshot.inputPeakDb, toDb (largestIn));
    snapshot.samplePeakDb = std::max (snapshot.samplePeakDb, toDb (largestOut));
    // Counts how much of the delay is known to be zero. With a latency of 300, silent blocks of
    // 256 give 256 and then 300, so the third is skipped; any other block sets the count back to
    // 0.
    silentDrySamples = silentInput ? std::min (totalLatency, silentDrySamples + length) : 0;
}

void MasteringEngine::publishSnapshot() noexcept
{
    // Module readings are scaled by the enable and the active share, so they fade together with
    // the sound.
    const auto a = smoother (active).current;
    const auto eqShare = enableOf (eqModule).current * a;
    const auto cleanShare = enableOf (cleanModule).current * a;
    const auto bassShare = enableOf (bassModule).current * a;
    const auto dynamicsShare = enableOf (dynamicsModule).current * a;
    const auto multiband = smoother (multibandMix).current;

    for (int i = 0; i < numEqBands; ++i)
    {
        snapshot.eqBandGainDb[(size_t) i] = eqShare * eqBands[(size_t) i].getLastResult();
        snapshot.cleanBandCutDb[(size_t) i] = cleanShare * clean.getCutDb (i);
    }

    const auto glueDb = dynamics.getGlueReductionDb();

    for (int i = 0; i < numDynamicsBands; ++i)
        snapshot.dynamicsBandGainDb[(size_t) i] =
            dynamicsShare * (glueDb + (dynamics.getBandReductionDb (i) - glueDb) * multiband);

    snapshot.bassFastLevel = bassShare * bass.getFastEnvelope();
    snapshot.bassSlowLevel = bassShare * bass.getSlowEnvelope();

    const auto& m = meter.getResult();
    snapshot.samplePeakDb = m.samplePeakDb;
    snapshot.truePeakDb = m.truePeakDb;
    snapshot.momentaryLufs = m.momentaryLufs;
    snapshot.shortTermLufs = m.shortTermLufs;
    snapshot.integratedLufs = m.integratedLufs;
    snapshot.loudnessRange = m.loudnessRange;
    snapshot.correlation = m.correlation;
    snapshot.measuredSeconds = m.measuredSeconds;
}

} // namespace kalvo::mastering
