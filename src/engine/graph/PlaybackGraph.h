#pragma once

#include "engine/AudioTrack.h"
#include "engine/RackType.h"
#include "engine/TempoSequence.h"
#include "engine/graph/BatchedMix.h"
#include "engine/graph/DelayLine.h"
#include "engine/graph/PendingGain.h"
#include "engine/graph/RenderSchedule.h"
#include "engine/graph/WaveClipPlayer.h"

#include <vector>

namespace kalvo::engine
{

class Edit;
class RenderThreadPool;

/** The compiled, immutable form of an edit that the audio thread renders.

    Built on the message thread from the model (tracks in dependency order,
    each with its plug-in steps, input feeds, aux buses, sidechain taps and
    output), with every buffer allocated and every plug-in initialised, then
    published by the playback context. The audio thread only calls process();
    the graph is destroyed on the message thread.

    process() renders the tracks one after another in that order, or, with
    the engine's render threads, each track as soon as what it reads is ready
    (the tracks it plays, its sidechain sources, its aux buses, its rack),
    several side by side. The samples are the same either way: a track writes
    only its own buffers, and whatever several tracks add into one buffer is
    added in track order (the sends of a bus are summed by a task of the bus
    once its senders are done; a track's inputs by the track).
*/
class PlaybackGraph
{
public:
    struct Options
    {
        double sampleRate = 44100.0;
        int blockSize = 512;
        /** The device id that master-mix output and "(default)" go to. */
        juce::String defaultDeviceID = "waveout_0";
        bool isRendering = false;
        bool playInStop = true;
        /** When not empty, only these tracks and the tracks they feed are heard; the sidechain
            sources they need (and what feeds those) are rendered as keys only, heard nowhere. */
        juce::Array<const AudioTrack*> tracksToRender;
    };

    /** Per call state handed in by the playback context. */
    struct BlockState
    {
        juce::Range<double> editTime;
        bool isPlaying = false;
        bool justStopped = false;
        bool resetPlugins = false;
        /** Device time (DeviceClock) of the block's first sample, for live-MIDI placement;
            negative when rendering offline. */
        double blockStartMs = -1.0;
    };

    PlaybackGraph (Edit&, const Options&);
    ~PlaybackGraph();

    /** Audio thread: renders up to getBlockSize() samples, adding into device channels
        (null pointers are channels that are not open). */
    void process (const BlockState&, float* const* outputs, int numOutputChannels, const float* const* inputs,
                  int numInputChannels, int numSamples) noexcept;

    int getBlockSize() const noexcept { return options.blockSize; }
    double getSampleRate() const noexcept { return options.sampleRate; }
    const TempoSequence::Map& getTempoMap() const noexcept { return tempoMap; }
    bool isPlayInStopEnabled() const noexcept { return options.playInStop; }

    /** Total latency from a track's content to the device, in samples. */
    int getOutputLatencySamples() const noexcept { return maxOutputLatency; }

    /** Live MIDI plays this long after the device time it is due: one block, and the
        time the clock thread may take to deliver a note after it fell due. */
    static constexpr double liveMidiMarginMs = 5.0;
    int getLiveMidiLatencySamples() const noexcept { return liveMidiLatency; }
    int getNumTrackSteps() const noexcept { return (int) steps.size(); }

    /** Whether blocks may render on several threads: false where the routing needs one
        track order that dependencies alone do not give (a track returning a bus it sends
        to, a rack fed from a later track), and for a graph with no two tasks side by side. */
    bool canRenderInParallel() const noexcept { return schedule != nullptr; }

    /** Device channel of a wave output id ("waveout_N" is channel 2N); -1 when unknown. */
    static int getFirstChannelForDeviceID (const juce::String&);

private:
    struct AutomationBinding
    {
        AutomatableParameter::Ptr parameter;
        std::vector<AutomationCurve::Point> points;
        bool inBeats = true;
    };

    enum class StepKind
    {
        plugin,
        auxSend,
        auxReturn,
        rackInstance,
        volume,
        meter
    };

    /** How a rack instance meets its rack: pins as channels (-1 for none), levels,
        and, for the instance that runs the rack, the delay that keeps the dry
        audio in step with the rack's output. */
    struct RackConnection
    {
        int rackIndex = -1;
        bool runsRack = false;
        int inputChannel[2] { -1, -1 }, outputChannel[2] { -1, -1 };
        float dry = 0.0f, wet = 1.0f;
        DelayLine dryDelay;
        juce::AudioBuffer<float> dryCopy;
    };

    /** An aux send's contribution to its bus in one block, added into the bus in track
        order: at once when the tracks render one by one, else by the bus's task. */
    struct BusSend
    {
        enum class Kind
        {
            none,
            steady, // source x the track's gain, read when summed, x endGain
            ramped // source (x sourceRamp first, if any), ramping from startGain to endGain
        };

        Kind kind = Kind::none;
        const juce::AudioBuffer<float>* source = nullptr;
        const PendingGain* trackGain = nullptr;
        StereoGainRamp sourceRamp;
        bool hasSourceRamp = false;
        float startGain = 0.0f, endGain = 0.0f;
    };

    /** What every block reads comes first, so that a step costs one cache line until it needs more. */
    struct PluginStep
    {
        Plugin::Ptr plugin;
        StepKind kind = StepKind::plugin;
        int busIndex = -1;
        int sidechainTrack = -1;
        int positionLatency = 0;
        /** An aux send with only meters after it on its track: its sum into the bus may
            wait, to be done with the other sends of the bus in one pass. */
        bool sendMayWait = false;
        std::vector<AutomationBinding> automation;
        DelayLine delay; // sidechain, send, return or rack output alignment
        juce::AudioBuffer<float> scratch;
        RackConnection rack;
        BusSend busSend;
    };

    /** A rack in use: its plug-ins run once per block on a buffer of one channel
        per audio pin, by the instance that feeds it (or the first one). */
    struct RackStep
    {
        RackType::Ptr type;
        std::vector<PluginStep> plugins;
        juce::AudioBuffer<float> buffer;
        MidiMessageArray midi;
        int latency = 0;
        int outputPosition = -1; // latency of the rack's output, once its running instance is placed
        juce::uint32 renderedBlock = 0;
    };

    struct InputFeed
    {
        int sourceTrack = -1;
        DelayLine delay;
        juce::AudioBuffer<float> scratch;
    };

    enum class OutputKind
    {
        none,
        track,
        device
    };

    // Tracks render on different threads: each on cache lines of its own.
    struct alignas (64) TrackStep
    {
        TrackPlaybackState::Ptr shared;
        juce::AudioBuffer<float> buffer;
        MidiMessageArray midi;
        std::vector<PluginStep> plugins;
        std::vector<std::unique_ptr<WaveClipPlayer>> clips;
        std::vector<InputFeed> inputs;
        OutputKind outputKind = OutputKind::none;
        int outputChannel = -1; // first device channel of the pair
        DelayLine outputDelay;
        int inputChannel = -1; // wave input, monitored
        int inputLatency = 0, outputLatency = 0;
        bool wasPlaying = false;
        bool audible = true; // this block's mute/solo state
        /** A reader needs the final samples in place (a delayed input, a sidechain): the track applies
            its pending gain at its end itself, so that readers side by side only read it. */
        bool appliesOwnGain = false;
        /** Inputs are summed in this many chunks, each a task of its own (0: by the track's task). */
        int numInputChunks = 0;
        /** This block's volume, when it is applied where the buffer is summed rather than in place. */
        PendingGain outputGain;
    };

    Edit& edit;
    RenderThreadPool& pool;
    Options options;
    TempoSequence::Map tempoMap;
    std::vector<TrackStep> steps;
    /** Offline renders of chosen tracks: the tracks left out, whose live MIDI is dropped
        each block so that none of it waits to play after the render. */
    std::vector<TrackPlaybackState::Ptr> leftOutTracks;
    std::vector<juce::AudioBuffer<float>> busBuffers;
    std::vector<BatchedMix> busMixes; // the sends waiting to be summed into each bus
    std::vector<RackStep> rackSteps;
    /** The aux sends into each bus, in track order and then chain order. */
    std::vector<std::vector<PluginStep*>> busSenders;

    /** The schedule's tasks after the tracks' own (task n renders step n, or its end when its inputs
        come in chunks): the chunks of inputs of tracks that have many, and the buses that have senders. */
    struct ExtraTask
    {
        enum class Kind
        {
            inputs, // of step index, chunk number chunk (the first also begins the track's block)
            bus // the sends into bus index
        };

        Kind kind;
        int index, chunk;
    };

    static constexpr int inputsPerChunk = BatchedMix::capacity;
    std::vector<ExtraTask> extraTasks;
    std::unique_ptr<RenderSchedule> schedule;
    juce::uint32 blockNumber = 0; // audio thread
    int maxOutputLatency = 0;
    int liveMidiLatency = 0;

    // Per block, audio thread: the tempo at the block start, shared by every track.
    double blockStartBeat = 0.0, blockBpm = 120.0;

    // Per block, set before any track renders: what the tasks are handed.
    struct BlockArguments
    {
        const BlockState* block = nullptr;
        int numSamples = 0;
        const float* const* inputs = nullptr;
        int numInputs = 0;
    };

    BlockArguments blockArguments;
    /** Sends are summed into their buses by the buses' tasks (the tracks render side by side). */
    bool deferBusSends = false;

    void build();
    /** The tasks and what each waits for; none when the routing needs the one track order. */
    void buildSchedule();
    void addClipPlayers (TrackStep&, const AudioTrack&);
    static void runTaskOf (void* graph, int task) noexcept;
    void runTask (int task) noexcept;
    /** The step's scratch: the source (silence when not audible) through the step's delay. */
    static juce::AudioBuffer<float>& delayedCopy (PluginStep&, const juce::AudioBuffer<float>& source, bool audible,
                                                  int numSamples) noexcept;
    /** Adds a send's contribution of this block into its bus. */
    void addToBus (PluginStep&, int numSamples) noexcept;
    void sumBus (int busIndex, int numSamples) noexcept;
    void renderTrack (TrackStep&, const BlockState&, int numSamples, const float* const* inputs,
                      int numInputs) noexcept;
    // The parts of renderTrack: before its inputs, its inputs first to last (in order), after them.
    void beginTrack (TrackStep&, const BlockState&, int numSamples, const float* const* inputs, int numInputs) noexcept;
    void addInputs (TrackStep&, int first, int last, int numSamples) noexcept;
    void finishTrack (TrackStep&, const BlockState&, int numSamples) noexcept;
    void drainLiveMidi (TrackStep&, const BlockState&, int numSamples) noexcept;
    /** Start loading what rendering a track reads first, ahead of it (its own plug-in
        entries two tracks ahead, what they point to one ahead), rather than miss on each in turn. */
    static void prefetchPluginSteps (const TrackStep&) noexcept;
    static void prefetchTrack (const TrackStep&) noexcept;
    PluginStep makePluginStep (Plugin&, const PluginInitialisationInfo&);
    void applyAutomation (PluginStep&, const BlockState&, double startBeat) noexcept;
    void renderPlugin (PluginStep&, PluginRenderContext&, int numSamples) noexcept;
    /** Applies a gain that waited, in place, for a reader that needs the track's final samples. */
    static void applyPendingGain (TrackStep&, int numSamples) noexcept;
    /** Adds a track's output into a buffer (its pending gain applied on the way). */
    static void addTrackOutput (TrackStep& source, juce::AudioBuffer<float>& dest, int numSamples) noexcept;
    void renderRackInstance (TrackStep&, PluginStep&, const PluginRenderContext&, const BlockState&,
                             int numSamples) noexcept;
    void runRack (RackStep&, const PluginRenderContext&, const BlockState&, int numSamples) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaybackGraph)
};

} // namespace kalvo::engine
