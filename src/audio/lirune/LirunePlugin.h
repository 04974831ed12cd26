#pragma once

#include "audio/BuiltInSynth.h"
#include "audio/lirune/LiruneVoice.h"
#include "audio/lirune/LyricStateTable.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace kalvo
{

/** The built-in singing synth ("kalvo_lirune"): 16 voices (LiruneVoice), each
    new note singing the next syllable of the active lyric, then an optional
    chorus and reverb. Up to 16 lyric states, each a text with its compiled
    syllables and its own voice settings; one is active.

    Threads:
    - Settings are public atomics named as the "LirunePatch" keys; fourteen of
      them are automatable parameters of the same id that overwrite their
      setting at the start of every block (set those through the parameter).
    - Lyric-state operations run on the message thread and are serialised by the
      states mutex; texts are compiled before the mutex is taken.
    - setActiveLyricState may also come from the clock thread (a sequencer or a
      scene selecting node states): it takes no lock and never waits, whatever
      the message thread is doing.
    - The voices read the active syllables lock-free (LyricStateTable).
*/
class LirunePlugin : public BuiltInSynth<LiruneVoice>
{
    KALVO_CLASS_TAG (LirunePlugin, BuiltInSynth<LiruneVoice>)
public:
    explicit LirunePlugin (const engine::PluginCreationInfo&);
    ~LirunePlugin() override;

    static constexpr const char* xmlTypeName = "kalvo_lirune";
    static constexpr const char* patchType = "LirunePatch";
    static constexpr float defaultOutputTrim = 0.14f;
    static constexpr int maxLyricStates = LyricStateTable::maxStates;

    juce::String getName() const override { return "Lirune"; }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getSelectableDescription() override { return "Lirune Formant Voice Synth"; }

    std::atomic<float>* findFloatSetting (const juce::String& id) override;

    //==============================================================================
    // Lyric states. An index outside 0..count - 1 does nothing.
    /** Appends an empty state with the current voice settings (at most 16); the count afterwards. */
    int addLyricState();
    /** Stores the voice settings into the active state, then copies it to a new state; the count afterwards. */
    int duplicateLyricState();
    /** Removes a state while more than one exists. The active state stays the one
        sung (its index follows it down); when it is the one removed, the state
        that takes its place (or the new last) becomes active with its settings. */
    void removeLyricState (int index);
    /** Any thread, never waits: restarts the syllables; for another state, stores the
        voice settings into the old state, makes this one active and applies its voice
        settings. The active state again keeps the settings as they are. */
    void setActiveLyricState (int index);
    /** Compiles and stores a state's text; the syllable counter carries on. */
    void setLyricStateText (int index, const juce::String& text);

    juce::String getLyricStateText (int index) const;
    int getNumSyllablesInState (int index) const;
    int getNumLyricStates() const noexcept { return states.getCount(); }
    int getActiveLyricState() const noexcept { return states.getActiveIndex(); }
    LyricVoiceSettings getLyricStateVoiceSettings (int index) const noexcept { return states.getVoiceSettings (index); }

    /** The active state's syllables (never null). Message thread. */
    std::shared_ptr<const SyllableList> getCurrentSyllables() const;

    /** Notes started since the active state was chosen; voices take syllable (counter mod length). */
    int getSyllableCounter() const noexcept { return syllableCounter.load(); }

    //==============================================================================
    /** The "LirunePatch" tree. Message thread. */
    juce::ValueTree toValueTree();
    /** Reads a "LirunePatch" tree (any invalid tree does nothing). Message thread. */
    void fromValueTree (const juce::ValueTree&);

    /** Renders seconds of the MIDI (sample positions from 0) on a synth of its own
        with the live settings and lyric, from its first syllable; the live voices'
        syllable counter is left alone. shouldStop, when given, is asked before each
        chunk of 512 frames; once it says so the rest stays silent. Any thread but
        the audio thread; allocates. */
    juce::AudioBuffer<float> renderPreview (double sampleRate, double seconds, const juce::MidiBuffer& midi,
                                            const std::function<bool()>& shouldStop = {});

    //==============================================================================
    std::atomic<int> voiceType { 0 }; // row of LiruneVoice::voiceTypes, clamped
    std::atomic<float> breathiness { 0.1f }, vibrato { 0.3f }, vibratoRate { 5.0f }, formantShift { 0.0f };
    std::atomic<float> ampAttack { 0.01f }, ampDecay { 0.1f }, ampSustain { 0.8f }, ampRelease { 0.3f };
    std::atomic<float> phonemeSpeed { 1.0f };
    std::atomic<float> consonantSharpness { 0.5f }, vowelBlend { 0.5f }; // stored and saved for the editor
    // The chorus, reverb, master level, trim, voice mode and count: BuiltInSynth.

private:
    using Renderer = PolyVoiceRenderer<LiruneVoice>;

    LyricVoiceSettings currentVoiceSettings() const noexcept;
    void applyParamsFromState (int index);
    void copySettingsForBlock() noexcept override { copySettingsInto (blockSettings); }
    void copySettingsInto (LiruneSettings&) const noexcept;
    void bindVoices (Renderer&, const LiruneSettings*, LyricStateTable::Reader, std::atomic<int>& syllableCounterToUse);

    mutable std::mutex statesMutex; // message-thread lyric-state operations among themselves
    LyricStateTable states;
    std::atomic<int> syllableCounter { 0 };

    LiruneSettings blockSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LirunePlugin)
};

} // namespace kalvo
