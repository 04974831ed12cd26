/*
 * Plays stored sounds from MIDI notes through a fixed set of voices. The SOUND children of the
 * state are what counts: setters write to them, the tree listeners call rebuildSoundList, and that
 * publishes a complete new list through an atomic pointer. At the start of a block the audio
 * thread picks its list in acquireSoundList, then splits the block at the MIDI events and renders
 * between them. Lists hold the audio that voices point to, so an old list is kept until the audio
 * thread's two marks, audioInUse and audioPrevious, have both left it.
 */
#include "engine/plugins/SamplerPlugin.h"

#include "base/FiniteRange.h"
#include "base/Logger.h"

namespace kalvo::engine
{

const juce::Identifier SamplerPlugin::soundTag ("SOUND");

namespace
{
const juce::Identifier sourceProperty ("source"), nameProperty ("name"), keyNoteProperty ("keyNote"),
    minNoteProperty ("minNote"), maxNoteProperty ("maxNote"), gainProperty ("gainDb"), panProperty ("pan"),
    openEndedProperty ("openEnded"), startProperty ("startTime"), lengthProperty ("length");

constexpr int defaultKeyNote = 60;

int clampNote (int n) noexcept { return juce::jlimit (0, 127, n); }
}

SamplerPlugin::SamplerPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    // Formats come first, because rebuildSoundList loads files with them. The direct call covers
    // sounds already in the state, for which no listener call will come.
    formatManager.registerBasicFormats();
    rebuildSoundList();
    state.addListener (this);
}

SamplerPlugin::~SamplerPlugin()
{
    state.removeListener (this);
    publishedList = nullptr;
}

//==============================================================================
juce::ValueTree SamplerPlugin::getSoundState (int index) const
{
    int i = 0;

    // Counts only SOUND children, so an index skips over other children of the state. An index out
    // of range gives an invalid tree, from which most getters below read their defaults.
    for (auto child : state)
        if (child.hasType (soundTag) && i++ == index)
            return child;

    return {};
}

int SamplerPlugin::getNumSounds() const
{
    int n = 0;

    for (auto child : state)
        n += child.hasType (soundTag) ? 1 : 0;

    return n;
}

juce::String SamplerPlugin::getSoundName (int i) const { return getSoundState (i)[nameProperty].toString(); }
juce::String SamplerPlugin::getSoundMedia (int i) const { return getSoundState (i)[sourceProperty].toString(); }
int SamplerPlugin::getKeyNote (int i) const
{
    auto s = getSoundState (i);
    // An unknown index gives -1, which is no MIDI note; a sound without the property gives 60.
    return s.isValid() ? (int) s.getProperty (keyNoteProperty, defaultKeyNote) : -1;
}
int SamplerPlugin::getMinKey (int i) const { return (int) getSoundState (i).getProperty (minNoteProperty, 0); }
int SamplerPlugin::getMaxKey (int i) const { return (int) getSoundState (i).getProperty (maxNoteProperty, 127); }
float SamplerPlugin::getSoundGainDb (int i) const { return (float) getSoundState (i).getProperty (gainProperty, 0.0f); }
float SamplerPlugin::getSoundPan (int i) const { return (float) getSoundState (i).getProperty (panProperty, 0.0f); }
bool SamplerPlugin::isSoundOpenEnded (int i) const
{
    return (bool) getSoundState (i).getProperty (openEndedProperty, false);
}
double SamplerPlugin::getSoundStartTime (int i) const
{
    return (double) getSoundState (i).getProperty (startProperty, 0.0);
}
double SamplerPlugin::getSoundLength (int i) const
{
    return (double) getSoundState (i).getProperty (lengthProperty, 0.0);
}

juce::File SamplerPlugin::getSoundFile (int i) const
{
    const auto source = getSoundMedia (i);
    return juce::File::isAbsolutePath (source) ? juce::File (source) : juce::File();
}

void SamplerPlugin::setSoundName (int i, const juce::String& name)
{
    if (auto s = getSoundState (i); s.isValid())
        s.setProperty (nameProperty, name, nullptr);
}

void SamplerPlugin::setSoundMedia (int i, const juce::String& source)
{
    if (auto s = getSoundState (i); s.isValid())
        s.setProperty (sourceProperty, source, nullptr);
}

void SamplerPlugin::setSoundParams (int i, int keyNote, int minNote, int maxNote)
{
    if (auto s = getSoundState (i); s.isValid())
    {
        // Each property that changes triggers its own rebuild. The range is sorted and then
        // clamped: limits of 130 and 40 are stored as 40 and 127.
        s.setProperty (keyNoteProperty, clampNote (keyNote), nullptr);
        s.setProperty (minNoteProperty, clampNote (juce::jmin (minNote, maxNote)), nullptr);
        s.setProperty (maxNoteProperty, clampNote (juce::jmax (minNote, maxNote)), nullptr);
    }
}

void SamplerPlugin::setSoundGains (int i, float gainDb, float pan)
{
    if (auto s = getSoundState (i); s.isValid())
    {
        s.setProperty (gainProperty, juce::jlimit (minGainDb, maxGainDb, gainDb), nullptr);
        s.setProperty (panProperty, juce::jlimit (-1.0f, 1.0f, pan), nullptr);
    }
}

void SamplerPlugin::setSoundOpenEnded (int i, bool openEnded)
{
    if (auto s = getSoundState (i); s.isValid())
        s.setProperty (openEndedProperty, openEnded, nullptr);
}

void SamplerPlugin::setSoundExcerpt (int i, double startSeconds, double lengthSeconds)
{
    if (auto s = getSoundState (i); s.isValid())
    {
        // Only negative values are corrected here; rebuildSoundList limits both to the file's
        // duration, and takes a length of 0 as up to the end.
        s.setProperty (startProperty, juce::jmax (0.0, startSeconds), nullptr);
        s.setProperty (lengthProperty, juce::jmax (0.0, lengthSeconds), nullptr);
    }
}

juce::String SamplerPlugin::addSound (const juce::String& source, const juce::String& name, double startSeconds,
                                      double lengthSeconds, float gainDb)
{
    lastLoadError = {};

    juce::ValueTree sound (soundTag);
    sound.setProperty (sourceProperty, source, nullptr);
    sound.setProperty (nameProperty, name, nullptr);
    sound.setProperty (keyNoteProperty, defaultKeyNote, nullptr);
    sound.setProperty (minNoteProperty, 0, nullptr);
    sound.setProperty (maxNoteProperty, 127, nullptr);
    sound.setProperty (gainProperty, juce::jlimit (minGainDb, maxGainDb, gainDb), nullptr);
    sound.setProperty (panProperty, 0.0f, nullptr);
    sound.setProperty (openEndedProperty, false, nullptr);
    sound.setProperty (startProperty, juce::jmax (0.0, startSeconds), nullptr);
    sound.setProperty (lengthProperty, juce::jmax (0.0, lengthSeconds), nullptr);
    // Appended last, with the properties already set, so the list is rebuilt once. The listener
    // runs inside this call, so lastLoadError then holds the last failure of that rebuild, or is
    // empty.
    state.appendChild (sound, nullptr);
    return lastLoadError;
}

void SamplerPlugin::removeSound (int i)
{
    if (auto s = getSoundState (i); s.isValid())
        state.removeChild (s, nullptr);
}

//==============================================================================
void SamplerPlugin::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree.hasType (soundTag) && tree.getParent() == state)
        rebuildSoundList();
}

void SamplerPlugin::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == state && child.hasType (soundTag))
        rebuildSoundList();
}

void SamplerPlugin::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == state && child.hasType (soundTag))
        rebuildSoundList();
}

void SamplerPlugin::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == state)
        rebuildSoundList();
}

// Builds a complete list and then swaps it in, so the audio thread never sees one half made.
// Values are limited again here, because a loaded state need not have passed through the setters.
void SamplerPlugin::rebuildSoundList()
{
    auto list = std::make_unique<SoundList>();

    for (auto child : state)
    {
        if (! child.hasType (soundTag))
            continue;

        SoundEntry e;
        const auto source = child[sourceProperty].toString();

        // Unchanged files keep their audio, so voices playing them go on.
        for (const auto& owned : ownedLists)
            for (const auto& old : owned->entries)
                if (e.sound == nullptr && old.sound != nullptr && old.sound->isSameFileAs (source))
                    e.sound = old.sound;

        // With no sound to reuse, the file is loaded here. A failed load leaves no sound behind,
        // so each later rebuild tries the file again.
        if (e.sound == nullptr && source.isNotEmpty())
        {
            juce::String error;
            e.sound = juce::File::isAbsolutePath (source)
                          ? SamplerSound::loadFromFile (juce::File (source), formatManager, error)
                          : nullptr;

            if (e.sound == nullptr)
            {
                lastLoadError = error.isNotEmpty() ? error : "Not a sample file path: " + source;
                KALVO_LOG_WARN ("Sampler: %s", lastLoadError.toRawUTF8());
            }
        }

        e.keyNote = clampNote (child.getProperty (keyNoteProperty, defaultKeyNote));
        e.minNote = clampNote (child.getProperty (minNoteProperty, 0));
        e.maxNote = clampNote (child.getProperty (maxNoteProperty, 127));
        e.gain = juce::Decibels::decibelsToGain (
            limitFinite (minGainDb, maxGainDb, (float) child.getProperty (gainProperty, 0.0f), 0.0f));
        e.pan = limitFinite (-1.0f, 1.0f, (float) child.getProperty (panProperty, 0.0f), 0.0f);
        e.openEnded = child.getProperty (openEndedProperty, false);

        if (e.sound != nullptr)
        {
            const double rate = e.sound->getSourceSampleRate();
            const int total = e.sound->getAudio().getNumSamples();
            // Limited in seconds before the conversion to frames, so no stored value overflows it.
            const double longest = total / rate;
            const double start = limitFinite (0.0, longest, (double) child.getProperty (startProperty, 0.0), 0.0);
            const double length = limitFinite (0.0, longest, (double) child.getProperty (lengthProperty, 0.0), 0.0);
            // With 88200 frames at 44100 Hz, a start of 0.5 s and a length of 0.25 s give a start
            // frame of 22050 and an end frame of 33075. Rounding the length up keeps a last
            // partial frame.
            e.startFrame = juce::jlimit (0, total, (int) (start * rate));
            e.endFrame = length > 0.0
                             ? juce::jlimit (e.startFrame, total, e.startFrame + (int) std::ceil (length * rate))
                             : total;
        }

        // Added even without audio, so that positions in the list match the indices of
        // getSoundState; startNote skips such entries.
        list->entries.push_back (std::move (e));
    }

    // Published before old lists are freed, so that freeRetiredLists judges them against the new
    // one. The pointer is taken before the move empties list.
    publishedList.store (list.get());
    ownedLists.push_back (std::move (list));
    freeRetiredLists();
}

void SamplerPlugin::freeRetiredLists()
{
    // The audio thread marks what it reads (audioInUse), and what its voices may
    // still read (audioPrevious), before it reads it; read in that order here.
    const auto* inUse = audioInUse.load();
    const auto* previous = audioPrevious.load();
    const auto* published = publishedList.load();

    // At most three lists survive: the published one and the two the audio thread has marked.
    // Sounds shared with a surviving list stay loaded.
    ownedLists.erase (std::remove_if (ownedLists.begin(), ownedLists.end(),
                                      [&] (const std::unique_ptr<SoundList>& l)
                                      { return l.get() != published && l.get() != inUse && l.get() != previous; }),
                      ownedLists.end());
}

//==============================================================================
void SamplerPlugin::initialise (const PluginInitialisationInfo& info)
{
    for (auto& v : voices)
        v.prepare (info.sampleRate);

    freeRetiredLists();
}

void SamplerPlugin::reset() noexcept
{
    for (auto& v : voices)
        v.reset();
}

// Returns the list for this block, and moves to a newer one only when no voice needs the previous
// list any more. Say voices still play a sound found only in list A while B is current: if C and
// then D are published, B stays in use until those voices have let go, then D is taken and C is
// never used. No list is freed here.
const SamplerPlugin::SoundList* SamplerPlugin::acquireSoundList() noexcept
{
    const auto* previous = audioPrevious.load();

    if (previous != nullptr)
    {
        // Voices may still play sounds only the previous list holds; once they
        // have faded, the previous list is let go.
        bool stillUsed = false;

        for (auto& v : voices)
            if (const auto* s = v.getSound(); s != nullptr)
            {
                bool inCurrent = false;

                for (const auto& e : audioCurrent->entries)
                    inCurrent = inCurrent || e.sound.get() == s;

                stillUsed = stillUsed || ! inCurrent;
            }

        if (stillUsed)
            return audioCurrent;

        audioPrevious.store (nullptr);
    }

    auto* latest = publishedList.load();

    if (latest == audioCurrent)
        return audioCurrent;

    // Marked before audioInUse moves on, so that one of the two marks covers the old list at every
    // moment. freeRetiredLists relies on this by reading them in the opposite order.
    if (audioCurrent != nullptr)
        audioPrevious.store (const_cast<SoundList*> (audioCurrent));

    SoundList* p;

    // A newer list could be published, and this one freed, between the load and the store. Seeing
    // the same pointer again after the store proves that the mark was set while the list was still
    // published, so later cleanups keep it.
    do
    {
        p = publishedList.load();
        audioInUse.store (p);
    } while (publishedList.load() != p);

    audioCurrent = p;

    // Voices whose sound the new list lacks fade out quickly.
    for (auto& v : voices)
        if (const auto* s = v.getSound(); s != nullptr)
        {
            bool found = false;

            for (const auto& e : p->entries)
                found = found || e.sound.get() == s;

            if (! found)
                v.stopQuickly();
        }

    return audioCurrent;
}

void SamplerPlugin::startNote (const SoundList& list, int note, float velocity) noexcept
{
    // The loop goes on after a match: each playable sound whose key range holds the note starts
    // its own voice, so overlapping ranges layer.
    for (int index = 0; index < (int) list.entries.size(); ++index)
    {
        const auto& e = list.entries[(size_t) index];

        if (e.sound == nullptr || note < e.minNote || note > e.maxNote || e.endFrame <= e.startFrame)
            continue;

        SamplerVoice::Playback p;
        p.sound = e.sound.get();
        p.soundIndex = index;
        p.startFrame = e.startFrame;
        p.endFrame = e.endFrame;
        // An octave up doubles the speed: note 72 on key note 60, with a 44100 Hz file at 48000 Hz
        // output, gives 2 * 44100 / 48000 = 1.8375 source frames per output sample.
        p.pitchRatio = std::exp2 ((note - e.keyNote) / 12.0) * e.sound->getSourceSampleRate() / sampleRate;
        // Pan only lowers the far side: at 0.5 the left gain is halved and the right stays full;
        // in the centre both are full.
        p.gainLeft = e.gain * velocity * (e.pan > 0.0f ? 1.0f - e.pan : 1.0f);
        p.gainRight = e.gain * velocity * (e.pan < 0.0f ? 1.0f + e.pan : 1.0f);
        p.openEnded = e.openEnded;
        p.note = note;

        // A free voice, else the oldest one.
        int chosen = -1;

        for (int v = 0; v < maxVoices && chosen < 0; ++v)
            if (! voices[(size_t) v].isActive())
                chosen = v;

        if (chosen < 0)
        {
            chosen = 0;

            for (int v = 1; v < maxVoices; ++v)
                if (voiceStartOrder[(size_t) v] < voiceStartOrder[(size_t) chosen])
                    chosen = v;
        }

        // Kept apart from the voice so that applyToBuffer can work out the gains again from edited
        // settings.
        voiceVelocity[(size_t) chosen] = velocity;
        voiceStartOrder[(size_t) chosen] = ++startCounter;
        voices[(size_t) chosen].steal (p);
    }
}

void SamplerPlugin::handleMidiMessage (const SoundList& list, const juce::MidiMessage& m) noexcept
{
    // JUCE reports a note-on of velocity 0 as a note-off, so it takes the second branch. Channels
    // are not looked at.
    if (m.isNoteOn())
    {
        startNote (list, m.getNoteNumber(), m.getFloatVelocity());
    }
    else if (m.isNoteOff())
    {
        for (auto& v : voices)
            if (v.isActive() && v.getNote() == m.getNoteNumber())
                v.noteOff();
    }
    else if (m.isAllNotesOff() || m.isAllSoundOff())
    {
        for (auto& v : voices)
            v.stopQuickly();
    }
}

void SamplerPlugin::renderVoices (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    auto* left = buffer.getWritePointer (0, start);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, start) : nullptr;

    if (right == nullptr)
    {
        // Mono output: both sides of each voice go to the one channel at half level.
        float scratch[256];

        for (int done = 0; done < numSamples;)
        {
            const int n = juce::jmin ((int) std::size (scratch), numSamples - done);
            std::fill (scratch, scratch + n, 0.0f);

            for (auto& v : voices)
                v.renderAdding (left + done, scratch, n);

            // Halves what is already in the buffer too, so the range must be cleared beforehand
            // and rendered only once; applyToBuffer does both.
            for (int s = 0; s < n; ++s)
                left[done + s] = 0.5f * (left[done + s] + scratch[s]);

            done += n;
        }

        return;
    }

    for (auto& v : voices)
        v.renderAdding (left, right, numSamples);
}

void SamplerPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const auto* list = acquireSoundList();

    if (list == nullptr)
        return;

    // Gains and pans follow edits while notes sound.
    for (int v = 0; v < maxVoices; ++v)
    {
        auto& voice = voices[(size_t) v];
        const int index = voice.getSoundIndex();

        // Indices shift when sounds are removed or reordered, so the entry must also hold the
        // sound the voice plays; otherwise the voice keeps its last gains.
        if (voice.isActive() && juce::isPositiveAndBelow (index, (int) list->entries.size())
            && list->entries[(size_t) index].sound.get() == voice.getSound())
        {
            const auto& e = list->entries[(size_t) index];
            const float g = e.gain * voiceVelocity[(size_t) v];
            voice.setGains (g * (e.pan > 0.0f ? 1.0f - e.pan : 1.0f), g * (e.pan < 0.0f ? 1.0f + e.pan : 1.0f));
        }
    }

    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
    {
        // Without audio to write, the messages are still handled, so that a note-off is not lost.
        if (rc.bufferForMidiMessages != nullptr)
            for (auto& m : *rc.bufferForMidiMessages)
                handleMidiMessage (*list, m);

        return;
    }

    auto& buffer = *rc.destBuffer;
    const int total = rc.bufferNumSamples;
    buffer.clear (rc.bufferStartSample, total);
    int position = 0;

    if (rc.bufferForMidiMessages != nullptr)
    {
        // Rendering only moves forward through the block, so the events must come in time order.
        rc.bufferForMidiMessages->sortByTimestamp();

        for (auto& m : *rc.bufferForMidiMessages)
        {
            // Turns seconds into the nearest sample: 0.01 s at 48000 Hz is 480. Times outside the
            // block are pulled to its edges, so an event past the end is still handled now and is
            // heard from the next block on.
            const int eventSample = juce::jlimit (0, total, (int) std::floor (m.getTimeStamp() * sampleRate + 0.5));
            renderVoices (buffer, rc.bufferStartSample + position, eventSample - position);
            position = juce::jmax (position, eventSample);
            handleMidiMessage (*list, m);
        }
    }

    renderVoices (buffer, rc.bufferStartSample + position, total - position);
}

} // namespace kalvo::engine
