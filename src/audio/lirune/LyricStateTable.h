#pragma once

#include "audio/lirune/Syllable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace kalvo
{

/** The voice settings a lyric state carries. */
struct LyricVoiceSettings
{
    int voiceType = 0;
    float breathiness = 0.1f, vibrato = 0.3f, vibratoRate = 5.0f, formantShift = 0.0f, phonemeSpeed = 1.0f;

    bool operator== (const LyricVoiceSettings&) const = default;
};

/** The 16 lyric-state slots of the vocal synth, shared by three threads without
    a lock between them.

    - Message thread (editor, presets, restore, the node's state operations):
      texts, compiled syllable lists and the count. Callers serialise these among
      themselves (the plug-in's states mutex); a list is compiled before it is
      handed in, so none of this waits on compiling.
    - Any thread, the clock thread included (a sequencer switching states): the
      active index and each slot's voice settings are atomics.
    - Readers (the voices on the audio thread, a preview render on the message
      thread): take a syllable of the active slot's list through
      copyActiveSyllable, which announces the list it reads (one hazard per
      reader) so that the message thread frees a replaced list only once no
      reader can hold it. Readers never allocate or wait.
*/
class LyricStateTable
{
public:
    static constexpr int maxStates = 16;

    enum Reader : int
    {
        liveVoices = 0,
        previewVoices,
        numReaders
    };

    LyricStateTable();
    ~LyricStateTable();

    //==============================================================================
    // Message thread
    void setSlot (int index, const juce::String& text, std::shared_ptr<const SyllableList> syllables);
    /** Text, syllables and voice settings of one slot into another. */
    void copySlot (int from, int to);
    /** Empty text, no syllables; the voice settings stay. */
    void clearSlot (int index);

    juce::String getText (int index) const;
    std::shared_ptr<const SyllableList> getSyllables (int index) const;

    void setCount (int newCount) noexcept;

    /** The list every empty slot holds; one for the process. */
    static std::shared_ptr<const SyllableList> emptyList();

    //==============================================================================
    // Any thread
    int getCount() const noexcept { return count.load(); }
    int getActiveIndex() const noexcept { return activeIndex.load(); }
    void setActiveIndex (int index) noexcept { activeIndex.store (juce::jlimit (0, maxStates - 1, index)); }

    LyricVoiceSettings getVoiceSettings (int index) const noexcept;
    void setVoiceSettings (int index, const LyricVoiceSettings&) noexcept;

    //==============================================================================
    // Readers
    /** Copies syllable n (modulo the length) of the active list into out, keeping
        out's storage: at most out.steps.capacity() phonemes, so that a reader that
        reserved its storage never allocates. False (out untouched) when the list is empty. */
    bool copyActiveSyllable (Reader, unsigned int n, Syllable& out) const noexcept;

private:
    struct AtomicVoiceSettings
    {
        std::atomic<int> voiceType { 0 };
        std::atomic<float> breathiness { 0.1f }, vibrato { 0.3f }, vibratoRate { 5.0f }, formantShift { 0.0f },
            phonemeSpeed { 1.0f };
    };

    struct Slot
    {
        juce::String text;
        std::shared_ptr<const SyllableList> owner; // message thread
        std::atomic<const SyllableList*> published { nullptr }; // what readers see
        AtomicVoiceSettings settings;
    };

    void replaceList (Slot&, std::shared_ptr<const SyllableList>);
    void releaseRetiredLists();

    std::array<Slot, maxStates> slots;
    std::atomic<int> count { 1 }, activeIndex { 0 };
    mutable std::array<std::atomic<const SyllableList*>, numReaders> hazards {};
    std::vector<std::shared_ptr<const SyllableList>> retired; // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricStateTable)
};

} // namespace kalvo
