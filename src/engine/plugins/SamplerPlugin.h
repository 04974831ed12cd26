#pragma once

#include "engine/Plugin.h"
#include "engine/dsp/SamplerSound.h"
#include "engine/dsp/SamplerVoice.h"

#include <array>
#include <memory>
#include <vector>

namespace kalvo::engine
{

/** A key-mapped sample player (the drum sampler). Each sound has a file, a name,
    a key note at which it plays unpitched, a key range, a gain in dB, a pan, an
    excerpt (start and length in seconds; length 0 plays to the end) and an
    open-ended switch (open-ended sounds ignore note-off and play to their end).

    The sounds are "SOUND" children of the plug-in's state. Setters run on the
    message thread and take effect at once: the sounds are read there and handed
    to the audio thread as an immutable list through an atomic pointer; a list
    is freed only once the audio thread can no longer be reading it.
*/
class SamplerPlugin : public Plugin, private juce::ValueTree::Listener
{
    KALVO_CLASS_TAG (SamplerPlugin, Plugin)
public:
    explicit SamplerPlugin (const PluginCreationInfo&);
    ~SamplerPlugin() override;

    static constexpr const char* xmlTypeName = "sampler";
    static constexpr int maxVoices = 32;
    static constexpr float minGainDb = -48.0f, maxGainDb = 48.0f;

    juce::String getName() const override { return "Sampler"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void reset() noexcept override;
    void applyToBuffer (const PluginRenderContext&) noexcept override;

    bool takesAudioInput() override { return false; }
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    int getNumOutputChannelsGivenInputs (int) override { return 2; }

    //==============================================================================
    int getNumSounds() const;
    juce::String getSoundName (int index) const;
    void setSoundName (int index, const juce::String& name);

    /** The sound's source: a file path. */
    juce::String getSoundMedia (int index) const;
    juce::File getSoundFile (int index) const;
    void setSoundMedia (int index, const juce::String& source);

    int getKeyNote (int index) const;
    int getMinKey (int index) const;
    int getMaxKey (int index) const;
    /** Key note and key range (each clamped to 0..127; the range is ordered). */
    void setSoundParams (int index, int keyNote, int minNote, int maxNote);

    float getSoundGainDb (int index) const;
    float getSoundPan (int index) const;
    /** Gain clamped to -48..48 dB, pan to -1..1. */
    void setSoundGains (int index, float gainDb, float pan);

    bool isSoundOpenEnded (int index) const;
    void setSoundOpenEnded (int index, bool);

    double getSoundStartTime (int index) const;
    double getSoundLength (int index) const;
    void setSoundExcerpt (int index, double startSeconds, double lengthSeconds);

    /** Appends a sound (key note 60, keys 0..127, centre pan). Returns an error
        text when the file cannot be read; the sound is added either way and
        stays silent until its media is fixed. */
    juce::String addSound (const juce::String& source, const juce::String& name, double startSeconds,
                           double lengthSeconds, float gainDb);
    void removeSound (int index);

    /** Error text of the last sound that could not be read, or empty. */
    juce::String getLastLoadError() const { return lastLoadError; }

    static const juce::Identifier soundTag;

private:
    struct SoundEntry
    {
        SamplerSound::Ptr sound;
        int keyNote = 60, minNote = 0, maxNote = 127;
        float gain = 1.0f, pan = 0.0f;
        bool openEnded = false;
        int startFrame = 0, endFrame = 0;
    };

    struct SoundList
    {
        std::vector<SoundEntry> entries;
    };

    juce::ValueTree getSoundState (int index) const;
    void rebuildSoundList();
    void freeRetiredLists();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;

    // Audio thread.
    const SoundList* acquireSoundList() noexcept;
    void handleMidiMessage (const SoundList&, const juce::MidiMessage&) noexcept;
    void startNote (const SoundList&, int note, float velocity) noexcept;
    void renderVoices (juce::AudioBuffer<float>&, int start, int numSamples) noexcept;

    juce::AudioFormatManager formatManager;
    juce::String lastLoadError;

    std::atomic<SoundList*> publishedList { nullptr };
    std::atomic<SoundList*> audioInUse { nullptr }, audioPrevious { nullptr };
    std::vector<std::unique_ptr<SoundList>> ownedLists; // message thread: every list not yet freed
    const SoundList* audioCurrent = nullptr; // audio thread

    std::array<SamplerVoice, maxVoices> voices;
    std::array<float, maxVoices> voiceVelocity {};
    std::array<std::uint64_t, maxVoices> voiceStartOrder {};
    std::uint64_t startCounter = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerPlugin)
};

} // namespace kalvo::engine
