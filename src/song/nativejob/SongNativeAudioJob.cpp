/*
 * Renders one captured endpoint to an audio take in two stages. prepare, on the message thread,
 * checks the request, restores the endpoint into a private edit and sets up its plugin or waveform
 * render and its modulation. render, which works once per job, obtains the notes and controls,
 * runs the block loop into a partial WAV file and hands the finished audio to the take. A failure
 * in the first stage is kept as the job's error and comes back as a refusal from render. Both
 * stages share the Impl object, whose destructor takes everything down in a fixed order.
 */
#include "song/nativejob/SongNativeAudioJobImpl.h"

#include "audio/samples/GranularPlugin.h"
#include "audio/samples/SlicerPlugin.h"
#include "composition/nodes/NodeFactory.h"
#include "composition/nodes/NodeTempFolder.h"
#include "composition/nodes/NodeType.h"
#include "composition/plugins/PluginNode.h"
#include "composition/sampling/Granular.h"
#include "composition/sampling/Slicer.h"
#include "composition/sampling/Waveform.h"
#include "composition/sampling/WaveLibrary.h"
#include "engine/Engine.h"
#include "engine/PluginRenderContext.h"
#include "engine/plugins/ExternalPlugin.h"
#include "song/compiler/RecipeGraph.h"
#include "song/compiler/SongCompiler.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
namespace ids = RecipeGraph;
using Kind = SongCompileResult::Kind;

const juce::String msgCancelled ("Native audio generation cancelled");
const juce::String msgRenderFailed ("Native audio rendering failed; no partial take was committed");
const juce::Identifier controlsBeat ("beat"), controlsNodeId ("nodeId"), controlsOn ("on"), trigger ("Trigger");
const juce::Identifier tempoProperty ("tempo");

constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;
constexpr double minTempo = 20.0, maxTempo = 999.0;
constexpr double maxLatencySeconds = 30.0;
constexpr int assetStreamBufferBytes = 32768;

// Both ends are included. NaN and infinities fail, so callers may divide by a checked value whose
// lower bound is above zero.
bool isFiniteWithin (double v, double low, double high) { return std::isfinite (v) && v >= low && v <= high; }

/** The library's first entry of this id that has a file or built-in bytes. */
const WaveLibraryEntry* findUsableWave (const juce::String& waveId)
{
    for (const auto& entry : getWaveLibrary())
        if (entry.id == waveId && (entry.file.existsAsFile() || (entry.data != nullptr && entry.size > 0)))
            return &entry;

    return nullptr;
}

} // namespace

//==============================================================================
SongNativeAudioJob::Impl::Impl (engine::Engine& e) : engine (e) {}

// Order matters: the offline render works on the edit and goes first, the plugin is deinitialised
// while it still exists, and pointers to its parameters are dropped before it is. The edit goes
// last of these because the plugin came from its cache.
SongNativeAudioJob::Impl::~Impl()
{
    waveformRender.reset();

    if (plugin != nullptr && pluginInitialised)
        plugin->baseClassDeinitialise();

    pluginParameters.clear();
    targets.clear();
    detachedModulation.reset();
    modulation.clear();
    plugin = nullptr;
    deleteWorkFiles();
    endpointNode.reset();
    edit.reset();

    // Removed after the node, whose files may be in this folder.
    if (scratchFolder.isDirectory())
        scratchFolder.deleteRecursively();
}

// Only records the failure and does not stop anything: the caller has to return, and
// prepareEndpoint tests the error before it goes on. A later call replaces an earlier message.
void SongNativeAudioJob::Impl::setError (const juce::String& message, int kind)
{
    error = message;
    errorKind = kind;
}

// Can be called repeatedly, as missing files are skipped. The finished asset file is not among
// them; renderTake deals with that one itself.
void SongNativeAudioJob::Impl::deleteWorkFiles()
{
    if (partialFile.existsAsFile())
        partialFile.deleteFile();

    if (sourceFile.existsAsFile())
        sourceFile.deleteFile();
}

//==============================================================================
SongNativeAudioJob::SongNativeAudioJob() = default;
SongNativeAudioJob::~SongNativeAudioJob() = default;

juce::String SongNativeAudioJob::getError() const { return impl->error; }

// Relaxed order is enough, since the number is read on its own and no other data is published
// through it.
double SongNativeAudioJob::getProgress() const noexcept { return impl->progress.load (std::memory_order_relaxed); }

// Length of the take without the plugin's latency, which is rendered in addition and then cut off.
juce::int64 SongNativeAudioJob::getNumSamples() const noexcept { return impl->numSamples; }

// Takes the caller's reference away so that, if it is the last one, the job is destroyed on the
// message thread. With no message manager, or when already on that thread, it is released on the
// spot.
void SongNativeAudioJob::releaseOnMessageThread (std::shared_ptr<SongNativeAudioJob>&& job)
{
    if (job == nullptr)
        return;

    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm == nullptr || mm->isThisTheMessageThread())
    {
        job.reset();
        return;
    }

    // A failed post drops the lambda, and the job with it, here: better than a leak,
    // and a message manager shutting down has no message thread left to wait for.
    juce::MessageManager::callAsync ([held = std::move (job)]() mutable { held.reset(); });
}

// The result is never null: a refused request gives a job that carries the error, so callers must
// look at getError or let render refuse.
std::shared_ptr<SongNativeAudioJob> SongNativeAudioJob::prepare (engine::Engine& engine, const SongRecipe& recipe,
                                                                 const SongCompileContext& context,
                                                                 const juce::File& assetFolder, double sampleRate)
{
    std::shared_ptr<SongNativeAudioJob> job (new SongNativeAudioJob());
    job->impl = std::make_unique<Impl> (engine);
    auto& d = *job->impl;
    d.recipe = recipe;
    d.context = context;
    d.sampleRate = sampleRate;
    d.assetFolder = assetFolder;

    // Unlike releaseOnMessageThread, a missing message manager counts as a failure here.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm == nullptr || ! mm->isThisTheMessageThread())
    {
        d.setError ("Native audio preparation must run on the message thread", Kind::failed);
        return job;
    }

    // Must come before the length is worked out below, which divides by the tempo.
    if (! isFiniteWithin (sampleRate, minSampleRate, maxSampleRate)
        || ! isFiniteWithin (recipe.lengthBeats, SongCompiler::minLengthBeats, SongCompiler::maxLengthBeats)
        || ! isFiniteWithin (context.tempo, minTempo, maxTempo) || context.endpointNodeId.isNull())
    {
        d.setError ("Invalid native audio duration, sample rate, tempo or destination", Kind::failed);
        return job;
    }

    // Rounded up so that the last fraction of a sample is kept: one beat at 130 bpm and 44100 Hz
    // is 20353.8 samples and becomes 20354.
    const auto samples = std::ceil (recipe.lengthBeats * 60.0 / context.tempo * sampleRate);

    // Compared as a double, before the cast, so that the converted value is known to be in range.
    if (samples < 1.0 || samples > (double) maxNumSamples)
    {
        d.setError ("This native audio take exceeds the WAV asset size limit", Kind::failed);
        return job;
    }

    d.numSamples = (juce::int64) samples;

    if (assetFolder == juce::File() || ! assetFolder.createDirectory().wasOk() || ! assetFolder.isDirectory())
    {
        d.setError ("Cannot create the Song audio asset directory", Kind::failed);
        return job;
    }

    // One fresh tag names all the job's files, so jobs that share a folder do not collide. The
    // partial file lies beside the final one, so publishing it is a move within one folder.
    const auto tag = juce::Uuid().toString();
    d.assetFile = assetFolder.getChildFile ("song-" + tag + ".wav");
    d.partialFile = assetFolder.getChildFile ("song-" + tag + ".partial.wav");
    d.sourceFile = assetFolder.getChildFile ("song-" + tag + ".source.wav");
    d.scratchFolder = assetFolder.getChildFile ("scratch-" + tag);

    // Files the node writes while it is restored land in the job's scratch folder.
    const ScopedNodeTempFolder tempFolder (d.scratchFolder);
    d.prepareEndpoint();
    return job;
}

//==============================================================================
void SongNativeAudioJob::Impl::prepareEndpoint()
{
    // Fills endpointIdText, the node, the edit and the source of sound in that order; later steps
    // rely on the earlier ones. The helpers return nothing and report through the error.
    const auto idText = context.endpointNodeId.toString();
    endpointIdText = idText;
    juce::ValueTree snapshot;

    // One pass finds the endpoint's snapshot and also learns whether another node's output leads
    // to it. That second answer decides in renderTake whether notes have to be compiled.
    for (const auto& node : RecipeGraph::getNodeList (recipe.graph))
    {
        if (node[ids::id].toString() == idText)
            snapshot = node;

        for (const auto& c : node.getChildWithName (ids::connections))
            if (c.hasType (ids::output) && c[ids::targetId].toString() == idText)
                endpointReceivesNotes = true;
    }

    // Connections may also be listed at graph level, where the target is held under one of two
    // property names.
    for (const auto& c : recipe.graph.getChildWithName (ids::connections))
    {
        const auto target = c.hasProperty (ids::targetId) ? c[ids::targetId] : c[ids::targetNodeId];

        if (target.toString() == idText)
            endpointReceivesNotes = true;
    }

    if (! snapshot.isValid())
        return setError ("The native endpoint snapshot is missing", Kind::failed);

    const auto type = (int) snapshot.getProperty (ids::type, -1);

    if (type != NodeType::plugin && type != NodeType::waveform && type != NodeType::slicer
        && type != NodeType::granular)
        return setError ("This endpoint requires a hosted instrument capture", Kind::captureRequired);

    // The node gets a copy, because a ValueTree is a shared handle and changes made through it
    // would show in the recipe.
    endpointNode = createFromState (snapshot.createCopy());

    if (endpointNode == nullptr)
        return setError ("Could not restore the native endpoint", Kind::failed);

    edit = engine::Edit::createEmpty (engine, engine::Edit::Role::forRendering);

    if (edit == nullptr)
        return setError ("Could not create the private native audio edit", Kind::failed);

    // The private edit must run at the job's tempo, because every beat and sample position is
    // worked out from it.
    if (auto* first = edit->tempoSequence.getTempo (0))
        first->setBpm (context.tempo);

    const auto presetWaveId = snapshot[ids::presetWaveId].toString();

    if (isKind<PluginNode> (endpointNode.get()))
        prepareHostedInstrument (snapshot);
    else if (isKind<Slicer> (endpointNode.get()))
        prepareSlicer (presetWaveId);
    else if (isKind<Granular> (endpointNode.get()))
        prepareGranular (presetWaveId);
    else if (isKind<Waveform> (endpointNode.get()))
        prepareWaveform (presetWaveId, snapshot);

    // Modulation and plugin setup need a complete endpoint, so a failed helper ends the
    // preparation here.
    if (error.isNotEmpty())
        return;

    prepareModulation();
    initialisePlugin();
}

void SongNativeAudioJob::Impl::prepareHostedInstrument (const juce::ValueTree& snapshot)
{
    // In JUCE a missing child gives an invalid tree, and so does asking that tree for its child.
    // The single check below therefore covers both a missing wrapper and an empty one.
    const auto state = snapshot.getChildWithName (ids::songPluginState).getChild (0);

    if (! state.isValid())
        return setError ("The captured instrument state is missing; capture a fresh recipe", Kind::captureRequired);

    plugin = edit->getPluginCache().createPluginFromState (state.createCopy());

    if (plugin == nullptr)
        return setError ("The captured instrument is unavailable", Kind::captureRequired);

    // A plugin of another kind gives null here and needs no such setup, so it is accepted as it
    // is.
    if (auto* external = kindCast<engine::ExternalPlugin> (plugin.get()))
    {
        auto* instance = external->getAudioPluginInstance();

        if (instance == nullptr)
            return setError ("The captured instrument could not be loaded", Kind::captureRequired);

        // Tells the plugin that it runs offline, where it may take longer than real time for a
        // block.
        instance->setNonRealtime (true);
    }

    auto& node = static_cast<PluginNode&> (*endpointNode);
    // The plugin is attached before the state is loaded, so that the node restores its settings
    // with the plugin in place.
    node.setPlugin (plugin);
    node.loadState (snapshot.createCopy());
    hostedInstrument = true;
}

void SongNativeAudioJob::Impl::prepareSlicer (const juce::String& presetWaveId)
{
    auto& node = static_cast<Slicer&> (*endpointNode);
    // Read before the preset wave is loaded and put back afterwards, so the captured slices count
    // whatever loading does to them. Publishing comes last so that the snapshot has both the wave
    // and these markers.
    const auto markers = node.getSliceMarkers();

    if (presetWaveId.isNotEmpty())
    {
        const auto* entry = findUsableWave (presetWaveId);

        if (entry == nullptr)
            return setError ("The captured slicer preset is missing", Kind::failed);

        node.loadLibraryWave (*entry);
        node.setSliceMarkers (markers);
        node.publishAudioSnapshot();
    }

    const auto audio = node.getAudioSnapshot();

    // Without markers there is nothing to slice, so sound alone is not enough here, unlike for the
    // granular endpoint.
    if (audio == nullptr || ! audio->hasAudio() || audio->sliceMarkers.empty())
        return setError ("The captured slicer sample or slice markers are missing", Kind::failed);

    plugin = edit->getPluginCache().createNewPlugin (SlicerPlugin::xmlTypeName, {});
    auto* slicer = kindCast<SlicerPlugin> (plugin.get());

    if (slicer == nullptr)
        return setError ("The Slicer DSP is unavailable", Kind::failed);

    slicer->setAudioSnapshot (audio);
}

void SongNativeAudioJob::Impl::prepareGranular (const juce::String& presetWaveId)
{
    auto& node = static_cast<Granular&> (*endpointNode);

    if (presetWaveId.isNotEmpty())
    {
        const auto* entry = findUsableWave (presetWaveId);

        if (entry == nullptr)
            return setError ("The captured granular sample is missing", Kind::failed);

        node.loadLibraryWave (*entry);
    }

    const auto audio = node.getAudioSnapshot();

    if (audio == nullptr || ! audio->hasAudio())
        return setError ("The captured granular sample is missing", Kind::failed);

    plugin = edit->getPluginCache().createNewPlugin (GranularPlugin::xmlTypeName, {});
    auto* granular = kindCast<GranularPlugin> (plugin.get());

    if (granular == nullptr)
        return setError ("The Granular DSP is unavailable", Kind::failed);

    granular->setAudioSnapshot (audio);
    // The captured mode and envelope type are held within 0 to 1 and 0 to 2, so an out-of-range
    // value becomes the nearest end.
    granular->setMode (juce::jlimit (0, 1, node.granularMode));
    granular->envelopeType.store (juce::jlimit (0, 2, node.envelopeType));
    const auto seed = (std::uint64_t) recipe.seed;
    // Folds the 64-bit seed into 32 bits so that both halves count: 0x0000000100000002 gives 1 xor
    // 2, which is 3. Equal halves give 0, which is replaced by 1.
    const auto mixed = (juce::uint32) ((seed & 0xffffffffu) ^ (seed >> 32));
    granular->setRandomSeed (mixed != 0 ? mixed : 1u);
    granular->setRunning (true);
}

void SongNativeAudioJob::Impl::prepareWaveform (const juce::String& presetWaveId, const juce::ValueTree& snapshot)
{
    auto& node = static_cast<Waveform&> (*endpointNode);

    if (presetWaveId.isNotEmpty())
    {
        if (! node.restorePresetWave())
            return setError ("The captured waveform preset is missing", Kind::failed);

        // The snapshot is loaded again because restoring the preset wave may have changed settings
        // that were captured.
        node.loadState (snapshot.createCopy());
    }

    commitWaveformLanes (node);
}

void SongNativeAudioJob::Impl::initialisePlugin()
{
    // A waveform endpoint has no plugin; its sound comes from the rendered source file.
    if (plugin == nullptr)
        return;

    plugin->baseClassInitialise ({ sampleRate, blockSize, 0.0 });
    // Set before the latency check, so the destructor deinitialises the plugin even when that
    // check fails.
    pluginInitialised = true;
    const auto latency = plugin->getLatencySeconds();

    if (! isFiniteWithin (latency, 0.0, maxLatencySeconds))
        return setError ("The instrument reports invalid or excessive latency", Kind::failed);

    // 0.01 s at 48000 Hz gives 480 samples, which renderBlocks renders in addition and leaves out
    // of the file.
    latencySamples = (juce::int64) std::llround (latency * sampleRate);
}

//==============================================================================
SongCompileResult SongNativeAudioJob::render (const std::atomic<bool>* cancelFlag)
{
    auto& d = *impl;

    // A failed preparation is reported on each call and does not use up the single render.
    if (d.error.isNotEmpty())
        return SongCompileResult::refuse (d.errorKind, d.error);

    // The exchange is atomic, so of two simultaneous calls only one gets through.
    if (d.rendered.exchange (true))
        return SongCompileResult::refuse (Kind::failed, "A native audio job can only render once");

    auto result = d.renderTake (cancelFlag);
    // Set on refusal and cancellation too: 1.0 means that the render has ended, not that it
    // succeeded.
    d.progress.store (1.0, std::memory_order_relaxed);
    return result;
}

SongCompileResult SongNativeAudioJob::Impl::renderTake (const std::atomic<bool>* cancelFlag)
{
    const auto cancelled = [cancelFlag] { return cancelFlag != nullptr && cancelFlag->load(); };

    if (cancelled())
    {
        deleteWorkFiles();
        return SongCompileResult::refuse (Kind::cancelled, msgCancelled);
    }

    // The performance comes from one of three places: a locked one is reused, an endpoint that
    // receives notes is compiled, and any other starts empty.
    auto take = std::make_shared<PerformanceRevision>();

    if (context.lockedPerformance != nullptr)
    {
        *take = *context.lockedPerformance;
        // The copy is a new revision: it gets its own id and loses the audio of the locked one,
        // which this render replaces.
        take->id = juce::Uuid();
        // Assigning the struct copies only the tree's handle. Without a real copy, setting the
        // tempo below would change the locked performance.
        take->controls = context.lockedPerformance->controls.createCopy();
        take->audioReference = juce::ValueTree ("AudioReference");
        take->audioFile = juce::File();
        take->sampleRate = 0.0;
        take->numSamples = 0;
    }
    else if (endpointReceivesNotes)
    {
        auto compiled = SongCompiler::compile (recipe, context, cancelFlag);

        if (compiled.kind != Kind::success || compiled.performance == nullptr)
            return compiled;

        *take = *compiled.performance;
        take->controls = compiled.performance->controls.createCopy();
    }

    take->recipeRevision = recipe.revision;
    take->seed = recipe.seed;
    take->lengthBeats = recipe.lengthBeats;
    take->controls.setProperty (tempoProperty, context.tempo, nullptr);
    // NaN needs its own test because both comparisons are false for it. An event exactly at the
    // end stays in the take.
    std::erase_if (take->events, [length = recipe.lengthBeats] (const SongMidiEvent& e)
                   { return ! std::isfinite (e.beat) || e.beat < 0.0 || e.beat > length; });

    std::unique_ptr<juce::AudioFormatReader> reader;

    if (waveformRender != nullptr)
    {
        if (auto refusal = renderWaveformSource (cancelFlag))
            return *refusal;

        // The final argument makes JUCE delete the stream if no reader can be made, so releasing
        // it does not leak.
        reader.reset (wavFormat.createReaderFor (sourceFile.createInputStream().release(), true));

        if (reader == nullptr)
        {
            deleteWorkFiles();
            return SongCompileResult::refuse (Kind::failed, "The isolated waveform render produced no readable audio");
        }
    }

    auto writer = createAssetWriter();

    if (writer == nullptr)
    {
        // The reader keeps the source file open, so it has to go before the file is deleted.
        reader.reset();
        deleteWorkFiles();
        return SongCompileResult::refuse (Kind::failed, "Cannot write the committed audio asset");
    }

    auto blocks = renderBlocks (*take, *writer, reader.get(), cancelFlag);
    // Both are closed before anything is moved or deleted; destroying the writer also completes
    // the WAV header.
    writer.reset();
    reader.reset();

    if (blocks.kind != Kind::success)
    {
        deleteWorkFiles();
        return blocks;
    }

    // Last chance to cancel: after this the file takes its final name and the take receives its
    // audio.
    if (cancelled())
    {
        deleteWorkFiles();
        return SongCompileResult::refuse (Kind::cancelled, msgCancelled);
    }

    // Audio is written under the partial name, so the final name appears only for a completed
    // render.
    if (! partialFile.moveFileTo (assetFile))
    {
        deleteWorkFiles();
        assetFile.deleteFile();
        return SongCompileResult::refuse (Kind::failed, "Could not publish the completed audio asset");
    }

    deleteWorkFiles();
    const auto stored = take->setAudio (assetFile, sampleRate, numSamples);
    // Deleted whether or not the audio was stored, so none of the job's WAV files stays in the
    // asset folder.
    assetFile.deleteFile();

    if (! stored)
        return SongCompileResult::refuse (Kind::failed, "Could not store the completed Song audio asset");

    return { Kind::success, take, {} };
}

std::unique_ptr<juce::AudioFormatWriter> SongNativeAudioJob::Impl::createAssetWriter()
{
    // A leftover file must go first, since a JUCE FileOutputStream would append to it.
    partialFile.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (partialFile, assetStreamBufferBytes);

    if (! stream->openedOk())
        return {};

    std::unique_ptr<juce::AudioFormatWriter> writer (
        wavFormat.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));

    // On failure the writer does not take the stream, so the unique_ptr keeps it and frees it.
    if (writer != nullptr)
        stream.release(); // the writer owns it now

    return writer;
}

SongCompileResult SongNativeAudioJob::Impl::renderBlocks (const PerformanceRevision& take,
                                                          juce::AudioFormatWriter& writer,
                                                          juce::AudioFormatReader* reader,
                                                          const std::atomic<bool>* cancelFlag)
{
    // Renders in blocks that end early at the next event or control, so each takes effect on its
    // exact sample without offsets inside a block. At 48000 Hz and 120 bpm a beat is 24000
    // samples, so an event at beat 0.5 falls on sample 12000.
    const auto samplesPerBeat = sampleRate * 60.0 / context.tempo;
    const auto sampleOf = [samplesPerBeat] (double beat) { return (juce::int64) std::llround (beat * samplesPerBeat); };
    // The extra samples make up for those dropped at the start, so the file gets exactly
    // numSamples.
    const auto total = numSamples + latencySamples;
    const auto& events = take.events;
    const auto& controls = take.controls;

    // Controls that are not beat-stamped children (the take's own properties) never start a block.
    std::vector<juce::int64> controlSamples;
    controlSamples.reserve ((size_t) controls.getNumChildren());

    for (const auto& c : controls)
        controlSamples.push_back (sampleOf ((double) c.getProperty (controlsBeat, 0.0)));

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    engine::MidiMessageArray midi;
    auto* granular = kindCast<GranularPlugin> (plugin.get());
    // A hosted instrument is left at its own level, and the granular plugin already receives the
    // gain in applyControls. Applying it here again would count it twice.
    const bool applyNodeGain = ! hostedInstrument && granular == nullptr;
    size_t eventIndex = 0;
    int controlIndex = 0;
    juce::int64 position = 0;

    while (position < total)
    {
        if (cancelFlag != nullptr && cancelFlag->load())
            return SongCompileResult::refuse (Kind::cancelled, msgCancelled);

        midi.clear();

        // Because blocks end at events, whatever is due lies at the block's start and gets time 0.
        // This relies on the events being in beat order; an early one behind a later one would
        // wait for it.
        while (eventIndex < events.size() && sampleOf (events[eventIndex].beat) <= position)
            midi.addMidiMessage (events[eventIndex++].message, 0.0);

        // Triggers fire before applyControls advances the matrix, so an envelope already moves in
        // the block that starts at the trigger. Other kinds of children are passed over.
        while (controlIndex < (int) controlSamples.size() && controlSamples[(size_t) controlIndex] <= position)
        {
            const auto c = controls.getChild (controlIndex++);

            if (c.hasType (trigger))
                modulation.triggerEnvelopes (c[controlsNodeId].toString(), (bool) c.getProperty (controlsOn, false));
        }

        // With 512-sample blocks, a block at 11776 would end at 12288; an event on sample 12000
        // shortens it to 224 samples.
        auto blockEnd = std::min (position + blockSize, total);

        if (eventIndex < events.size())
            blockEnd = std::min (blockEnd, sampleOf (events[eventIndex].beat));

        if (controlIndex < (int) controlSamples.size())
            blockEnd = std::min (blockEnd, controlSamples[(size_t) controlIndex]);

        // Whatever was due at this position has been consumed above, so the end lies ahead of it
        // and the loop always advances.
        const auto n = (int) std::max ((juce::int64) 1, blockEnd - position);
        buffer.clear();
        // Parameters are set once per block, from the beat at its start, and before the plugin
        // runs.
        applyControls ((double) position / samplesPerBeat, n);

        if (plugin != nullptr)
        {
            engine::PluginRenderContext rc;
            rc.destBuffer = &buffer;
            rc.bufferStartSample = 0;
            rc.bufferNumSamples = n;
            rc.bufferForMidiMessages = &midi;
            rc.midiBufferOffset = 0.0;
            // Time in seconds and the beat below come from the same sample position, so both
            // clocks agree however the blocks were cut.
            rc.editTime = { (double) position / sampleRate, (double) (position + n) / sampleRate };
            rc.isPlaying = true;
            rc.isRendering = true;
            rc.bpm = context.tempo;
            rc.editBeatStart = (double) position / samplesPerBeat;
            plugin->applyToBuffer (rc);
        }
        else if (reader == nullptr || ! reader->read (&buffer, 0, n, position, true, true))
        {
            return SongCompileResult::refuse (Kind::failed, "Could not read the isolated waveform audio");
        }
        else if (reader->numChannels == 1)
        {
            // A mono source fills one channel, so it is copied to the other to keep the take the
            // same on both sides.
            buffer.copyFrom (1, 0, buffer, 0, 0, n);
        }

        if (applyNodeGain)
            buffer.applyGain (0, n, getTargetValue ("gain"));

        // Number of leading samples that are only latency. With 700 latency samples and blocks of
        // 512, the first block is dropped whole and the second loses 188 and writes 324.
        const auto skip = (int) std::max ((juce::int64) 0, std::min ((juce::int64) n, latencySamples - position));

        // One NaN or infinite sample refuses the whole take, even if it lies in the part that is
        // skipped.
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* samples = buffer.getReadPointer (ch);

            for (int i = 0; i < n; ++i)
                if (! std::isfinite (samples[i]))
                    return SongCompileResult::refuse (Kind::failed, msgRenderFailed);
        }

        if (skip < n)
        {
            const float* channels[] = { buffer.getReadPointer (0, skip), buffer.getReadPointer (1, skip) };

            if (! writer.writeFromFloatArrays (channels, 2, n - skip))
                return SongCompileResult::refuse (Kind::failed, msgRenderFailed);
        }

        position += n;
        const auto share = (double) position / (double) total;
        // With a waveform source, the first half of the progress was used by renderWaveformSource,
        // so the blocks run from 0.5 to 1.
        progress.store (waveformRender != nullptr ? 0.5 + 0.5 * share : share, std::memory_order_relaxed);
    }

    // Carries no performance: the caller only checks the kind and builds the final result itself.
    return { Kind::success, nullptr, {} };
}

} // namespace kalvo::song
