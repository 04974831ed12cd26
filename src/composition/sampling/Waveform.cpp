/*
 * Moves looping lanes through one audio file in beats and looks after that file: importing it,
 * reading its facts, finding zero crossings and saving the settings. The member length ties beats
 * to the file; readFileFacts guesses it from the seconds, snapLengthToTempo can replace the guess,
 * and playheads, loop bounds and the transient search all depend on it. The editor leaves lane
 * toggles in pendingAction, and advance carries them out on the clock thread at a beat boundary.
 * loadState takes the saved facts as they are and does not measure the file again.
 */
#include "composition/sampling/Waveform.h"

#include "base/Logger.h"
#include "composition/nodes/NodeTreeIds.h"
#include "composition/sampling/SampleImport.h"
#include "engine/AudioFileDecoder.h"

#include <cmath>
#include <random>

namespace kalvo
{

namespace WaveformIds
{
using namespace NodeTreeIds;
static const juce::Identifier length ("length"), lengthInSeconds ("lengthInSeconds"), sampleStart ("sampleStart"),
    sampleEnd ("sampleEnd"), loopStart ("loopStart"), loopEnd ("loopEnd"), outputRouting ("outputRouting"),
    timeStretchMode ("timeStretchMode"), waveLanes ("WaveLanes"), waveLane ("WaveLane"), enabled ("enabled"),
    speedRatio ("speedRatio"), direction ("direction"), gainScale ("gainScale"), looping ("looping");
}

// The lengths snapLengthToTempo may choose; shorter files become 4 beats and longer ones 64.
const double Waveform::lengthCandidates[5] = { 4.0, 8.0, 16.0, 32.0, 64.0 };

namespace
{
constexpr int zeroCrossingHalfWindow = 1024;
// Digital silence has no sign changes, so samples below this level count as crossings as well.
constexpr float nearZeroLevel = 1.0e-6f;
} // namespace

Waveform::Waveform() : SampleSourceNode (NodeType::waveform, "Waveform")
{
    addParameter ("gain", "Gain", 0.0f, 2.0f, 1.0f);
    // The other lanes stay off by WaveLane's default; loadState falls back to the same pattern.
    lanes[0].enabled = true;
}

Waveform::~Waveform() = default;

//==============================================================================
double Waveform::getLoopEndBeats() const noexcept
{
    // A negative end means the end of the file. With length 16, sampleEnd 12 and loopEnd -1 the
    // result is min (12, 16) = 12.
    const auto end = sampleEnd < 0.0 ? length : sampleEnd;
    const auto loop = loopEnd < 0.0 ? length : loopEnd;
    return juce::jmin (end, loop);
}

double Waveform::getLoopStartBeats() const noexcept { return juce::jmax (sampleStart, loopStart); }

void Waveform::advance (double beats)
{
    // Toggles are handled before the playheads move, so a lane started in this call begins at
    // loopStart and already advances by beats.
    const auto before = beatPosition;
    beatPosition += beats;

    constexpr auto relaxed = std::memory_order_relaxed;

    // True when the step reaches or passes a whole beat: 3.9 to 4.1 does, 4.1 to 4.9 does not. A
    // step over several beats handles the toggles once. After reset the first boundary is beat 1,
    // not beat 0.
    if (std::floor (beatPosition) > std::floor (before))
    {
        for (auto& lane : lanes)
        {
            // One exchange: a toggle the editor cancels meanwhile is either taken here or never.
            if (lane.pendingAction.load (relaxed) == WaveLane::none)
                continue;

            const auto action = lane.pendingAction.exchange (WaveLane::none, relaxed);

            if (action == WaveLane::start)
            {
                lane.playhead.store (loopStart, relaxed);
                lane.enabled.store (true, relaxed);
            }
            else if (action == WaveLane::stop)
            {
                lane.enabled.store (false, relaxed);
            }
        }
    }

    const auto upper = getLoopEndBeats();
    auto span = upper - loopStart;

    // An end at or before loopStart leaves no span to wrap by, so the whole length stands in and
    // keeps the divisor positive. If length is zero too, the span check further down skips
    // wrapping.
    if (span <= 0.0)
        span = length;

    for (auto& lane : lanes)
    {
        if (! lane.enabled.load (relaxed))
            continue;

        auto playhead = lane.playhead.load (relaxed);
        const auto direction = lane.direction.load (relaxed);
        const auto speed = (double) lane.speedRatio.load (relaxed);

        // Any direction other than 0 or 1 leaves the playhead where it is.
        if (direction == 0)
            playhead += speed * beats;
        else if (direction == 1)
            playhead -= speed * beats;

        // The upper end is exclusive: in a loop from 4 to 8, a playhead of 8 goes to 4, and 17.5
        // is 9.5 over, so floor (2.375) + 1 = 3 spans come off and leave 5.5. A lane that does not
        // loop runs on past the file, and a non-finite playhead is kept out of the arithmetic.
        if (lane.looping.load (relaxed) && span > 0.0 && std::isfinite (playhead))
        {
            // Whole spans at once, not a loop of subtractions: a far-off playhead must not stall the clock.
            if (playhead >= upper)
                playhead -= span * (std::floor ((playhead - upper) / span) + 1.0);

            // Mostly for reverse lanes: in the same loop 3.5 is half a beat short, so ceil (0.125)
            // = 1 span is added and gives 7.5.
            if (playhead < loopStart)
                playhead += span * std::ceil ((loopStart - playhead) / span);
        }

        lane.playhead.store (playhead, relaxed);
    }
}

void Waveform::reset()
{
    // Lanes keep their enabled state and settings; only positions go back and toggles still
    // waiting are dropped.
    beatPosition = 0.0;

    for (auto& lane : lanes)
    {
        lane.playhead.store (loopStart, std::memory_order_relaxed);
        lane.pendingAction.store (WaveLane::none, std::memory_order_relaxed);
    }
}

std::array<double, Waveform::numLanes> Waveform::getLanePlayheads() const
{
    // Positions are fractions of the file: beat 6 of 16 gives 0.375. Lanes that are off read 0,
    // the same as a lane at the very start, and the limit holds lanes that ran past the end at 1.
    std::array<double, numLanes> result {};

    for (size_t i = 0; i < lanes.size(); ++i)
        if (lanes[i].enabled.load (std::memory_order_relaxed) && length > 0.0)
            result[i] = juce::jlimit (0.0, 1.0, lanes[i].playhead.load (std::memory_order_relaxed) / length);

    return result;
}

void Waveform::snapLengthToTempo (double bpm)
{
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (! (lengthInSeconds > 0.0) || ! (bpm > 0.0))
        return;

    const auto beats = bpm / 60.0 * lengthInSeconds;
    auto best = lengthCandidates[0];

    // At 120 BPM a 7.5 second file has 15 beats and snaps to 16. The strict comparison keeps the
    // smaller candidate on a tie: 6 beats lie as far from 4 as from 8 and become 4.
    for (auto candidate : lengthCandidates)
        if (std::abs (candidate - beats) < std::abs (best - beats))
            best = candidate;

    length = best;
}

//==============================================================================
bool Waveform::readFileFacts()
{
    juce::String refusal;
    const auto reader = engine::AudioFileDecoder::openReader (audioFile, formatManager, refusal);

    // Every check comes before the first assignment, so false leaves the old facts untouched; the
    // rate check also protects the division below.
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels == 0 || reader->lengthInSamples <= 0)
        return false;

    lengthInSeconds = (double) reader->lengthInSamples / reader->sampleRate;
    numChannels = (int) reader->numChannels;
    audioSampleRate = reader->sampleRate;
    // A first guess at 120 BPM: 8 seconds become 16 beats, until snapLengthToTempo is given a real
    // tempo.
    length = 2.0 * lengthInSeconds;
    return true;
}

bool Waveform::loadAudioFile (const juce::File& source, juce::String* error)
{
    juce::String reason;
    const auto destination = SampleImport::importFile (*this, source, "loadAudioFile", reason);

    if (! destination.existsAsFile())
    {
        if (error != nullptr)
            *error = reason;
        return false;
    }

    KALVO_LOG_INFO ("loadAudioFile: src=%s dst=%s dstSize=%lld", source.getFullPathName().toRawUTF8(),
                    destination.getFullPathName().toRawUTF8(), (long long) destination.getSize());

    // Read before anything changes: a file without readable audio leaves the node as it was.
    const auto previous = audioFile;
    // readFileFacts reads from audioFile, so the new path has to go in first and is put back if
    // the file turns out to be unusable.
    audioFile = destination;

    if (! readFileFacts())
    {
        audioFile = previous;
        KALVO_LOG_WARN ("loadAudioFile: failed to create reader for %s", destination.getFullPathName().toRawUTF8());
        if (error != nullptr)
            *error = "No readable audio in " + source.getFileName();
        return false;
    }

    KALVO_LOG_INFO ("loadAudioFile: lengthSec=%.3f channels=%d sampleRate=%.0f lengthBeats=%.1f", lengthInSeconds,
                    numChannels, audioSampleRate, length);
    refreshThumbnail (destination);
    // While an id is set, saveSampleSource omits the file path, and the imported file would be
    // missing from the saved project.
    presetWaveId.clear();
    setName (source.getFileNameWithoutExtension());
    return true;
}

void Waveform::loadAudioData (const void* data, int size, const juce::String& newName)
{
    if (data == nullptr || size <= 0)
        return;

    juce::String error;
    // The bytes become a file first, because the facts, the thumbnail and findNearestTransient all
    // read from disk.
    const auto destination = SampleImport::importData (*this, data, (size_t) size, newName, error);

    if (destination.existsAsFile())
    {
        audioFile = destination;
        readFileFacts();
        refreshThumbnail (destination);
    }

    setName (newName);
}

std::unique_ptr<Waveform> Waveform::createWithRandomWave()
{
    const auto& library = getWaveLibrary();

    if (library.empty())
        return std::make_unique<Waveform>();

    static std::mt19937 random { std::random_device {}() };
    std::uniform_int_distribution<size_t> pick (0, library.size() - 1);
    const auto& entry = library[pick (random)];

    // An entry with neither a file nor built-in bytes gives a null pointer, while an empty library
    // above gives a plain node; callers must be ready for both.
    if (! entry.file.existsAsFile() && (entry.data == nullptr || entry.size <= 0))
        return {};

    auto node = std::make_unique<Waveform>();
    node->loadLibraryWave (entry);
    // loadLibraryWave does not record where the bytes came from. Without the id the node would be
    // saved with a file path instead of the library reference.
    node->presetWaveId = entry.id;
    return node;
}

double Waveform::findNearestTransient (double beats)
{
    // On every failure in this method the caller gets its own position back, so the result can be
    // used without a check.
    if (! (lengthInSeconds > 0.0) || ! (length > 0.0) || ! audioFile.existsAsFile())
        return beats;

    juce::String refusal;
    const auto reader = engine::AudioFileDecoder::openReader (audioFile, formatManager, refusal);

    if (reader == nullptr || reader->lengthInSamples <= 0)
        return beats;

    const auto total = reader->lengthInSamples;
    // Beats become a frame through length: beat 4 of 16 in 352800 frames is frame 88200. Positions
    // outside the file are held to its first or last frame.
    const auto centre = juce::jlimit ((juce::int64) 0, total - 1, (juce::int64) (beats / length * (double) total));
    const auto from = juce::jmax ((juce::int64) 0, centre - zeroCrossingHalfWindow);
    // The window is half open and clipped to the file, at most 2049 frames with the centre in the
    // middle.
    const auto to = juce::jmin (centre + zeroCrossingHalfWindow + 1, total);
    const auto count = (int) (to - from);

    if (count < 2)
        return beats;

    juce::AudioBuffer<float> window (1, count);
    // The two flags select the left channel alone, so crossings in the right channel are not
    // considered.
    reader->read (&window, 0, count, from, true, false);
    const auto* d = window.getReadPointer (0);

    // One more than the farthest possible distance, so the first crossing found is accepted.
    auto bestDistance = (juce::int64) zeroCrossingHalfWindow + 1;
    juce::int64 best = -1;

    for (int i = 0; i < count - 1; ++i)
    {
        // Zero counts as positive: 0.0 followed by -0.2 is a crossing, 0.2 followed by 0.0 is not.
        // The near-zero test looks at the first sample of the pair only.
        const bool crosses = (d[i] >= 0.0f) != (d[i + 1] >= 0.0f) || std::abs (d[i]) < nearZeroLevel;
        const auto distance = std::abs (from + i - centre);

        // The strict comparison gives a tie to the earlier frame.
        if (crosses && distance < bestDistance)
        {
            bestDistance = distance;
            best = from + i;
        }
    }

    // The frame goes back to beats by the same scale: frame 88100 of 352800 over 16 beats is about
    // 3.995.
    return best < 0 ? beats : (double) best / (double) total * length;
}

//==============================================================================
juce::ValueTree Waveform::saveState() const
{
    using namespace WaveformIds;
    auto tree = CompositionNode::saveState();
    saveSampleSource (tree);
    tree.setProperty (WaveformIds::length, length, nullptr);
    tree.setProperty (WaveformIds::lengthInSeconds, lengthInSeconds, nullptr);
    tree.setProperty (WaveformIds::sampleStart, sampleStart, nullptr);
    tree.setProperty (WaveformIds::sampleEnd, sampleEnd, nullptr);
    tree.setProperty (WaveformIds::loopStart, loopStart, nullptr);
    tree.setProperty (WaveformIds::loopEnd, loopEnd, nullptr);
    tree.setProperty (WaveformIds::outputRouting, outputRouting, nullptr);
    tree.setProperty (WaveformIds::timeStretchMode, timeStretchMode, nullptr);

    juce::ValueTree lanesTree (waveLanes);

    // playhead and pendingAction belong to the running transport and are not saved.
    for (const auto& lane : lanes)
    {
        juce::ValueTree l (waveLane);
        l.setProperty (enabled, lane.enabled.load(), nullptr);
        l.setProperty (speedRatio, (double) lane.speedRatio.load(), nullptr);
        l.setProperty (direction, lane.direction.load(), nullptr);
        l.setProperty (gainScale, (double) lane.gainScale.load(), nullptr);
        l.setProperty (looping, lane.looping.load(), nullptr);
        lanesTree.appendChild (l, nullptr);
    }

    tree.appendChild (lanesTree, nullptr);
    return tree;
}

void Waveform::loadState (const juce::ValueTree& tree)
{
    using namespace WaveformIds;
    CompositionNode::loadState (tree);
    const auto savedFile = loadSampleSource (tree);

    length = tree.getProperty (WaveformIds::length, 4.0);
    lengthInSeconds = tree.getProperty (WaveformIds::lengthInSeconds, 0.0);
    sampleStart = tree.getProperty (WaveformIds::sampleStart, 0.0);
    sampleEnd = tree.getProperty (WaveformIds::sampleEnd, -1.0);
    loopStart = tree.getProperty (WaveformIds::loopStart, 0.0);
    loopEnd = tree.getProperty (WaveformIds::loopEnd, -1.0);
    outputRouting = tree.getProperty (WaveformIds::outputRouting, 0);
    timeStretchMode = tree.getProperty (WaveformIds::timeStretchMode, 0);

    // A tree without lanes leaves the node's lanes as they are.
    if (auto lanesTree = tree.getChildWithName (waveLanes); lanesTree.isValid())
    {
        size_t i = 0;

        for (auto l : lanesTree)
        {
            if (i >= lanes.size())
                break;

            // A child of another type does not use up a lane, because i moves on only after a lane
            // has been read.
            if (! l.hasType (waveLane))
                continue;

            auto& lane = lanes[i];
            lane.enabled = (bool) l.getProperty (enabled, i == 0);
            lane.speedRatio = (float) (double) l.getProperty (speedRatio, 1.0);
            lane.direction = (int) l.getProperty (direction, 0);
            lane.gainScale = (float) (double) l.getProperty (gainScale, 1.0);
            lane.looping = (bool) l.getProperty (looping, true);
            ++i;
        }
    }

    if (savedFile.existsAsFile())
    {
        audioFile = savedFile;
        // readFileFacts is not called here, as it would replace the saved length with its 120 BPM
        // guess.
        refreshThumbnail (audioFile);
    }
}

} // namespace kalvo
