/*
 * Holds a singing synth's patch: its settings, and a table of lyric states that each pair a text
 * and its compiled syllables with voice settings of their own. Switching states stores the current
 * voice settings in the state being left and applies those of the new one to the atomics and the
 * parameters. Methods that add, copy, remove or rewrite states take statesMutex, and lyrics are
 * compiled before it is taken. One key table drives saving and loading of the root settings, while
 * the states are saved as child trees. A preview renders offline on its own set of voices, reading
 * the same lyric table.
 */
#include "audio/lirune/LirunePlugin.h"

#include "audio/PatchSettingKey.h"
#include "audio/lirune/LyricCompiler.h"
#include "base/Logger.h"

namespace kalvo
{

namespace
{
using Key = PatchSettingKey<LirunePlugin>;
using P = LirunePlugin;

// The preview checks for a stop and reads the settings again once per chunk, so this is also how
// finely it reacts: about 10.7 ms of audio at 48000 Hz.
constexpr int previewChunkSamples = 512;
const char* const initialLyric = "la la la";

// The root of "LirunePatch", in saved order.
const Key patchKeys[] = {
    { "voiceType", &P::voiceType, nullptr, nullptr, 0, -1000, 1000 },
    { "breathiness", nullptr, &P::breathiness, nullptr, 0.1, 0, 1 },
    { "vibrato", nullptr, &P::vibrato, nullptr, 0.3, 0, 1 },
    { "vibratoRate", nullptr, &P::vibratoRate, nullptr, 5.0, 0.1, 12 },
    { "formantShift", nullptr, &P::formantShift, nullptr, 0.0, -1, 1 },
    { "ampAttack", nullptr, &P::ampAttack, nullptr, 0.01, 0.001, 5 },
    { "ampDecay", nullptr, &P::ampDecay, nullptr, 0.1, 0.001, 5 },
    { "ampSustain", nullptr, &P::ampSustain, nullptr, 0.8, 0, 1 },
    { "ampRelease", nullptr, &P::ampRelease, nullptr, 0.3, 0.001, 5 },
    { "phonemeSpeed", nullptr, &P::phonemeSpeed, nullptr, 1.0, 0.1, 4 },
    { "consonantSharpness", nullptr, &P::consonantSharpness, nullptr, 0.5, 0, 1 },
    { "vowelBlend", nullptr, &P::vowelBlend, nullptr, 0.5, 0, 1 },
    { "chorusEnabled", nullptr, nullptr, &P::chorusEnabled, 0 },
    { "chorusSpeed", nullptr, &P::chorusSpeed, nullptr, 0.5, 0, 20 },
    { "chorusDepth", nullptr, &P::chorusDepth, nullptr, 0.3, 0, 1 },
    { "chorusMix", nullptr, &P::chorusMix, nullptr, 0.3, 0, 1 },
    { "reverbEnabled", nullptr, nullptr, &P::reverbEnabled, 0 },
    { "reverbSize", nullptr, &P::reverbSize, nullptr, 0.5, 0, 1 },
    { "reverbDamping", nullptr, &P::reverbDamping, nullptr, 0.5, 0, 1 },
    { "reverbMix", nullptr, &P::reverbMix, nullptr, 0.3, 0, 1 },
    { "masterLevel", nullptr, &P::masterLevel, nullptr, 0.7, 0, 1 },
    // A patch without a trim keeps the voice's own gain; 1.0 would play it 17 dB too loud.
    { "outputTrim", nullptr, &P::outputTrim, nullptr, LirunePlugin::defaultOutputTrim, 0, 1 },
    { "voiceMode", &P::voiceMode, nullptr, nullptr, 2, 0, 2 },
    { "numVoices", &P::numVoices, nullptr, nullptr, 8, 1, 16 },
};

// The same ids, in the same order, as the constructor's addPluginParameter calls. Keys missing
// here, such as chorusSpeed or outputTrim, have no parameter and are restored by key.read alone.
const char* const parameterOrder[] = {
    "breathiness", "vibrato",  "vibratoRate", "formantShift", "phonemeSpeed", "consonantSharpness", "vowelBlend",
    "ampAttack",   "ampDecay", "ampSustain",  "ampRelease",   "chorusMix",    "reverbMix",          "masterLevel"
};

// The voice settings a state carries and the parameters they move.
const char* const stateParameters[] = { "breathiness", "vibrato", "vibratoRate", "formantShift", "phonemeSpeed" };

namespace ids
{
// These names are part of the saved format: after renaming one, patches saved earlier would no
// longer be found under it and would load the default instead.
const juce::Identifier numLyricStates ("numLyricStates"), activeStateIndex ("activeStateIndex");
const juce::Identifier lyricStates ("LyricStates"), state ("State"), index ("index"), text ("text");
const juce::Identifier stVoiceType ("stVoiceType"), stBreathiness ("stBreathiness"), stVibrato ("stVibrato"),
    stVibratoRate ("stVibratoRate"), stFormantShift ("stFormantShift"), stPhonemeSpeed ("stPhonemeSpeed");
}

// The list is const once built, so table slots and callers can share one copy without any of them
// changing it under another.
std::shared_ptr<const SyllableList> compile (const juce::String& text)
{
    return std::make_shared<const SyllableList> (LyricCompiler::compileLyric (text));
}

// The array must keep the order of stateParameters, since callers walk both with one index: 2 is
// vibratoRate in each. The index is not checked and has to be 0 to 4. voiceType is absent because
// it has no parameter.
float settingFor (const LyricVoiceSettings& s, int parameter)
{
    const float values[] = { s.breathiness, s.vibrato, s.vibratoRate, s.formantShift, s.phonemeSpeed };
    return values[parameter];
}
}

LirunePlugin::LirunePlugin (const engine::PluginCreationInfo& info)
    : BuiltInSynth (info, "LirunePlugin", defaultOutputTrim)
{
    bindVoices (voices, &blockSettings, LyricStateTable::liveVoices, syllableCounter);
    states.setSlot (0, initialLyric, compile (initialLyric));

    // The ranges given here repeat the limits in patchKeys; change the two together, or a saved
    // value and its parameter would have different bounds.
    const juce::NormalisableRange<float> unit (0.0f, 1.0f), seconds (0.001f, 5.0f);
    addPluginParameter ("breathiness", "Breathiness", unit, breathiness, false);
    addPluginParameter ("vibrato", "Vibrato", unit, vibrato, false);
    addPluginParameter ("vibratoRate", "Vibrato Rate", { 0.1f, 12.0f }, vibratoRate, false);
    addPluginParameter ("formantShift", "Formant Shift", { -1.0f, 1.0f }, formantShift, false);
    addPluginParameter ("phonemeSpeed", "Phoneme Speed", { 0.1f, 4.0f }, phonemeSpeed, false);
    addPluginParameter ("consonantSharpness", "Consonant Sharpness", unit, consonantSharpness, false);
    addPluginParameter ("vowelBlend", "Vowel Blend", unit, vowelBlend, false);
    addPluginParameter ("ampAttack", "Amp Attack", seconds, ampAttack, false);
    addPluginParameter ("ampDecay", "Amp Decay", seconds, ampDecay, false);
    addPluginParameter ("ampSustain", "Amp Sustain", unit, ampSustain, false);
    addPluginParameter ("ampRelease", "Amp Release", seconds, ampRelease, false);
    addPluginParameter ("chorusMix", "Chorus Mix", unit, chorusMix, false);
    addPluginParameter ("reverbMix", "Reverb Mix", unit, reverbMix, false);
    addPluginParameter ("masterLevel", "Master Level", unit, masterLevel, true);

    // Comes after the parameters are added, because currentVoiceSettings reads their explicit
    // values and turns to the atomics only where a parameter is missing.
    states.setVoiceSettings (0, currentVoiceSettings());
    KALVO_LOG_INFO ("LirunePlugin: Created");
}

// Detaches while this class's own members still exist; they are destroyed before the base class
// destructor runs.
LirunePlugin::~LirunePlugin() { detachLinkedParameters(); }

// Gives each voice of a renderer the same four things. They are passed as pointers apart from the
// reader, so the settings and the counter must outlive the renderer. Live and preview voices share
// the lyric table and differ in the other three.
void LirunePlugin::bindVoices (Renderer& renderer, const LiruneSettings* settings, LyricStateTable::Reader reader,
                               std::atomic<int>& counter)
{
    for (auto& v : renderer.getVoices())
        v.bind ({ settings, &states, reader, &counter });
}

//==============================================================================
void LirunePlugin::copySettingsInto (LiruneSettings& s) const noexcept
{
    // Relaxed order is enough for single values, but it ties none of them together: a copy taken
    // during an edit can hold some old and some new settings.
    constexpr auto r = std::memory_order_relaxed;
    s.voiceType = voiceType.load (r);
    s.breathiness = breathiness.load (r);
    s.vibrato = vibrato.load (r);
    s.vibratoRate = vibratoRate.load (r);
    s.formantShift = formantShift.load (r);
    s.ampAttack = ampAttack.load (r);
    s.ampDecay = ampDecay.load (r);
    s.ampSustain = ampSustain.load (r);
    s.ampRelease = ampRelease.load (r);
    s.phonemeSpeed = phonemeSpeed.load (r);
    s.masterLevel = masterLevel.load (r);
    s.outputTrim = outputTrim.load (r);
}

//==============================================================================
LyricVoiceSettings LirunePlugin::currentVoiceSettings() const noexcept
{
    // What the user set: a parameter's own value, not this block's modulated copy.
    auto value = [this] (const char* id, const std::atomic<float>& setting)
    {
        auto p = getAutomatableParameterByID (id);
        return p != nullptr ? p->getCurrentExplicitValue() : setting.load();
    };

    // The values fill the struct by position, so their order has to follow its fields. voiceType
    // has no parameter and comes straight from its atomic.
    return { voiceType.load(),
             value ("breathiness", breathiness),
             value ("vibrato", vibrato),
             value ("vibratoRate", vibratoRate),
             value ("formantShift", formantShift),
             value ("phonemeSpeed", phonemeSpeed) };
}

// Makes a state's voice settings the current ones. The atomics are stored first, on whichever
// thread this runs; the parameters then follow by a route that depends on the thread.
void LirunePlugin::applyParamsFromState (int index)
{
    const auto s = states.getVoiceSettings (index);
    voiceType.store (s.voiceType);
    breathiness.store (s.breathiness);
    vibrato.store (s.vibrato);
    vibratoRate.store (s.vibratoRate);
    formantShift.store (s.formantShift);
    phonemeSpeed.store (s.phonemeSpeed);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        for (int i = 0; i < (int) std::size (stateParameters); ++i)
            if (auto p = getAutomatableParameterByID (stateParameters[i]))
                p->setParameter (settingFor (s, i), juce::sendNotification);

        return;
    }

    // Off the message thread (a sequencer step): the values take effect from the next
    // block; the parameters' stored values follow on the message thread.
    for (int i = 0; i < (int) std::size (stateParameters); ++i)
        if (auto p = getAutomatableParameterByID (stateParameters[i]))
            p->setAutomatedValue (settingFor (s, i));

    // The message may run after this call has returned, so it owns what it needs: self holds on to
    // the plugin, and s is a copy that a later change of state cannot alter.
    juce::MessageManager::callAsync (
        [self = engine::Plugin::Ptr (this), s]
        {
            for (int i = 0; i < (int) std::size (stateParameters); ++i)
                if (auto p = self->getAutomatableParameterByID (stateParameters[i]))
                    p->setParameter (settingFor (s, i), juce::sendNotification);
        });
}

// Appends a state that starts with the current voice settings and leaves the active one selected.
// A full table is left as it is, so a caller can tell that nothing was added only by an unchanged
// count.
int LirunePlugin::addLyricState()
{
    const std::lock_guard<std::mutex> lock (statesMutex);
    const int count = states.getCount();

    if (count < maxLyricStates)
    {
        states.clearSlot (count);
        states.setVoiceSettings (count, currentVoiceSettings());
        // Raised last, so the new slot is filled before it counts as in range: with 3 states, slot
        // 3 is written and then the count becomes 4.
        states.setCount (count + 1);
    }

    return states.getCount();
}

int LirunePlugin::duplicateLyricState()
{
    const std::lock_guard<std::mutex> lock (statesMutex);
    const int count = states.getCount();

    if (count < maxLyricStates)
    {
        const int active = states.getActiveIndex();
        // Stores edits made since the state was selected, so that the copy gets them too. The copy
        // goes to the end of the table, not next to the active state.
        states.setVoiceSettings (active, currentVoiceSettings());
        states.copySlot (active, count);
        states.setCount (count + 1);
    }

    return states.getCount();
}

void LirunePlugin::removeLyricState (int index)
{
    const std::lock_guard<std::mutex> lock (statesMutex);
    const int count = states.getCount();

    // The last remaining state cannot be removed, so there is one to sing whatever the caller asks
    // for.
    if (count <= 1 || ! juce::isPositiveAndBelow (index, count))
        return;

    // Closes the gap from the front, so each slot is read before it is overwritten: removing 1 of
    // 4 copies 2 to 1 and 3 to 2, and slot 3 is then cleared.
    for (int i = index; i < count - 1; ++i)
        states.copySlot (i + 1, i);

    states.clearSlot (count - 1);
    states.setCount (count - 1);

    // The active index follows its state down when one before it goes; when the
    // active state itself goes, the one in its place (or the new last) is sung.
    const int active = states.getActiveIndex();

    if (index < active)
    {
        // With state 3 active, removing state 1 makes it state 2. It is still the same state, so
        // its voice settings are not applied again.
        states.setActiveIndex (active - 1);
    }
    else if (index == active)
    {
        // count - 2 is the last index after the removal: with 4 states and the last one active,
        // min (3, 2) selects state 2.
        states.setActiveIndex (juce::jmin (active, count - 2));
        applyParamsFromState (states.getActiveIndex());
    }
}

void LirunePlugin::setActiveLyricState (int index)
{
    if (! juce::isPositiveAndBelow (index, states.getCount()))
        return;

    const int previous = states.getActiveIndex();
    // Reset before the comparison below, so that choosing the active state again also starts the
    // lyric over.
    syllableCounter.store (0);

    // Selecting the active state again restarts its syllables and keeps the voice
    // settings as they are, edits not yet stored in the state included.
    if (index == previous)
        return;

    // Has to come before applyParamsFromState, which overwrites the values read here; the edits
    // made to the previous state would be lost.
    states.setVoiceSettings (previous, currentVoiceSettings());
    states.setActiveIndex (index);
    applyParamsFromState (index);
}

void LirunePlugin::setLyricStateText (int index, const juce::String& text)
{
    auto compiled = compile (text); // before the lock: a long text never holds up the others
    const std::lock_guard<std::mutex> lock (statesMutex);

    // The index is checked under the lock because the count may have changed while the text was
    // compiled. An index out of range drops the text.
    if (juce::isPositiveAndBelow (index, states.getCount()))
        states.setSlot (index, text, std::move (compiled));
}

juce::String LirunePlugin::getLyricStateText (int index) const
{
    const std::lock_guard<std::mutex> lock (statesMutex);
    return juce::isPositiveAndBelow (index, states.getCount()) ? states.getText (index) : juce::String();
}

int LirunePlugin::getNumSyllablesInState (int index) const
{
    const std::lock_guard<std::mutex> lock (statesMutex);
    return juce::isPositiveAndBelow (index, states.getCount()) ? (int) states.getSyllables (index)->size() : 0;
}

// The returned pointer shares ownership, so the list stays valid after the lock is released, even
// if the state then gets a new text.
std::shared_ptr<const SyllableList> LirunePlugin::getCurrentSyllables() const
{
    const std::lock_guard<std::mutex> lock (statesMutex);
    return states.getSyllables (states.getActiveIndex());
}

//==============================================================================
std::atomic<float>* LirunePlugin::findFloatSetting (const juce::String& id)
{
    // The namespace is needed: inside the class the plain name finds this member and hides the
    // free template.
    return kalvo::findFloatSetting<LirunePlugin> (patchKeys, *this, id);
}

juce::ValueTree LirunePlugin::toValueTree()
{
    const std::lock_guard<std::mutex> lock (statesMutex);
    // Brings the active state up to date first, so that a save includes voice edits made since it
    // was selected.
    states.setVoiceSettings (states.getActiveIndex(), currentVoiceSettings());

    juce::ValueTree patch (patchType);

    for (const auto& key : patchKeys)
        key.write (*this, *this, patch);

    patch.setProperty (ids::numLyricStates, states.getCount(), nullptr);
    patch.setProperty (ids::activeStateIndex, states.getActiveIndex(), nullptr);

    juce::ValueTree children (ids::lyricStates);

    for (int i = 0; i < states.getCount(); ++i)
    {
        const auto s = states.getVoiceSettings (i);
        juce::ValueTree state (ids::state);
        // Lets fromValueTree put the state back in its slot whatever the order of the children.
        // The syllables are not saved, as loading compiles them again from the text.
        state.setProperty (ids::index, i, nullptr);
        state.setProperty (ids::text, states.getText (i), nullptr);
        state.setProperty (ids::stVoiceType, s.voiceType, nullptr);
        state.setProperty (ids::stBreathiness, (double) s.breathiness, nullptr);
        state.setProperty (ids::stVibrato, (double) s.vibrato, nullptr);
        state.setProperty (ids::stVibratoRate, (double) s.vibratoRate, nullptr);
        state.setProperty (ids::stFormantShift, (double) s.formantShift, nullptr);
        state.setProperty (ids::stPhonemeSpeed, (double) s.phonemeSpeed, nullptr);
        children.appendChild (state, nullptr);
    }

    patch.appendChild (children, nullptr);
    return patch;
}

// Restores a patch in steps: read and compile the states, set the root settings and parameters,
// fill the table under the lock, then apply the active state. An invalid tree changes nothing.
void LirunePlugin::fromValueTree (const juce::ValueTree& patch)
{
    if (! patch.isValid())
        return;

    // Read first because it bounds the active index: with 3 states, the index is read with the
    // limits 0 and 2.
    const int count = SavedValues::readInt (patch, ids::numLyricStates, 1, 1, maxLyricStates);
    const int active = SavedValues::readInt (patch, ids::activeStateIndex, 0, 0, count - 1);

    struct RestoredState
    {
        int slot;
        juce::String text;
        std::shared_ptr<const SyllableList> syllables;
        LyricVoiceSettings settings;
    };

    // Compiled before the lock is taken.
    std::vector<RestoredState> restored;
    const auto children = patch.getChildWithName (ids::lyricStates);

    for (int i = 0; i < juce::jmin (children.getNumChildren(), count); ++i)
    {
        const auto child = children.getChild (i);
        // A child without an index takes its own position as its slot.
        const int slot = SavedValues::readInt (child, ids::index, i);

        // A slot outside the table skips only this child; the others still load.
        if (! juce::isPositiveAndBelow (slot, maxLyricStates))
            continue;

        const auto text = child.getProperty (ids::text).toString();
        LyricVoiceSettings s;
        // The defaults and limits here repeat those in patchKeys, so a state that lacks a value
        // gets what a patch lacking it would get. Change both together.
        s.voiceType = SavedValues::readInt (child, ids::stVoiceType, 0, -1000, 1000);
        s.breathiness = SavedValues::readFloat (child, ids::stBreathiness, 0.1f, 0.0f, 1.0f);
        s.vibrato = SavedValues::readFloat (child, ids::stVibrato, 0.3f, 0.0f, 1.0f);
        s.vibratoRate = SavedValues::readFloat (child, ids::stVibratoRate, 5.0f, 0.1f, 12.0f);
        s.formantShift = SavedValues::readFloat (child, ids::stFormantShift, 0.0f, -1.0f, 1.0f);
        s.phonemeSpeed = SavedValues::readFloat (child, ids::stPhonemeSpeed, 1.0f, 0.1f, 4.0f);
        restored.push_back ({ slot, text, compile (text), s });
    }

    for (const auto& key : patchKeys)
        key.read (*this, patch);

    // Parameters notify their listeners: never with the states mutex held.
    setParametersFromPatch<LirunePlugin> (patchKeys, *this, patch, parameterOrder);

    {
        const std::lock_guard<std::mutex> lock (statesMutex);
        states.setCount (count);
        states.setActiveIndex (active);

        for (auto& r : restored)
        {
            states.setSlot (r.slot, r.text, std::move (r.syllables));
            states.setVoiceSettings (r.slot, r.settings);
        }
    }

    // Runs after the lock is released, since it notifies parameter listeners, and after the root
    // settings, so the active state wins: a root breathiness of 0.2 with 0.6 in that state ends as
    // 0.6. Settings that states do not carry, such as the amp envelope, keep the root's values.
    applyParamsFromState (active);
    KALVO_LOG_INFO ("LirunePlugin: Patch state restored");
}

//==============================================================================
juce::AudioBuffer<float> LirunePlugin::renderPreview (double rate, double seconds, const juce::MidiBuffer& midi,
                                                      const std::function<bool()>& shouldStop)
{
    // Whole samples only: 2 seconds at 44100 Hz give 88200, and a negative length gives an empty
    // buffer.
    const int total = juce::jmax (0, (int) std::floor (seconds * rate));
    juce::AudioBuffer<float> out (2, total);
    out.clear();

    if (total == 0 || rate <= 0.0)
        return out;

    // A counter of its own: the preview sings from the first syllable and leaves
    // the live voices' place in the lyric where it was.
    LiruneSettings previewSettings;
    std::atomic<int> previewSyllables { 0 };
    // Declared after the settings and the counter its voices point to, so it is destroyed before
    // them.
    auto synth = std::make_unique<Renderer> (pitchBendRangeSemitones);
    bindVoices (*synth, &previewSettings, LyricStateTable::previewVoices, previewSyllables);
    synth->prepare (rate);

    engine::MidiMessageArray chunkMidi;

    for (int start = 0; start < total; start += previewChunkSamples)
    {
        // A stop keeps the full length: what was rendered stays, and the rest is the silence
        // cleared above. An empty shouldStop means the preview runs to its end.
        if (shouldStop && shouldStop())
            break;

        const int n = juce::jmin (previewChunkSamples, total - start);
        chunkMidi.clear();

        // The half-open range puts an event into one chunk only. Times are made relative to the
        // chunk and in seconds, which renderBlock turns back into samples: position 700 falls in
        // the chunk from 512 and sounds at its sample 188.
        for (const auto metadata : midi)
            if (metadata.samplePosition >= start && metadata.samplePosition < start + n)
                chunkMidi.addMidiMessage (metadata.getMessage(), (metadata.samplePosition - start) / rate);

        // Copied again for each chunk, so a setting changed during the render is heard from the
        // next chunk on.
        copySettingsInto (previewSettings);
        synth->renderBlock (out, start, n, &chunkMidi, rate);
    }

    return out;
}

} // namespace kalvo
