/*
 * Renders a polyphonic synth: MIDI notes become voice actions, and the active voices are mixed
 * into the output block. Stored integer settings are copied into atomics whenever the state tree
 * changes, while automatable values become smoother targets once per block. Each block then
 * follows the voice settings, renders up to each MIDI event, handles it and goes on, working in
 * sub-blocks that share one settings struct. The allocator decides which voice a note gets, so it
 * has to be told of each voice that ends while rendering. The smoothers need initialise() before
 * the first block, as their ramp length comes from the sample rate.
 */
#include "engine/plugins/FourOscPlugin.h"

namespace kalvo::engine
{

namespace
{
// Ramp length for the smoothed values, long enough to hide the steps between blocks: at 48 kHz it
// is 960 samples.
constexpr double parameterGlideSeconds = 0.02;
const juce::Identifier filterTypeProperty ("filterType"), voiceModeProperty ("voiceMode"), voicesProperty ("voices");

// The skew puts 0.5 s at the middle of the normalised range, where a linear range would have about
// 2.5 s, so short times get finer control.
juce::NormalisableRange<float> secondsRange()
{
    juce::NormalisableRange<float> r (0.001f, 5.0f);
    r.setSkewForCentre (0.5f);
    return r;
}

// Half way along the normalised range is -20 dB; unskewed it would be -50 dB, and most of the
// travel would be barely audible.
juce::NormalisableRange<float> levelRange()
{
    juce::NormalisableRange<float> r (FourOscPlugin::silentLevelDb, 0.0f);
    r.setSkewForCentre (-20.0f);
    return r;
}

// The bottom of the level range means real silence: -100 dB gives a gain of exactly 0, while -6 dB
// gives about 0.501.
float levelDbToGain (float dB) noexcept
{
    return dB <= FourOscPlugin::silentLevelDb ? 0.0f : juce::Decibels::decibelsToGain (dB);
}

// Both the cached value and the copy for the audio side build the property name here, so the two
// can't drift apart. Numbers start at 1: index 0 is stored as "waveShape1".
juce::String waveShapeID (int oscNumber) { return "waveShape" + juce::String (oscNumber); }
}

//==============================================================================
FourOscPlugin::OscParams::OscParams (FourOscPlugin& synth, int n)
{
    const juce::String number (n), name ("Osc " + number + " ");
    auto& state = synth.state;

    // Only the first oscillator is on by default, so a new instance sounds as a single saw.
    waveShapeValue.referTo (state, waveShapeID (n), nullptr,
                            n == 1 ? PolyBlepOscillator::saw : PolyBlepOscillator::off);
    level = synth.addAttachedParam (levelValue, "level" + number, name + "Level", levelRange(), 0.0f, "dB");
    tune = synth.addAttachedParam (tuneValue, "tune" + number, name + "Tune", { -36.0f, 36.0f, 1.0f }, 0.0f, "st");
    fineTune = synth.addAttachedParam (fineTuneValue, "fineTune" + number, name + "Fine Tune", { -100.0f, 100.0f },
                                       0.0f, "ct");
    pulseWidth =
        synth.addAttachedParam (pulseWidthValue, "pulseWidth" + number, name + "Pulse Width", { 0.01f, 0.99f }, 0.5f);
}

// The parameters are reference counted and may outlive this object, while the cached values they
// are attached to are its members, so the link is cut before those go.
FourOscPlugin::OscParams::~OscParams()
{
    for (auto* p : { level.get(), tune.get(), fineTune.get(), pulseWidth.get() })
        p->detachFromCurrentValue();
}

//==============================================================================
FourOscPlugin::FourOscPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    // The list index is zero-based but the ids count from 1; the audio code relies on oscParams[i]
    // being oscillator i + 1.
    for (int i = 0; i < numOscillators; ++i)
        oscParams.add (new OscParams (*this, i + 1));

    filterTypeValue.referTo (state, filterTypeProperty, nullptr, StateVariableFilter::off);
    voiceModeValue.referTo (state, voiceModeProperty, nullptr, (int) VoiceAllocator::Mode::poly);
    voicesValue.referTo (state, voicesProperty, nullptr, 8);

    filterFreq = addAttachedParam (filterFreqValue, "filterFreq", "Filter Freq", { 0.0f, maxFilterNote }, 69.0f);
    filterResonance =
        addAttachedParam (filterResonanceValue, "filterResonance", "Filter Resonance", { 0.0f, 100.0f }, 0.0f, "%");
    filterAmount = addAttachedParam (filterAmountValue, "filterAmount", "Filter Env Amount", { -1.0f, 1.0f }, 0.0f);

    ampAttack = addAttachedParam (ampAttackValue, "ampAttack", "Amp Attack", secondsRange(), 0.01f, "s");
    ampDecay = addAttachedParam (ampDecayValue, "ampDecay", "Amp Decay", secondsRange(), 0.1f, "s");
    ampSustain = addAttachedParam (ampSustainValue, "ampSustain", "Amp Sustain", { 0.0f, 100.0f }, 80.0f, "%");
    ampRelease = addAttachedParam (ampReleaseValue, "ampRelease", "Amp Release", secondsRange(), 0.3f, "s");

    filterAttack = addAttachedParam (filterAttackValue, "filterAttack", "Filter Attack", secondsRange(), 0.01f, "s");
    filterDecay = addAttachedParam (filterDecayValue, "filterDecay", "Filter Decay", secondsRange(), 0.3f, "s");
    filterSustain =
        addAttachedParam (filterSustainValue, "filterSustain", "Filter Sustain", { 0.0f, 100.0f }, 50.0f, "%");
    filterRelease = addAttachedParam (filterReleaseValue, "filterRelease", "Filter Release", secondsRange(), 0.3f, "s");

    masterLevel = addAttachedParam (masterLevelValue, "masterLevel", "Master Level", levelRange(), -6.0f, "dB");

    // Comes after every referTo above, because the copy falls back on the cached values' defaults,
    // and before any block can read the atomics. Listening starts last, so building the parameters
    // triggers no copy from a half-built object.
    copySettingsForAudio();
    state.addListener (this);
}

FourOscPlugin::~FourOscPlugin()
{
    // Stops tree callbacks first, so that none reaches copySettingsForAudio() once oscParams is
    // empty.
    state.removeListener (this);

    for (auto* p : { filterFreq.get(), filterResonance.get(), filterAmount.get(), ampAttack.get(), ampDecay.get(),
                     ampSustain.get(), ampRelease.get(), filterAttack.get(), filterDecay.get(), filterSustain.get(),
                     filterRelease.get(), masterLevel.get() })
        p->detachFromCurrentValue();

    // Runs each OscParams destructor, which detaches its own four parameters, while the rest of
    // the plug-in is still whole.
    oscParams.clear();
}

AutomatableParameter* FourOscPlugin::addAttachedParam (juce::CachedValue<float>& value, const juce::String& id,
                                                       const juce::String& name, juce::NormalisableRange<float> range,
                                                       float defaultValue, const juce::String& label)
{
    // The cached value is tied to the state before the parameter is attached to it, so the
    // parameter meets the stored value, or the default when the property is absent, and not an
    // unbound one.
    value.referTo (state, id, nullptr, defaultValue);
    auto* p = addParam (id, name, range, defaultValue, label);
    p->attachToCurrentValue (value);
    return p;
}

// Gives the audio code plain atomics to read, since it must not touch the tree. A property missing
// from the tree takes the cached value's default.
void FourOscPlugin::copySettingsForAudio()
{
    // Read from the tree: the cached values may not have heard of the change yet.
    auto readInt = [this] (const juce::Identifier& id, int fallback)
    { return state.hasProperty (id) ? (int) state[id] : fallback; };

    for (int i = 0; i < numOscillators; ++i)
        waveShapeForAudio[(size_t) i] = readInt (waveShapeID (i + 1), oscParams[i]->waveShapeValue.getDefault());

    filterTypeForAudio = readInt (filterTypeProperty, filterTypeValue.getDefault());
    // Clamped because the tree may hold any number: the mode is later cast to the enum, and the
    // voice count bounds indices into the voice array. A stored count of 40 becomes 16, and 0
    // becomes 1.
    voiceModeForAudio = juce::jlimit (0, 2, readInt (voiceModeProperty, voiceModeValue.getDefault()));
    voicesForAudio = juce::jlimit (1, VoiceAllocator::maxVoices, readInt (voicesProperty, voicesValue.getDefault()));
}

void FourOscPlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // A listener also hears of changes in child trees, which hold none of these settings. Which
    // property changed doesn't matter, as copying all of them is cheap.
    if (tree == state)
        copySettingsForAudio();
}

//==============================================================================
void FourOscPlugin::initialise (const PluginInitialisationInfo& info)
{
    for (auto& v : voices)
        v.prepare (info.sampleRate);

    for (auto& s : oscSmoothers)
    {
        s.gain.reset (info.sampleRate, parameterGlideSeconds);
        s.semitones.reset (info.sampleRate, parameterGlideSeconds);
        s.pulseWidth.reset (info.sampleRate, parameterGlideSeconds);
    }

    for (auto* s : { &filterNoteSmoother, &resonanceSmoother, &amountSmoother, &masterGainSmoother })
        s->reset (info.sampleRate, parameterGlideSeconds);

    // The new targets are set after the ramp lengths and then made current at once, so the first
    // block starts on the parameters' values and doesn't glide there from old ones.
    setSmootherTargets();

    for (auto& s : oscSmoothers)
    {
        s.gain.setCurrentAndTargetValue (s.gain.getTargetValue());
        s.semitones.setCurrentAndTargetValue (s.semitones.getTargetValue());
        s.pulseWidth.setCurrentAndTargetValue (s.pulseWidth.getTargetValue());
    }

    for (auto* s : { &filterNoteSmoother, &resonanceSmoother, &amountSmoother, &masterGainSmoother })
        s->setCurrentAndTargetValue (s->getTargetValue());

    allocator.reset();
    // The MIDI it was configured with (pitch-bend ranges, the MPE zone) is not the device's.
    pitchBend.centreBends();
    activeVoices = 0;
}

// Silences the voices and forgets held notes together: clearing only one side would leave the
// allocator and the voices disagreeing. The smoothers are left where they are.
void FourOscPlugin::reset() noexcept
{
    for (auto& v : voices)
        v.reset();

    allocator.reset();
    pitchBend.centreBends();
    activeVoices.store (0, std::memory_order_relaxed);
}

FourOscPlugin::ParameterTargets FourOscPlugin::readParameterTargets() const noexcept
{
    ParameterTargets t;

    for (int i = 0; i < numOscillators; ++i)
    {
        const auto& p = *oscParams.getUnchecked (i);
        auto& o = t.oscillators[(size_t) i];
        o.gain = levelDbToGain (p.level->getCurrentModulatedValue());
        // Cents are added as hundredths of a semitone: a tune of 7 with a fine tune of -50 gives
        // 6.5.
        o.semitones = p.tune->getCurrentModulatedValue() + p.fineTune->getCurrentModulatedValue() * 0.01f;
        o.pulseWidth = p.pulseWidth->getCurrentModulatedValue();
    }

    t.filterNote = filterFreq->getCurrentModulatedValue();
    // Percentages become fractions here, as do both sustain levels below: 80 % is passed on as
    // 0.8.
    t.resonance = filterResonance->getCurrentModulatedValue() * 0.01f;
    t.amount = filterAmount->getCurrentModulatedValue();
    t.masterGain = levelDbToGain (masterLevel->getCurrentModulatedValue());
    t.ampEnvelope = { ampAttack->getCurrentModulatedValue(), ampDecay->getCurrentModulatedValue(),
                      ampSustain->getCurrentModulatedValue() * 0.01f, ampRelease->getCurrentModulatedValue() };
    t.filterEnvelope = { filterAttack->getCurrentModulatedValue(), filterDecay->getCurrentModulatedValue(),
                         filterSustain->getCurrentModulatedValue() * 0.01f, filterRelease->getCurrentModulatedValue() };
    return t;
}

void FourOscPlugin::setSmootherTargets() noexcept
{
    // Setting a smoother to the target it already has leaves a running glide alone, so this can be
    // called every block. The envelope times and levels are not smoothed; they take effect as they
    // are.
    const auto& t = parameterTargets.get (*this, [this] { return readParameterTargets(); });

    for (size_t i = 0; i < oscSmoothers.size(); ++i)
    {
        auto& s = oscSmoothers[i];
        s.gain.setTargetValue (t.oscillators[i].gain);
        s.semitones.setTargetValue (t.oscillators[i].semitones);
        s.pulseWidth.setTargetValue (t.oscillators[i].pulseWidth);
    }

    filterNoteSmoother.setTargetValue (t.filterNote);
    resonanceSmoother.setTargetValue (t.resonance);
    amountSmoother.setTargetValue (t.amount);
    masterGainSmoother.setTargetValue (t.masterGain);
    voiceSettings.ampEnvelope = t.ampEnvelope;
    voiceSettings.filterEnvelope = t.filterEnvelope;
}

void FourOscPlugin::followVoiceSettings() noexcept
{
    const auto mode = (VoiceAllocator::Mode) voiceModeForAudio.load (std::memory_order_relaxed);
    const int count = voicesForAudio.load (std::memory_order_relaxed);
    // Mono and legato both play on voice 0 alone, whatever voice count is stored.
    const int usable = mode == VoiceAllocator::Mode::poly ? count : 1;

    if (mode != allocator.getMode())
    {
        // Held notes were assigned under the old mode's rules, so all voices stop and the
        // allocator is emptied before it switches.
        stopAllVoices (true);
        allocator.setMode (mode);
    }

    if (usable != allocator.getNumVoices())
    {
        // Voices beyond the new count are stopped and reported as finished while the allocator
        // still covers them. Going from 8 to 4 stops voices 4 to 7; the loop runs to the maximum,
        // so it needn't know the old count.
        for (int i = usable; i < VoiceAllocator::maxVoices; ++i)
        {
            voices[(size_t) i].stopQuickly();
            allocator.voiceFinished (i);
        }

        allocator.setNumVoices (usable);
    }
}

void FourOscPlugin::stopAllVoices (bool quickly) noexcept
{
    for (size_t i = 0; i < voices.size(); ++i)
    {
        if (quickly)
            voices[i].stopQuickly();
        else
            voices[i].release();
    }

    // Only a quick stop clears the allocator here; after a plain release the caller decides what
    // it should forget.
    if (quickly)
        allocator.reset();
}

void FourOscPlugin::applyAction (const VoiceAllocator::Action& a, float velocity) noexcept
{
    using Type = VoiceAllocator::Action::Type;

    // A negative index means that no voice is concerned, and it must not reach the array access
    // below.
    if (a.voice < 0)
        return;

    auto& v = voices[(size_t) a.voice];

    switch (a.type)
    {
        case Type::start:
            // A voice the allocator let go of may still be releasing: fade it rather than cut it.
            if (v.isActive())
                v.steal (a.note, velocity, a.channel);
            else
                v.start (a.note, velocity, a.channel);
            break;
        case Type::steal:
            // Same key again, or mono: restart the envelopes in place; another key: fade and start.
            if (v.isActive() && (v.getNote() == a.note || allocator.getMode() != VoiceAllocator::Mode::poly))
                v.retrigger (a.note, velocity, a.channel);
            else
                v.steal (a.note, velocity, a.channel);
            break;
        // Changes the note of a sounding voice; the velocity plays no part in this or in a
        // release.
        case Type::retune: v.retune (a.note, a.channel); break;
        case Type::release: v.release(); break;
        case Type::none: break;
    }
}

void FourOscPlugin::handleMidiMessage (const juce::MidiMessage& m) noexcept
{
    // JUCE counts a note-on with velocity 0 as a note-off, so such a message goes to the next
    // branch.
    if (m.isNoteOn())
    {
        applyAction (allocator.noteOn (m.getNoteNumber(), m.getChannel()), m.getFloatVelocity());
    }
    else if (m.isNoteOff())
    {
        // Returning to a held key in mono mode keeps the level of the note being let go.
        const auto a = allocator.noteOff (m.getNoteNumber(), m.getChannel());
        applyAction (a, 1.0f);
    }
    else if (m.isAllNotesOff())
    {
        stopAllVoices (false);
        allocator.reset();
    }
    else if (m.isAllSoundOff())
    {
        stopAllVoices (true);
    }
    else if (m.isResetAllControllers())
    {
        pitchBend.reset();
    }
    else if (m.isSustainPedalOn() || m.isSustainPedalOff())
    {
        // Lifting the pedal can let go of many notes at once, at most one per voice, so a fixed
        // array on the stack is enough and nothing is allocated.
        VoiceAllocator::Action released[VoiceAllocator::maxVoices];
        int numReleased = 0;
        allocator.setSustainPedal (m.isSustainPedalOn(), released, numReleased);

        for (int i = 0; i < numReleased; ++i)
            applyAction (released[i], 1.0f);
    }
    else
    {
        pitchBend.processMessage (m);
    }
}

void FourOscPlugin::renderVoices (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    // Voices are mono: the same mix goes to one or two channels, and it overwrites what the buffer
    // held.
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    for (int done = 0; done < numSamples;)
    {
        const int n = juce::jmin (FourOscVoice::maxSubBlockSamples, numSamples - done);

        for (int i = 0; i < numOscillators; ++i)
        {
            auto& s = oscSmoothers[(size_t) i];
            auto& o = voiceSettings.oscillators[(size_t) i];
            o.waveShape = waveShapeForAudio[(size_t) i].load (std::memory_order_relaxed);
            // The gain is passed as a start and an end so that a voice can ramp across the
            // sub-block; pitch, pulse width and the filter values take just the value reached at
            // its end. Every smoother advances by exactly n even when no voice sounds, which keeps
            // the glides in step with time.
            o.gainStart = s.gain.getCurrentValue();
            s.gain.skip (n);
            o.gainEnd = s.gain.getCurrentValue();
            o.semitoneOffset = s.semitones.skip (n);
            o.pulseWidth = s.pulseWidth.skip (n);
        }

        voiceSettings.filterType = filterTypeForAudio.load (std::memory_order_relaxed);
        voiceSettings.filterNote = filterNoteSmoother.skip (n);
        voiceSettings.filterResonance = resonanceSmoother.skip (n);
        voiceSettings.filterAmount = amountSmoother.skip (n);
        voiceSettings.channelBendSemitones = pitchBend.getBendSemitones();

        renderVoiceSubBlock (n);

        const float masterStart = masterGainSmoother.getCurrentValue();
        masterGainSmoother.skip (n);
        // The step is added before each sample is scaled, so the last one lands on the new gain
        // and the next sub-block carries on from there. From 0.5 to 0.6 over 4 samples gives
        // 0.525, 0.55, 0.575 and 0.6.
        const float masterStep = (masterGainSmoother.getCurrentValue() - masterStart) / (float) n;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* out = buffer.getWritePointer (ch, start + done);
            float g = masterStart;

            for (int s = 0; s < n; ++s)
            {
                g += masterStep;
                out[s] = mixBuffer[s] * g;
            }
        }

        done += n;
    }
}

void FourOscPlugin::renderVoiceSubBlock (int n) noexcept
{
    constexpr int groupSize = FourOscVoice::maxGroupVoices;

    // Steady voices go in groups, their filters side by side; the others on their own.
    // Each adds into its own line, and the lines are summed in voice order, as adding
    // one voice after another into the mix would.
    FourOscVoice* group[groupSize] {};
    float* groupOutputs[groupSize] {};
    int groupIndices[groupSize] {};
    int grouped = 0, sounding = 0;
    int soundingVoices[VoiceAllocator::maxVoices] {};

    for (int v = 0; v < (int) voices.size(); ++v)
    {
        auto& voice = voices[(size_t) v];

        if (! voice.isActive())
            continue;

        auto* line = voiceLines[(size_t) v];
        // Voices add into their line, so what the last sub-block left has to be cleared first.
        std::fill (line, line + n, 0.0f);
        // Grouped voices may render later than single ones, but this list keeps index order. Float
        // sums depend on their order, so the mix doesn't change with how voices happen to be
        // grouped.
        soundingVoices[sounding++] = v;

        if (voice.canRenderInGroup())
        {
            group[grouped] = &voice;
            groupOutputs[grouped] = line;
            groupIndices[grouped] = v;

            if (++grouped == groupSize)
            {
                renderGroup (group, groupIndices, grouped, groupOutputs, n);
                grouped = 0;
            }
        }
        else if (! voice.renderNextSubBlock (voiceSettings, line, n))
        {
            allocator.voiceFinished (v);
        }
    }

    // Renders the last group when it is not full; without this those voices would miss the
    // sub-block.
    if (grouped > 0)
        renderGroup (group, groupIndices, grouped, groupOutputs, n);

    // One pass over the samples, four at a time, each sum taking the lines in voice order.
    constexpr int chunk = 4;
    // The last chunk may read past n, but never past the line, because the line length is a
    // multiple of the chunk. With n = 10 it reads samples 8 to 11 and only 8 and 9 are copied out.
    static_assert (FourOscVoice::maxSubBlockSamples % chunk == 0);

    for (int from = 0; from < n; from += chunk)
    {
        float sums[chunk] {};

        for (int i = 0; i < sounding; ++i)
        {
            const auto* line = voiceLines[(size_t) soundingVoices[i]] + from;

            for (int k = 0; k < chunk; ++k)
                sums[k] += line[k];
        }

        if (from + chunk <= n)
            std::copy (sums, sums + chunk, mixBuffer + from);
        else
            std::copy (sums, sums + (n - from), mixBuffer + from);
    }
}

void FourOscPlugin::renderGroup (FourOscVoice* const* group, const int* indices, int numVoices, float* const* outputs,
                                 int n) noexcept
{
    // Bit i of the result stands for the i-th voice of the group, not for its index in the voice
    // array: a mask of 5 with indices 2, 3, 7, 9 ends voices 2 and 7.
    const auto finished = FourOscVoice::renderGroup (group, numVoices, voiceSettings, outputs, n);

    for (int i = 0; i < numVoices; ++i)
        if ((finished & (1u << i)) != 0)
            allocator.voiceFinished (indices[i]);
}

void FourOscPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    // Decaying envelopes and filters drift towards denormal numbers, which can be very slow to
    // compute.
    juce::ScopedNoDenormals noDenormals;

    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
    {
        // A MIDI-only pass still keeps the voice bookkeeping right.
        if (rc.bufferForMidiMessages != nullptr)
            for (auto& m : *rc.bufferForMidiMessages)
                handleMidiMessage (m);

        return;
    }

    auto& buffer = *rc.destBuffer;
    // Both calls come before the MIDI, so notes in this block are already assigned under the
    // current mode and voice count.
    setSmootherTargets();
    followVoiceSettings();

    int position = 0;
    const int total = rc.bufferNumSamples;

    if (rc.bufferForMidiMessages != nullptr)
    {
        // The position only moves forward, so an event out of order would take effect later than
        // its time.
        rc.bufferForMidiMessages->sortByTimestamp();

        for (auto& m : *rc.bufferForMidiMessages)
        {
            // Timestamps are seconds from the block's start, rounded to the nearest sample: 0.001
            // s at 48 kHz is sample 48. Late times are held at the block's end, where the event is
            // handled after the last sample and is heard from the next block on.
            const int eventSample = juce::jlimit (0, total, (int) std::floor (m.getTimeStamp() * sampleRate + 0.5));

            // Events on the same sample are handled one after another with nothing rendered
            // between them.
            if (eventSample > position)
            {
                renderVoices (buffer, rc.bufferStartSample + position, eventSample - position);
                position = eventSample;
            }

            handleMidiMessage (m);
        }
    }

    if (position < total)
        renderVoices (buffer, rc.bufferStartSample + position, total - position);

    // Channels beyond the stereo pair stay silent.
    for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, rc.bufferStartSample, total);

    // Counted after rendering, so voices that ended in this block are left out and those still
    // releasing are included.
    int sounding = 0;

    for (auto& v : voices)
        sounding += v.isActive() ? 1 : 0;

    activeVoices.store (sounding, std::memory_order_relaxed);
}

} // namespace kalvo::engine
