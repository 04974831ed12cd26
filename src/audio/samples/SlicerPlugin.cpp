/*
 * Turns notes into voices that read slices of a sample at a speed set by the note and mixes them
 * into the output. Within a block, beginBlock comes first: it passes the waiting messages to
 * handleMessage, which starts, releases or silences voices, and only then does renderVoice advance
 * the active ones. Voices keep their position and fade from one block to the next. The block ends
 * by publishing which slices and how many voices sounded.
 */
#include "audio/samples/SlicerPlugin.h"

#include "base/Logger.h"

namespace kalvo
{

SlicerPlugin::SlicerPlugin (const engine::PluginCreationInfo& info) : SampleSourcePlugin (info) {}

SlicerPlugin::~SlicerPlugin() = default;

int SlicerPlugin::getNumSlices() const { return (int) snapshots.getLatest()->sliceMarkers.size(); }

void SlicerPlugin::initialise (const engine::PluginInitialisationInfo& info)
{
    deviceRate = info.sampleRate;
    const auto latest = snapshots.getLatest();
    KALVO_LOG_INFO ("SlicerPlugin::initialise called  -  device SR=%.0f, slices=%d, buffer=%s", info.sampleRate,
                    (int) latest->sliceMarkers.size(), latest->hasAudio() ? "valid" : "empty");
}

SlicerPlugin::NoteSlice SlicerPlugin::sliceForNote (int note, int numSlices) noexcept
{
    // Floor division, so that notes below 48 wrap downwards. With 4 slices, note 53 gives d = 5,
    // slice 1, octave 1, rate 2; note 47 gives d = -1, slice 3, octave -1, rate 0.5. C++ rounds
    // towards zero, hence the corrections for negative d.
    const auto d = note - firstSliceNote;
    const auto slice = ((d % numSlices) + numSlices) % numSlices;
    const auto octave = d >= 0 ? d / numSlices : (d - numSlices + 1) / numSlices;
    return { slice, std::pow (2.0, (double) octave) };
}

//==============================================================================
void SlicerPlugin::applyToBuffer (const engine::PluginRenderContext& rc) noexcept
{
    if (rc.destBuffer == nullptr)
        return;

    const auto& snapshot = beginBlock (rc);
    auto& dest = *rc.destBuffer;
    const auto start = rc.bufferStartSample;
    const auto count = rc.bufferNumSamples;

    std::uint64_t mask = 0;
    int sounding = 0;

    for (auto& voice : voices)
    {
        if (! voice.active)
            continue;

        renderVoice (voice, snapshot, dest, start, count);

        // Shifting by 64 or more is undefined, so slices from 64 up sound without a bit in the
        // mask. A voice that ends within this block still sets its bit, but is not counted in
        // sounding.
        if (voice.sliceIndex >= 0 && voice.sliceIndex < 64)
            mask |= (std::uint64_t) 1 << voice.sliceIndex;

        sounding += voice.active ? 1 : 0;
    }

    if (snapshot.soundingMask != nullptr)
        snapshot.soundingMask->store (mask, std::memory_order_relaxed);

    activeVoices.store (sounding, std::memory_order_relaxed);
}

void SlicerPlugin::handleMessage (const juce::MidiMessage& m, const NodeAudioSnapshot& snapshot) noexcept
{
    if (m.isNoteOn())
    {
        startVoice (m.getNoteNumber(), m.getFloatVelocity(), snapshot);
    }
    else if (m.isNoteOff())
    {
        // JUCE also reports a note-on with velocity 0 as a note-off. Voices already releasing are
        // skipped, since a second note-off would restart their fade.
        for (auto& v : voices)
            if (v.active && v.note == m.getNoteNumber() && ! v.releasing)
            {
                v.releasing = true;
                v.releaseCounter = releaseSamples;
            }
    }
    else if (m.isAllNotesOff() || m.isAllSoundOff())
    {
        for (auto& v : voices)
            v.active = false;
    }
}

void SlicerPlugin::startVoice (int note, float velocity, const NodeAudioSnapshot& snapshot) noexcept
{
    const auto n = (int) snapshot.sliceMarkers.size();

    // sliceForNote divides by the slice count, so zero must not get past here.
    if (n == 0 || ! snapshot.hasAudio())
        return;

    const auto [slice, rate] = sliceForNote (note, n);
    const auto startSample = snapshot.sliceMarkers[(size_t) slice];
    const auto endSample =
        slice + 1 < n ? snapshot.sliceMarkers[(size_t) slice + 1] : (juce::int64) snapshot.getNumFrames();

    SliceVoice* chosen = nullptr;

    for (auto& v : voices)
        if (! v.active)
        {
            chosen = &v;
            break;
        }

    if (chosen == nullptr)
    {
        // Steal the voice furthest through its slice; the first one wins a tie.
        double best = -1.0;

        for (auto& v : voices)
        {
            // A voice with an empty slice counts as finished and is stolen first.
            const auto length = (double) (v.endSample - v.startSample);
            const auto progress = length > 0.0 ? v.position / length : 1.0;

            if (progress > best)
            {
                best = progress;
                chosen = &v;
            }
        }
    }

    if (chosen == nullptr)
        return;

    auto& v = *chosen;
    v.rate = rate;
    v.gain = velocity;
    v.active = true;
    v.sliceIndex = slice;
    v.startSample = startSample;
    v.endSample = endSample;
    v.position = 0.0;
    v.note = note;
    v.releasing = false;
    v.releaseCounter = 0;
}

void SlicerPlugin::renderVoice (SliceVoice& v, const NodeAudioSnapshot& snapshot, juce::AudioBuffer<float>& dest,
                                int start, int count) noexcept
{
    if (! snapshot.hasAudio())
        return;

    if (v.endSample - v.startSample <= 0)
    {
        v.active = false;
        return;
    }

    const auto& source = *snapshot.buffer;
    const auto frames = (juce::int64) source.getNumSamples();
    const auto sourceChannels = source.getNumChannels();
    // Source frames per output frame: a 44100 Hz source on a 48000 Hz device gives 0.91875, and
    // 1.8375 an octave up.
    const auto ratio = deviceRate > 0.0 ? snapshot.sampleRate / deviceRate : 1.0;
    const auto step = ratio * v.rate;
    const auto length = v.endSample - v.startSample;

    for (int j = 0; j < count; ++j)
    {
        const auto p = (juce::int64) v.position;

        // The slice bounds date from the note-on, but the audio is this block's snapshot, which
        // may be shorter; so every frame is checked against the current length. The + 1 is there
        // because interpolation also reads the next frame.
        if (p >= length || v.startSample + p + 1 >= frames || v.startSample + p < 0)
        {
            v.active = false;
            return;
        }

        auto gain = v.gain;

        if (v.releasing)
        {
            const auto t = v.releaseCounter--;

            // The counter runs from 64 down: the first released frame has gain 64/64, the last one
            // heard 2/64, and at 1 the voice stops.
            if (t - 1 <= 0)
            {
                v.active = false;
                return;
            }

            gain *= (float) t / (float) releaseSamples;
        }

        const auto fraction = (float) (v.position - (double) p);
        const auto index = v.startSample + p;

        for (int c = 0; c < dest.getNumChannels(); ++c)
        {
            const auto* src = source.getReadPointer (juce::jmin (c, sourceChannels - 1));
            const auto a = src[index], b = src[index + 1];
            dest.addSample (c, start + j, (a + (b - a) * fraction) * gain);
        }

        v.position += step;
    }
}

} // namespace kalvo
