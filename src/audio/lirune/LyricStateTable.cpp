/*
 * Keeps the lyric slots and lets readers copy a syllable while the message thread swaps lists.
 * Each slot holds its list twice, as an owning pointer for the message thread and a raw atomic one
 * for readers. A replaced list moves to the retired vector and is let go by a later pass that
 * finds it neither announced by a reader nor published by a slot.
 */
#include "audio/lirune/LyricStateTable.h"

#include <algorithm>

namespace kalvo
{

std::shared_ptr<const SyllableList> LyricStateTable::emptyList()
{
    static const auto empty = std::make_shared<const SyllableList>();
    return empty;
}

LyricStateTable::LyricStateTable()
{
    // Starting from the shared empty list, and replacing null with it later, keeps published from
    // being null, so readers dereference it without a test.
    for (auto& slot : slots)
    {
        slot.owner = emptyList();
        slot.published.store (slot.owner.get());
    }
}

LyricStateTable::~LyricStateTable() = default;

void LyricStateTable::replaceList (Slot& slot, std::shared_ptr<const SyllableList> list)
{
    if (list == nullptr)
        list = emptyList();

    // The new list is published before the old one is retired, so new readers stop finding the old
    // one. Moving the old owner into retired keeps it alive for a reader still inside it.
    slot.published.store (list.get());
    retired.push_back (std::move (slot.owner));
    slot.owner = std::move (list);
    releaseRetiredLists();
}

void LyricStateTable::releaseRetiredLists()
{
    // Hazards first, then the published lists: a reader that announced a list
    // after it was unpublished sees the change and reads again.
    std::array<const SyllableList*, numReaders> inUse {};

    // The default sequentially consistent order is needed: with a weaker one, a reader's
    // announcement could be missed here while its second load still returned the old list.
    for (size_t r = 0; r < hazards.size(); ++r)
        inUse[r] = hazards[r].load();

    auto stillReachable = [&] (const std::shared_ptr<const SyllableList>& list)
    {
        for (auto* p : inUse)
            if (p == list.get())
                return true;

        for (const auto& slot : slots)
            if (slot.published.load() == list.get())
                return true;

        return false;
    };

    // Lists still in use wait for the next replacement, as nothing else runs this pass.
    retired.erase (
        std::remove_if (retired.begin(), retired.end(), [&] (const auto& list) { return ! stillReachable (list); }),
        retired.end());
}

void LyricStateTable::setSlot (int index, const juce::String& text, std::shared_ptr<const SyllableList> syllables)
{
    if (! juce::isPositiveAndBelow (index, maxStates))
        return;

    slots[(size_t) index].text = text;
    replaceList (slots[(size_t) index], std::move (syllables));
}

void LyricStateTable::copySlot (int from, int to)
{
    if (! juce::isPositiveAndBelow (from, maxStates) || ! juce::isPositiveAndBelow (to, maxStates) || from == to)
        return;

    auto& source = slots[(size_t) from];
    // Both slots now share one list, which is constant, so nothing is duplicated.
    setSlot (to, source.text, source.owner);
    setVoiceSettings (to, getVoiceSettings (from));
}

void LyricStateTable::clearSlot (int index) { setSlot (index, {}, emptyList()); }

juce::String LyricStateTable::getText (int index) const
{
    return juce::isPositiveAndBelow (index, maxStates) ? slots[(size_t) index].text : juce::String();
}

std::shared_ptr<const SyllableList> LyricStateTable::getSyllables (int index) const
{
    return juce::isPositiveAndBelow (index, maxStates) ? slots[(size_t) index].owner : emptyList();
}

void LyricStateTable::setCount (int newCount) noexcept { count.store (juce::jlimit (1, maxStates, newCount)); }

LyricVoiceSettings LyricStateTable::getVoiceSettings (int index) const noexcept
{
    // Fields are loaded one by one, so a simultaneous write can give a mix of old and new values.
    const auto& s = slots[(size_t) juce::jlimit (0, maxStates - 1, index)].settings;
    return { s.voiceType.load(),   s.breathiness.load(),  s.vibrato.load(),
             s.vibratoRate.load(), s.formantShift.load(), s.phonemeSpeed.load() };
}

void LyricStateTable::setVoiceSettings (int index, const LyricVoiceSettings& v) noexcept
{
    if (! juce::isPositiveAndBelow (index, maxStates))
        return;

    auto& s = slots[(size_t) index].settings;
    s.voiceType.store (v.voiceType);
    s.breathiness.store (v.breathiness);
    s.vibrato.store (v.vibrato);
    s.vibratoRate.store (v.vibratoRate);
    s.formantShift.store (v.formantShift);
    s.phonemeSpeed.store (v.phonemeSpeed);
}

bool LyricStateTable::copyActiveSyllable (Reader reader, unsigned int n, Syllable& out) const noexcept
{
    const auto& slot = slots[(size_t) juce::jlimit (0, maxStates - 1, activeIndex.load())];
    auto& hazard = hazards[(size_t) reader];
    const SyllableList* list = slot.published.load();

    // Seeing the same pointer after announcing it proves the list was still published then, so a
    // later release pass finds the hazard. Each Reader has a single hazard, so two threads must
    // not share one.
    for (;;)
    {
        hazard.store (list);
        const auto* again = slot.published.load();

        if (again == list)
            break;

        list = again;
    }

    const bool found = ! list->empty();

    if (found)
    {
        // With 3 syllables, n = 7 takes index 1.
        const auto& syllable = (*list)[n % (unsigned int) list->size()];
        out.accent = syllable.accent;
        out.hold = syllable.hold;
        out.blank = syllable.blank;
        out.glide = syllable.glide;
        out.steps.clear();

        for (const auto& step : syllable.steps)
        {
            if (out.steps.size() == out.steps.capacity())
                break;

            out.steps.push_back (step);
        }
    }

    // Clear the hazard only after the last access to the list, which may be freed from here on.
    hazard.store (nullptr);
    return found;
}

} // namespace kalvo
