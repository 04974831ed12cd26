/*
 * Turns an edit's tracks into steps in dependency order and renders them block by block into the
 * device outputs. build() picks and orders the tracks and sizes the delay lines that keep their
 * paths aligned; buildSchedule() then describes the same steps as tasks for the render threads.
 * For each block, process() sets the values the steps share, runs the steps through the pool or in
 * a plain loop, and adds the tracks that feed a device to the outputs. Track, bus and rack buffers
 * carry audio between steps, so a step must run before the ones that read it.
 */
#include "engine/graph/PlaybackGraph.h"

#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/plugins/AuxReturnPlugin.h"
#include "engine/plugins/AuxSendPlugin.h"
#include "engine/plugins/LevelMeterPlugin.h"
#include "engine/plugins/RackInstance.h"
#include "engine/plugins/VolumeAndPanPlugin.h"
#include "engine/graph/RenderThreadPool.h"
#include "base/CachePrefetch.h"
#include "base/Logger.h"

#include <cstring>
#include <map>
#include <set>

namespace kalvo::engine
{

static constexpr int numTrackChannels = 2;
// Buses past this number get no buffer; their sends and returns keep bus index -1 and pass
// nothing.
static constexpr int maxAuxBuses = 32;

// Pair numbers run from 0 to 511, so the highest first channel is 1022.
static constexpr int maxDevicePairs = 512;

// Limits what a plug-in's state can ask for; with the spare half added, a block gets room for at
// most 98312.
static constexpr int maxMidiOutputCapacity = 65536;

/** Room for the MIDI of one block of these plug-ins: the default, or the most any
    of them asks for in its state, with half as much again to spare. */
template <typename PluginRange>
static int midiCapacityFor (const PluginRange& plugins)
{
    int wanted = 0;

    for (auto* p : plugins)
        wanted = juce::jmax (wanted, juce::jlimit (0, maxMidiOutputCapacity,
                                                   (int) p->state.getProperty (Plugin::midiOutputCapacityProperty, 0)));

    if (wanted <= MidiMessageArray::defaultCapacity)
        return MidiMessageArray::defaultCapacity;

    // Rounds down to a multiple of 8 after adding 8, so the result stays above one and a half
    // times the request. A request of 3000, where that exceeds the default, gives 4508 / 8 * 8 =
    // 4504.
    return (wanted + wanted / 2 + 8) / 8 * 8;
}

/** The pair number of "<prefix>N"; -1 when the id is not of that form or names no plausible pair. */
static int pairIndexOf (const juce::String& id, const char* prefix)
{
    if (! id.startsWith (prefix))
        return -1;

    auto index = id.substring ((int) std::strlen (prefix));

    // The length limit keeps the number small enough for an int before it is parsed. "waveout_12"
    // gives 12, while "waveout_", "waveout_1a" and "waveout_00012" are all refused.
    if (index.isEmpty() || index.length() > 4 || ! index.containsOnly ("0123456789"))
        return -1;

    auto pair = index.getIntValue();
    return pair < maxDevicePairs ? pair : -1;
}

/** Copies a track's block, cleared flag and all, so that summing the copy adds what summing the source would. */
static void copyBuffer (juce::AudioBuffer<float>& dest, const juce::AudioBuffer<float>& source, int numSamples) noexcept
{
    // copyFrom would write the zeros without setting dest's cleared flag, and BatchedMix skips a
    // source by that flag. dest.clear() sets both.
    if (source.hasBeenCleared())
    {
        dest.clear();
        return;
    }

    for (int c = 0; c < numTrackChannels; ++c)
        dest.copyFrom (c, 0, source, c, 0, numSamples);
}

int PlaybackGraph::getFirstChannelForDeviceID (const juce::String& id)
{
    // Channels count from 0 and come in pairs, so "waveout_3" starts at channel 6.
    auto pair = pairIndexOf (id, "waveout_");
    return pair >= 0 ? pair * 2 : -1;
}

PlaybackGraph::PlaybackGraph (Edit& e, const Options& o) : edit (e), pool (e.engine.getRenderThreadPool()), options (o)
{
    // One block plus a margin, in samples: with blocks of 512 at 48 kHz, a margin of 5 ms would
    // give 512 + 240 = 752. drainLiveMidi adds this to each live message's due time.
    liveMidiLatency = options.blockSize + juce::roundToInt (liveMidiMarginMs * options.sampleRate / 1000.0);
    build();
    buildSchedule();

    // buildSchedule leaves the schedule null when the plain loop is to be used, and then the pool
    // is not needed.
    if (schedule != nullptr)
        pool.prepare();
}

PlaybackGraph::~PlaybackGraph()
{
    // The schedule calls back into this graph, so the pool must let go of it before the steps are
    // destroyed.
    if (schedule != nullptr)
        pool.forget (*schedule);

    // Matches the addGraphUser of makePluginStep, once for each plug-in step of the tracks and,
    // below, of the racks.
    for (auto& step : steps)
        for (auto& p : step.plugins)
            p.plugin->removeGraphUser();

    for (auto& rack : rackSteps)
        for (auto& p : rack.plugins)
            p.plugin->removeGraphUser();
}

// Initialises the plug-in, registers this graph as its user and collects its automation. The
// caller fills in the kind, bus, rack and sidechain.
PlaybackGraph::PluginStep PlaybackGraph::makePluginStep (Plugin& p, const PluginInitialisationInfo& initInfo)
{
    PluginStep ps;
    ps.plugin = &p;
    p.baseClassInitialise (initInfo);
    p.addGraphUser();

    // Whether automation is read gets decided here, when the graph is built. With no entries,
    // applyAutomation leaves the parameters alone.
    for (auto* param : p.getAutomatableParameters())
        if (edit.isReadingAutomation() && param->hasAutomation())
            ps.automation.push_back ({ param, param->getCurve().getPoints(),
                                       param->getCurve().getTimeBase() == AutomationCurve::TimeBase::beats });

    return ps;
}

//==============================================================================
void PlaybackGraph::build()
{
    tempoMap = edit.tempoSequence.getMap();
    auto allTracks = edit.getAudioTracks();

    // Which tracks play: the chosen ones and everything downstream of them.
    std::set<const AudioTrack*> included;
    // Collects bus numbers from every send on the track, enabled or not, so switching a send on
    // later needs no other set of tracks.
    auto sendsTo = [] (const AudioTrack& t, std::set<int>& buses)
    {
        for (auto* p : t.pluginList)
            if (auto* send = kindCast<AuxSendPlugin> (p))
                buses.insert (send->getBusNumber());
    };

    if (options.tracksToRender.isEmpty())
    {
        for (auto* t : allTracks)
            included.insert (t);
    }
    else
    {
        for (auto* t : options.tracksToRender)
            included.insert (t);

        // Repeats until a pass adds nothing; it ends because the set can only grow. If A outputs
        // to B and B sends to a bus that C returns, rendering A adds B in the first pass and C in
        // the second, since the buses are gathered at the start of each pass.
        for (bool grew = true; grew;)
        {
            grew = false;
            std::set<int> buses;

            for (auto* t : included)
                sendsTo (*t, buses);

            for (auto* t : allTracks)
            {
                if (included.count (t) != 0)
                    continue;

                bool wanted = false;

                for (auto* src : included)
                    if (src->getOutput().feedsInto (*t))
                        wanted = true;

                for (auto* p : t->pluginList)
                    if (auto* ret = kindCast<AuxReturnPlugin> (p))
                        if (buses.count (ret->getBusNumber()) != 0)
                            wanted = true;

                if (wanted)
                {
                    included.insert (t);
                    grew = true;
                }
            }
        }
    }

    // Sidechain sources of what plays (and the tracks feeding them) are rendered too,
    // only as keys: they reach no output, track or bus of their own.
    std::set<const AudioTrack*> keyOnly;

    if (! options.tracksToRender.isEmpty())
    {
        // Grows the same way, but upstream: a pass adds the keys of the tracks found so far and
        // the tracks whose output goes to a key-only track. If a compressor is keyed by a group
        // track, the group comes in by its ID and its members by their destination.
        for (bool grew = true; grew;)
        {
            grew = false;
            std::set<juce::int64> keyIDs;

            for (auto* t : allTracks)
                if (included.count (t) != 0 || keyOnly.count (t) != 0)
                    for (auto* p : t->pluginList)
                        if (p->canSidechain() && p->getSidechainSourceID().isValid())
                            keyIDs.insert (p->getSidechainSourceID().value);

            for (auto* t : allTracks)
            {
                if (included.count (t) != 0 || keyOnly.count (t) != 0)
                    continue;

                auto* destination = t->getOutput().getDestinationTrack();

                if (keyIDs.count (t->itemID.value) != 0 || (destination != nullptr && keyOnly.count (destination) != 0))
                {
                    keyOnly.insert (t);
                    grew = true;
                }
            }
        }
    }

    juce::Array<AudioTrack*> tracks;
    // Keeps the edit's track order. From here on a track is known by its index in this list, and
    // that order settles ties in the sort and the order of summing.
    for (auto* t : allTracks)
        if ((included.count (t) != 0 || keyOnly.count (t) != 0) && t->isProcessing())
            tracks.add (t);

    // Tracks that get no step in a partial render. Nothing here would empty their live MIDI
    // queues, so process() discards them in each block.
    leftOutTracks.clear();

    if (options.isRendering && ! options.tracksToRender.isEmpty())
        for (auto* t : allTracks)
            if (! tracks.contains (t))
                leftOutTracks.push_back (t->getPlaybackStatePtr());

    auto isKeyOnly = [&keyOnly] (const AudioTrack* t) { return keyOnly.count (t) != 0; };
    const int n = tracks.size();
    // Sets rather than lists: two links between the same tracks, say an output and a send, count
    // once, which the countdown of the sort depends on.
    std::vector<std::set<int>> edgesOut ((size_t) n), edgesIn ((size_t) n);
    // Takes the -1 that indexOf returns for a track not rendered, and a track linked to itself,
    // and ignores both.
    auto addEdge = [&] (int from, int to)
    {
        if (from >= 0 && to >= 0 && from != to)
        {
            edgesOut[(size_t) from].insert (to);
            edgesIn[(size_t) to].insert (from);
        }
    };

    std::map<int, std::vector<int>> senders, returners;

    for (int i = 0; i < n; ++i)
    {
        auto* t = tracks[i];
        auto* destination = t->getOutput().getDestinationTrack();

        // A key-only track may feed another key-only track, but not one that is heard, where its
        // audio would end up in the mix.
        if (! isKeyOnly (t) || isKeyOnly (destination))
            addEdge (i, tracks.indexOf (destination));

        for (auto* p : t->pluginList)
        {
            if (auto* send = kindCast<AuxSendPlugin> (p))
            {
                // Leaving a key-only track out here means that it neither claims a bus buffer nor
                // orders the returns.
                if (! isKeyOnly (t))
                    senders[send->getBusNumber()].push_back (i);
            }
            else if (auto* ret = kindCast<AuxReturnPlugin> (p))
                returners[ret->getBusNumber()].push_back (i);

            // The key must be rendered before the track whose plug-in listens to it.
            if (p->canSidechain() && p->getSidechainSourceID().isValid())
                addEdge (tracks.indexOf (kindCast<AudioTrack> (edit.findTrackForID (p->getSidechainSourceID()))), i);
        }
    }

    // Every sender of a bus comes before every track that returns it, so a return finds the whole
    // sum.
    for (auto& [bus, list] : senders)
        for (auto s : list)
            for (auto r : returners[bus])
                addEdge (s, r);

    // Racks in use. Each runs once per block, at its first enabled instance that
    // feeds it (else its first enabled one); the other instances come later.
    struct RackUse
    {
        // One entry per rack, however many instances show it. runnerTrack stays -1 while no
        // enabled instance was found, and trackIndices holds a track twice when it has two
        // instances.
        RackType::Ptr type;
        RackInstance* runner = nullptr;
        int runnerTrack = -1;
        std::vector<int> trackIndices;
    };

    std::vector<RackUse> rackUses;
    std::map<juce::int64, int> rackIndexFor;

    for (int i = 0; i < n; ++i)
    {
        for (auto* p : tracks[i]->pluginList)
        {
            auto* instance = kindCast<RackInstance> (p);
            auto type = instance != nullptr ? instance->getType() : nullptr;

            if (type == nullptr)
                continue;

            // The size before insertion is the index the new entry will get. For a rack already
            // seen, try_emplace leaves the old index in place.
            auto [entry, isNew] = rackIndexFor.try_emplace (type->rackID.value, (int) rackUses.size());

            if (isNew)
                rackUses.push_back ({ type });

            auto& use = rackUses[(size_t) entry->second];
            use.trackIndices.push_back (i);

            // The runner is replaced at most once, when it does not feed the rack and a later one
            // does. With enabled instances A (output only), B and C (both feeding), A is taken
            // first, then B, and C changes nothing.
            if (instance->isEnabled()
                && (use.runner == nullptr || (! use.runner->feedsInputs() && instance->feedsInputs())))
            {
                use.runner = instance;
                use.runnerTrack = i;
            }
        }
    }

    for (auto& use : rackUses)
    {
        // Instances on other tracks read the rack's output, so the runner's track has to come
        // first.
        for (auto t : use.trackIndices)
            addEdge (use.runnerTrack, t);

        // The rack's plug-ins run on the runner's track, so their keys must be done before that
        // track and not just before the later instances.
        for (auto* p : use.type->getPlugins())
            if (p->canSidechain() && p->getSidechainSourceID().isValid())
                addEdge (tracks.indexOf (kindCast<AudioTrack> (edit.findTrackForID (p->getSidechainSourceID()))),
                         use.runnerTrack);
    }

    // Dependency order; a cycle is broken at its earliest track, dropping the links into it.
    std::vector<int> order, remainingIn ((size_t) n);
    std::vector<bool> placed ((size_t) n, false);
    // For each track, the sources whose links were cut. Feeds and sidechains both check it, since
    // reading such a source would give samples of a previous block.
    std::vector<std::set<int>> brokenIn ((size_t) n);

    for (int i = 0; i < n; ++i)
        remainingIn[(size_t) i] = (int) edgesIn[(size_t) i].size();

    // Each turn places the first track, in edit order, whose sources are all placed. The result
    // depends on nothing but the links and that order.
    while ((int) order.size() < n)
    {
        int next = -1;

        for (int i = 0; i < n && next < 0; ++i)
            if (! placed[(size_t) i] && remainingIn[(size_t) i] == 0)
                next = i;

        // Nothing is free, so a loop remains. With A and B feeding each other, A is placed, its
        // link from B is cut, and B becomes free at once.
        if (next < 0)
        {
            for (int i = 0; i < n && next < 0; ++i)
                if (! placed[(size_t) i])
                    next = i;

            for (auto from : edgesIn[(size_t) next])
                if (! placed[(size_t) from])
                    brokenIn[(size_t) next].insert (from);

            KALVO_LOG_WARN ("Routing loop through track '%s': its inputs from later tracks are cut",
                            tracks[next]->getName().toRawUTF8());
        }

        placed[(size_t) next] = true;
        order.push_back (next);

        // This also lowers the count of tracks placed early to break a loop; the placed flag keeps
        // them from being placed again.
        for (auto to : edgesOut[(size_t) next])
            --remainingIn[(size_t) to];
    }

    // The inverse of order: if order is {2, 0, 1}, tracks 0, 1 and 2 are steps 1, 2 and 0.
    std::vector<int> stepForTrack ((size_t) n, -1);
    for (size_t s = 0; s < order.size(); ++s)
        stepForTrack[(size_t) order[s]] = (int) s;

    // Buses in use get a buffer each.
    std::map<int, int> busIndexFor;
    // The right side of the assignment is evaluated before the new entry is made (C++17), so
    // indices start at 0. Sending buses are numbered first and take the buffers first when there
    // are more than the limit.
    for (auto& [bus, list] : senders)
        if (busIndexFor.count (bus) == 0 && (int) busIndexFor.size() < maxAuxBuses)
            busIndexFor[bus] = (int) busIndexFor.size();
    for (auto& [bus, list] : returners)
        if (busIndexFor.count (bus) == 0 && (int) busIndexFor.size() < maxAuxBuses)
            busIndexFor[bus] = (int) busIndexFor.size();

    busBuffers.resize (busIndexFor.size());
    for (auto& b : busBuffers)
        b.setSize (numTrackChannels, options.blockSize);
    // One batch per bus, at the same index as its buffer; process() ties the two together at the
    // start of a block.
    busMixes.resize (busBuffers.size());

    // The latest position of any send seen so far, raised as the steps are built in order. When a
    // bus's senders all precede its returns, each return sees the final value.
    std::vector<int> busLatency (busIndexFor.size(), 0);
    PluginInitialisationInfo initInfo { options.sampleRate, options.blockSize, 0.0 };
    // Rounds to whole samples and turns negative latencies into 0: 0.005 s at 48 kHz is 240.
    auto toSamples = [this] (double seconds)
    { return juce::jmax (0, juce::roundToInt (seconds * options.sampleRate)); };

    // Gives the step that renders the key, or -1 when there is no key, the key is not rendered,
    // its link was cut, or the rack has no runner (trackIndex -1).
    auto sidechainStepFor = [&] (Plugin& p, int trackIndex)
    {
        if (! p.canSidechain() || ! p.getSidechainSourceID().isValid())
            return -1;

        auto src = tracks.indexOf (kindCast<AudioTrack> (edit.findTrackForID (p.getSidechainSourceID())));
        return src >= 0 && trackIndex >= 0 && brokenIn[(size_t) trackIndex].count (src) == 0
                   ? stepForTrack[(size_t) src]
                   : -1;
    };

    // Racks are prepared before the tracks, because a track's latency includes that of a rack it
    // runs.
    rackSteps.resize (rackUses.size());

    for (size_t r = 0; r < rackUses.size(); ++r)
    {
        auto& use = rackUses[r];
        auto& rack = rackSteps[r];
        rack.type = use.type;
        // Input and output share one buffer, so it has to hold the larger number of pins.
        rack.buffer.setSize (
            juce::jmax (numTrackChannels, use.type->getNumAudioInputPins(), use.type->getNumAudioOutputPins()),
            options.blockSize);
        rack.midi = MidiMessageArray (midiCapacityFor (use.type->getPlugins()));

        for (auto* p : use.type->getPlugins())
        {
            auto ps = makePluginStep (*p, initInfo);
            ps.sidechainTrack = sidechainStepFor (*p, use.runnerTrack);
            rack.plugins.push_back (std::move (ps));

            // The plug-ins of a rack run one after the other, so their latencies add up. Disabled
            // ones are skipped in runRack and add nothing.
            if (p->isEnabled())
                rack.latency += toSamples (p->getLatencySeconds());
        }
    }

    // Latency a step adds where it sits on its track.
    auto stepLatency = [this, &toSamples] (PluginStep& ps)
    {
        if (! ps.plugin->isEnabled())
            return 0;

        // Only the instance that runs the rack adds its latency. The others pick up finished
        // output, which their own delay lines up.
        if (ps.kind == StepKind::rackInstance)
            return ps.rack.runsRack ? rackSteps[(size_t) ps.rack.rackIndex].latency : 0;

        return toSamples (ps.plugin->getLatencySeconds());
    };

    steps.resize ((size_t) n);
    // An ID not of the "waveout_N" form falls back to the first pair.
    const auto defaultChannel = juce::jmax (0, getFirstChannelForDeviceID (options.defaultDeviceID));

    for (size_t s = 0; s < order.size(); ++s)
    {
        auto trackIndex = order[s];
        auto* track = tracks[trackIndex];
        auto& step = steps[s];
        step.shared = track->getPlaybackStatePtr();
        step.buffer.setSize (numTrackChannels, options.blockSize);
        step.midi = MidiMessageArray (midiCapacityFor (track->pluginList));

        for (auto from : edgesIn[(size_t) trackIndex])
        {
            // edgesIn also holds links from sends, sidechains and racks, which matter for order
            // alone. Just the tracks whose output feeds this one become inputs, in track order.
            if (brokenIn[(size_t) trackIndex].count (from) != 0)
                continue;

            if (tracks[from]->getOutput().feedsInto (*track) && (! isKeyOnly (tracks[from]) || isKeyOnly (track)))
            {
                InputFeed feed;
                feed.sourceTrack = stepForTrack[(size_t) from];
                step.inputs.push_back (std::move (feed));
            }
        }

        addClipPlayers (step, *track);

        // Plug-ins, initialised before the graph goes live.
        for (auto* p : track->pluginList)
        {
            auto ps = makePluginStep (*p, initInfo);

            if (auto* send = kindCast<AuxSendPlugin> (p))
            {
                ps.kind = StepKind::auxSend;
                // Tested with count first, because operator[] would add an entry for a bus that
                // has no buffer. With -1 the send does nothing.
                ps.busIndex = busIndexFor.count (send->getBusNumber()) && ! isKeyOnly (track)
                                  ? busIndexFor[send->getBusNumber()]
                                  : -1;
            }
            else if (auto* ret = kindCast<AuxReturnPlugin> (p))
            {
                ps.kind = StepKind::auxReturn;
                ps.busIndex = busIndexFor.count (ret->getBusNumber()) ? busIndexFor[ret->getBusNumber()] : -1;
            }

            else if (auto* instance = kindCast<RackInstance> (p))
            {
                // An instance without a rack type gets no rack connection and is treated like any
                // other plug-in.
                if (auto type = instance->getType())
                {
                    auto index = rackIndexFor[type->rackID.value];
                    const auto channels = rackSteps[(size_t) index].buffer.getNumChannels();
                    // Pins count from 1 and channels from 0. With four channels, pin 4 is channel
                    // 3, while pins 0 and 5 give -1, not connected.
                    auto channelOf = [channels] (int pin) { return pin >= 1 && pin <= channels ? pin - 1 : -1; };

                    ps.kind = StepKind::rackInstance;
                    ps.rack.rackIndex = index;
                    // At most one instance per rack is its runner; if none is enabled, every
                    // instance gets false.
                    ps.rack.runsRack = rackUses[(size_t) index].runner == instance;
                    ps.rack.inputChannel[0] = channelOf (instance->getLeftInputPin());
                    ps.rack.inputChannel[1] = channelOf (instance->getRightInputPin());
                    ps.rack.outputChannel[0] = channelOf (instance->getLeftOutputPin());
                    ps.rack.outputChannel[1] = channelOf (instance->getRightOutputPin());
                    ps.rack.dry = instance->getDryGain();
                    ps.rack.wet = instance->getWetGain();
                    ps.rack.dryCopy.setSize (numTrackChannels, options.blockSize);
                    ps.scratch.setSize (numTrackChannels, options.blockSize);
                }
            }

            else if (isKind<VolumeAndPanPlugin> (p))
            {
                ps.kind = StepKind::volume;
            }
            else if (isKind<LevelMeterPlugin> (p))
            {
                ps.kind = StepKind::meter;
            }

            ps.sidechainTrack = sidechainStepFor (*p, trackIndex);
            step.plugins.push_back (std::move (ps));
        }

        // A meter leaves the buffer as it is (at most it applies the pending gain, which a waiting send reads last).
        for (auto it = step.plugins.rbegin(); it != step.plugins.rend(); ++it)
        {
            // Walks back from the end of the chain. In EQ, send 1, volume, send 2, meter, only
            // send 2 may wait: the volume ends the walk, so send 1 has to give its samples at its
            // own place.
            if (it->kind == StepKind::auxSend)
                it->sendMayWait = true;
            else if (it->kind != StepKind::meter)
                break;
        }

        // Latency: everything that meets on this track arrives aligned.
        int inputLatency = 0;
        // The first of two passes. It finds the least input latency at which every signal joining
        // this track, at its input or further down the chain, can still be delayed into line.
        for (auto& feed : step.inputs)
            inputLatency = juce::jmax (inputLatency, steps[(size_t) feed.sourceTrack].outputLatency);

        // The latency the chain has added before the current plug-in. A key arriving 300 samples
        // late at a plug-in with 100 before it needs an input latency of at least 200, since 200 +
        // 100 = 300.
        int before = 0;
        for (auto& ps : step.plugins)
        {
            if (ps.kind == StepKind::auxReturn && ps.busIndex >= 0)
                inputLatency = juce::jmax (inputLatency, busLatency[(size_t) ps.busIndex] - before);
            if (ps.sidechainTrack >= 0)
                inputLatency = juce::jmax (inputLatency, steps[(size_t) ps.sidechainTrack].outputLatency - before);

            if (ps.kind == StepKind::rackInstance)
            {
                auto& rack = rackSteps[(size_t) ps.rack.rackIndex];

                if (ps.rack.runsRack)
                {
                    // The keys of the rack's plug-ins arrive where each plug-in sits.
                    int offset = 0;
                    // offset is the latency of the enabled plug-ins in front of this one within
                    // the rack, on top of what the track itself has before the rack.
                    for (auto& inner : rack.plugins)
                    {
                        if (inner.sidechainTrack >= 0)
                            inputLatency = juce::jmax (inputLatency, steps[(size_t) inner.sidechainTrack].outputLatency
                                                                         - before - offset);

                        offset += inner.plugin->isEnabled() ? toSamples (inner.plugin->getLatencySeconds()) : 0;
                    }
                }
                else if (rack.outputPosition >= 0)
                {
                    // Another instance's output arrives with the running instance's latency.
                    inputLatency = juce::jmax (inputLatency, rack.outputPosition - before);
                }
            }

            before += stepLatency (ps);
        }

        step.inputLatency = inputLatency;
        // The second pass: with the input latency settled, each plug-in's position is final and
        // its delay can be sized. The first pass chose the latency so that the differences below
        // are not negative for the sources it looked at.
        int position = inputLatency;

        for (auto& ps : step.plugins)
        {
            // Kept for the send delays, which are sized after all the tracks are known.
            ps.positionLatency = position;

            // Raises the bus latency to this send's position, for the returns of later steps.
            if (ps.kind == StepKind::auxSend && ps.busIndex >= 0)
                busLatency[(size_t) ps.busIndex] = juce::jmax (busLatency[(size_t) ps.busIndex], position);

            if (ps.kind == StepKind::auxReturn && ps.busIndex >= 0)
            {
                // Holds the bus back from the time of its latest send to the position of this
                // return.
                ps.delay.prepare (numTrackChannels, position - busLatency[(size_t) ps.busIndex]);
                ps.scratch.setSize (numTrackChannels, options.blockSize);
            }

            if (ps.sidechainTrack >= 0)
            {
                // Delays the key to the plug-in's position. A key at 100 for a plug-in at 340
                // waits 240 samples.
                ps.delay.prepare (numTrackChannels, position - steps[(size_t) ps.sidechainTrack].outputLatency);
                ps.scratch.setSize (numTrackChannels, options.blockSize);
            }

            if (ps.kind == StepKind::rackInstance)
            {
                auto& rack = rackSteps[(size_t) ps.rack.rackIndex];

                if (ps.rack.runsRack)
                {
                    // Where the rack's output leaves the runner. A runner at position 100 with 64
                    // samples of rack latency gives 164, and an instance at position 200 then
                    // delays the output by 36.
                    rack.outputPosition = position + rack.latency;
                    // The dry signal skips the rack, so it waits as long as the rack takes.
                    ps.rack.dryDelay.prepare (numTrackChannels, rack.latency);
                    int offset = 0;

                    for (auto& inner : rack.plugins)
                    {
                        if (inner.sidechainTrack >= 0)
                        {
                            inner.delay.prepare (numTrackChannels,
                                                 position + offset
                                                     - steps[(size_t) inner.sidechainTrack].outputLatency);
                            inner.scratch.setSize (numTrackChannels, options.blockSize);
                        }

                        offset += inner.plugin->isEnabled() ? toSamples (inner.plugin->getLatencySeconds()) : 0;
                    }
                }
                else
                {
                    // A rack without a runner leaves outputPosition negative; its output is then
                    // used without delay.
                    ps.delay.prepare (numTrackChannels, rack.outputPosition >= 0 ? position - rack.outputPosition : 0);
                }
            }

            position += stepLatency (ps);
        }

        step.outputLatency = position;

        for (auto& feed : step.inputs)
        {
            // Each input waits for the slowest one: with outputs at 0 and 480 samples, the first
            // is delayed by 480 and the second not at all.
            feed.delay.prepare (numTrackChannels, inputLatency - steps[(size_t) feed.sourceTrack].outputLatency);
            feed.scratch.setSize (numTrackChannels, options.blockSize);
        }

        // Output.
        auto& out = track->getOutput();

        switch (out.getDestinationType())
        {
            case TrackOutput::Destination::track:
                if (out.getDestinationTrack() == nullptr)
                {
                    // Routed to a track that is missing (or to itself): the master mix, as when a destination is deleted.
                    step.outputKind = OutputKind::device;
                    step.outputChannel = defaultChannel;
                }
                else
                {
                    // Kind track adds nothing by itself, because the destination reads this step
                    // through its own input feed. A destination that is not rendered leaves the
                    // track unheard.
                    step.outputKind =
                        tracks.contains (out.getDestinationTrack()) ? OutputKind::track : OutputKind::none;
                }
                break;
            case TrackOutput::Destination::master:
            case TrackOutput::Destination::defaultDevice:
                step.outputKind = OutputKind::device;
                step.outputChannel = defaultChannel;
                break;
            case TrackOutput::Destination::device:
            {
                auto channel = getFirstChannelForDeviceID (out.getDeviceID());
                step.outputKind = OutputKind::device;
                // A device ID that cannot be read falls back to the default pair rather than
                // silence.
                step.outputChannel = channel >= 0 ? channel : defaultChannel;
                break;
            }
        }

        // Overrides any routing chosen above; the buffer can still be read as a key or by a
        // key-only track.
        if (isKeyOnly (track))
            step.outputKind = OutputKind::none;

        auto inputPair = pairIndexOf (track->getWaveInputDeviceID(), "wavein_");
        // "wavein_1" with monitoring on reads input channels 2 and 3.
        if (inputPair >= 0 && track->getMonitorMode() != AudioTrack::MonitorMode::off)
            step.inputChannel = inputPair * 2;
    }

    // Send contributions are delayed so that every send of a bus arrives together.
    for (auto& step : steps)
        for (auto& ps : step.plugins)
            if (ps.kind == StepKind::auxSend && ps.busIndex >= 0)
            {
                // This needs every send's position, so it waits until all the tracks are built.
                // With sends at 100 and 350 samples, the first is delayed by 250 and the second by
                // 0.
                ps.delay.prepare (numTrackChannels, busLatency[(size_t) ps.busIndex] - ps.positionLatency);
                ps.scratch.setSize (numTrackChannels, options.blockSize);
            }

    // Only tracks that feed a device count. Each is then held back to the slowest of them, so that
    // they reach the outputs together.
    maxOutputLatency = 0;
    for (auto& step : steps)
        if (step.outputKind == OutputKind::device)
            maxOutputLatency = juce::jmax (maxOutputLatency, step.outputLatency);

    for (auto& step : steps)
        if (step.outputKind == OutputKind::device)
            step.outputDelay.prepare (numTrackChannels, maxOutputLatency - step.outputLatency);
}

// Lists what each task must wait for. Tasks below the number of steps are the tracks; those after
// them are the entries of extraTasks, in order. dependsOn and extraTasks therefore have to grow
// together, as runTask finds an extra task by its number. The schedule stays null when the plain
// loop should render.
void PlaybackGraph::buildSchedule()
{
    const auto numSteps = (int) steps.size();
    std::vector<std::vector<int>> dependsOn ((size_t) numSteps);
    // Becomes false when something depends on a step that is not earlier, as a cut loop can cause.
    // The block is then rendered in order on one thread.
    bool ordered = true;

    // A reader of another track's final samples: the track applies its gain itself, before anyone reads.
    auto readsFinalSamplesOf = [this] (int source)
    {
        // Readers may run at the same time, and each would otherwise apply the waiting gain to the
        // shared buffer.
        if (source >= 0)
            steps[(size_t) source].appliesOwnGain = true;
    };

    auto dependOn = [&] (int step, int source)
    {
        if (source < 0)
            return;

        ordered = ordered && source < step;
        dependsOn[(size_t) step].push_back (source);
    };

    busSenders.assign (busBuffers.size(), {});
    // The most recent step with an instance of each rack, or -1 before the first.
    std::vector<int> lastInstanceOfRack (rackSteps.size(), -1);
    std::vector<std::vector<int>> sendingSteps (busBuffers.size()), returningSteps (busBuffers.size());

    extraTasks.clear();

    for (int s = 0; s < numSteps; ++s)
    {
        auto& step = steps[(size_t) s];

        // A delayed feed copies the samples after the gain, so addInputs would have to change the
        // source's buffer. Undelayed feeds scale while adding and leave it alone.
        for (auto& feed : step.inputs)
            if (feed.delay.getDelay() > 0)
                readsFinalSamplesOf (feed.sourceTrack);

        // Many inputs are summed a few at a time, each few as soon as its tracks are done, in their order.
        const auto numInputs = (int) step.inputs.size();
        // Rounds up: if inputsPerChunk were 8, 20 inputs would make 27 / 8 = 3 chunks. 0 means
        // that the track adds its inputs itself.
        step.numInputChunks = numInputs > inputsPerChunk ? (numInputs + inputsPerChunk - 1) / inputsPerChunk : 0;

        if (step.numInputChunks == 0)
        {
            for (auto& feed : step.inputs)
                dependOn (s, feed.sourceTrack);
        }
        else
        {
            for (int chunk = 0; chunk < step.numInputChunks; ++chunk)
            {
                std::vector<int> chunkNeeds;

                // The chunk before is the last task added, so its number is the current size less
                // one. The chain keeps the order of adding and lets one task at a time write to
                // the track's buffer.
                if (chunk > 0)
                    chunkNeeds.push_back ((int) dependsOn.size() - 1);

                for (int i = chunk * inputsPerChunk; i < juce::jmin (numInputs, (chunk + 1) * inputsPerChunk); ++i)
                {
                    const auto source = step.inputs[(size_t) i].sourceTrack;
                    // Chunks do not go through dependOn, so the order is checked here.
                    ordered = ordered && source < s;
                    chunkNeeds.push_back (source);
                }

                extraTasks.push_back ({ ExtraTask::Kind::inputs, s, chunk });
                dependsOn.push_back (std::move (chunkNeeds));
            }

            // Waiting for the last chunk is enough, since each chunk waits for the one before it.
            dependsOn[(size_t) s].push_back ((int) dependsOn.size() - 1);
        }

        for (auto& ps : step.plugins)
        {
            dependOn (s, ps.sidechainTrack);
            readsFinalSamplesOf (ps.sidechainTrack);

            if (ps.kind == StepKind::auxSend && ps.busIndex >= 0)
            {
                // Points into step.plugins, so no plug-in may be added to a step or removed once
                // this has run.
                busSenders[(size_t) ps.busIndex].push_back (&ps);
                sendingSteps[(size_t) ps.busIndex].push_back (s);
            }

            if (ps.kind == StepKind::auxReturn && ps.busIndex >= 0)
                returningSteps[(size_t) ps.busIndex].push_back (s);

            // Any instance may run its rack (on silence, when the one that feeds it is switched off):
            // the instances take turns in track order, after the rack's keys.
            if (ps.kind == StepKind::rackInstance)
            {
                auto& last = lastInstanceOfRack[(size_t) ps.rack.rackIndex];

                // Two instances on the same track must not make the step wait for itself.
                if (last != s)
                    dependOn (s, last);

                last = s;

                for (auto& inner : rackSteps[(size_t) ps.rack.rackIndex].plugins)
                {
                    // Every instance's track waits for the keys, as any of them may end up running
                    // the rack.
                    dependOn (s, inner.sidechainTrack);
                    readsFinalSamplesOf (inner.sidechainTrack);
                }
            }
        }
    }

    // A bus is summed once all its senders are done, before any return reads it.
    for (size_t b = 0; b < busBuffers.size(); ++b)
    {
        // A bus without sends needs no task; process() clears its buffer and the returns read
        // silence.
        if (sendingSteps[b].empty())
            continue;

        // Both lists were filled in step order, so this compares the last sender with the first
        // return.
        if (! returningSteps[b].empty())
            ordered = ordered && sendingSteps[b].back() < returningSteps[b].front();

        const auto task = (int) dependsOn.size();
        extraTasks.push_back ({ ExtraTask::Kind::bus, (int) b, 0 });
        // The senders only record what they send, and this task writes to the bus once they have
        // all finished.
        dependsOn.push_back (sendingSteps[b]);

        for (auto s : returningSteps[b])
            dependsOn[(size_t) s].push_back (task);
    }

    // A single step, or a dependency on a later one, leaves the schedule null.
    if (! ordered || numSteps < 2)
        return;

    schedule = std::make_unique<RenderSchedule> (dependsOn, &PlaybackGraph::runTaskOf, this);

    // A width below 2 leaves no work to share out. The constructor, the destructor and process()
    // all test the pointer to tell which way is in use.
    if (! schedule->isValid() || schedule->getWidth() < 2)
        schedule.reset();
}

void PlaybackGraph::addClipPlayers (TrackStep& step, const AudioTrack& track)
{
    auto& files = edit.engine.getAudioFileManager();

    for (auto* clip : track.getClips())
    {
        juce::String error;
        auto audio = files.cache.getAudio (clip->getSourceFile(), error);

        // A clip whose audio cannot be loaded is logged and left out; the rest of the track still
        // plays.
        if (! audio.isValid())
        {
            KALVO_LOG_WARN ("Clip '%s' on track '%s' stays silent: %s", clip->getName().toRawUTF8(),
                            track.getName().toRawUTF8(), error.toRawUTF8());
            continue;
        }

        step.clips.push_back (
            std::make_unique<WaveClipPlayer> (*clip, std::move (audio), options.sampleRate, options.blockSize));
    }
}

//==============================================================================
void PlaybackGraph::process (const BlockState& block, float* const* outputs, int numOutputChannels,
                             const float* const* inputs, int numInputChannels, int numSamples) noexcept
{
    // The buffers were sized for options.blockSize, so a longer block is rendered only up to that
    // length.
    numSamples = juce::jmin (numSamples, options.blockSize);
    // Makes every rack's renderedBlock out of date, which is how a rack is known not to have run
    // yet in this block.
    ++blockNumber;

    for (size_t b = 0; b < busBuffers.size(); ++b)
    {
        busBuffers[b].clear (0, numSamples);
        // Empties the batch and ties it to the bus for this block, before any send can add to it.
        busMixes[b].begin (busBuffers[b], numSamples);
    }

    // Mute and solo are read once per block, so every path of a track agrees on them.
    for (auto& step : steps)
        step.audible = step.shared->audible.load (std::memory_order_relaxed);

    // Worked out before any track runs, so that the tasks only read these values.
    blockStartBeat = tempoMap.timeToBeats (block.editTime.getStart());
    blockBpm = tempoMap.getBpmAt (block.editTime.getStart());

    // A task receives just the graph and a number, so the rest is left here. The pointers are good
    // for this call alone.
    blockArguments = { &block, numSamples, inputs, numInputChannels };
    // Tracks running at the same time cannot write to one bus, so they record their sends and the
    // bus task adds them. This must be set before the pool starts.
    deferBusSends = schedule != nullptr;

    if (schedule == nullptr || ! pool.run (*schedule, ! options.isRendering))
    {
        // In the plain loop one thread does everything, so each send goes to its bus at once,
        // without a copy.
        deferBusSends = false;
        const auto start = juce::Time::getHighResolutionTicks();

        for (size_t i = 0; i < steps.size(); ++i)
        {
            // Works in two stages: the plug-in steps are fetched two tracks ahead, because
            // prefetchTrack reads the plug-in pointers out of them one track ahead.
            if (i + 2 < steps.size())
                prefetchPluginSteps (steps[i + 2]);

            if (i + 1 < steps.size())
                prefetchTrack (steps[i + 1]);

            renderTrack (steps[i], block, numSamples, inputs, numInputChannels);
        }

        // What the block would give the render threads to share, had it not been too little.
        if (schedule != nullptr)
            schedule->noteWork ((std::int64_t) (
                1.0e9 * juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start)));
    }

    // This render is their queues' only reader: nothing else drains them meanwhile.
    for (auto& state : leftOutTracks)
        state->liveMidi.discardAll();

    for (auto& step : steps)
    {
        if (step.outputKind != OutputKind::device || ! step.audible)
            continue;

        if (step.outputDelay.getDelay() > 0)
        {
            // The gain belongs to this block's samples, while the delay gives out older ones, so
            // it has to be applied first.
            applyPendingGain (step, numSamples);
            step.outputDelay.process (step.buffer, 0, numSamples);
        }

        // A cleared buffer holds +0.0 only, which would leave the device mix as it is.
        if (step.buffer.hasBeenCleared())
            continue;

        for (int c = 0; c < numTrackChannels; ++c)
        {
            auto channel = step.outputChannel + c;

            // Channels the device does not offer are dropped. A track on the last single channel
            // still plays its left side.
            if (channel >= numOutputChannels || outputs[channel] == nullptr)
                continue;

            // The outputs are added to and not cleared, so what the caller left in them stays in
            // the mix.
            if (step.outputGain.pending)
                step.outputGain.ramp.addSide (c, outputs[channel], step.buffer.getReadPointer (c), numSamples);
            else
                juce::FloatVectorOperations::add (outputs[channel], step.buffer.getReadPointer (c), numSamples);
        }
    }
}

// Scales the buffer in place and marks the gain as done, so that it cannot be applied twice;
// readers then see a gain of 1. Does nothing when no gain waits.
void PlaybackGraph::applyPendingGain (TrackStep& step, int numSamples) noexcept
{
    if (step.outputGain.pending)
    {
        step.outputGain.ramp.applyTo (step.buffer, 0, numSamples);
        step.outputGain.pending = false;
    }
}

// Adds a track with its gain, ramp included, and leaves its buffer and pending gain as they are
// for other readers.
void PlaybackGraph::addTrackOutput (TrackStep& source, juce::AudioBuffer<float>& dest, int numSamples) noexcept
{
    for (int c = 0; c < numTrackChannels; ++c)
    {
        if (source.outputGain.pending)
            source.outputGain.ramp.addSide (c, dest, c, source.buffer, c, numSamples);
        else
            dest.addFrom (c, 0, source.buffer, c, 0, numSamples);
    }
}

// Moves the live messages due in this block into the track's MIDI, stamped in seconds from the
// block start. Messages due later stay in the queue.
void PlaybackGraph::drainLiveMidi (TrackStep& step, const BlockState& block, int numSamples) noexcept
{
    auto& queue = step.shared->liveMidi;

    // What waits for a later block does not outlive a stop.
    if (block.justStopped)
        queue.discardHeld();

    if (! queue.hasPending())
        return;

    queue.collect();

    const auto sampleRate = options.sampleRate;
    const auto blockStartSeconds = block.editTime.getStart();
    const bool offline = options.isRendering;

    // The callback answers true when the message was taken and false when it should wait for a
    // later block.
    queue.takeDue (
        [&] (const LiveMidiQueue::Entry& entry)
        {
            // Samples from the block start: offline where the beat falls, live a fixed latency after the due time.
            double position = 0.0;

            if (offline)
            {
                // With a block starting at 2.0 s and a beat that falls at 2.01 s, the message
                // lands at sample 480 at 48 kHz.
                if (std::isfinite (entry.due.editBeat))
                    position =
                        std::round ((tempoMap.beatsToTime (entry.due.editBeat) - blockStartSeconds) * sampleRate);
            }
            else if (block.blockStartMs >= 0.0)
            {
                // With a latency of 752 samples at 48 kHz, a message due 10 ms before the block
                // lands at -480 + 752 = 272. Without a block start time it stays at 0.
                position =
                    std::round ((entry.due.deviceMs - block.blockStartMs) * sampleRate / 1000.0) + liveMidiLatency;
            }

            // Comparisons with NaN are false, so it would pass both tests below and become a
            // timestamp.
            if (! std::isfinite (position))
                position = 0.0;

            // In a block of 512, positions up to 511 are played now and 512 waits.
            if (position >= numSamples)
                return false;

            // Too late for its place, the message is counted and played at the first sample rather
            // than lost.
            if (position < 0.0)
            {
                step.shared->numLateMidiMessages.fetch_add (1, std::memory_order_relaxed);
                position = 0.0;
            }

            step.midi.addMidiMessage (juce::MidiMessage (entry.data, entry.numBytes), position / sampleRate,
                                      entry.sourceID);
            return true;
        });

    // Messages can leave the queue out of time order, and the block may already hold note-offs
    // from beginTrack.
    step.midi.sortByTimestamp();
}

void PlaybackGraph::prefetchPluginSteps (const TrackStep& step) noexcept
{
    for (const auto& ps : step.plugins)
        cacheprefetch::prefetchLine (&ps);
}

void PlaybackGraph::prefetchTrack (const TrackStep& step) noexcept
{
    cacheprefetch::prefetchLine (&step.shared->liveMidi);

    for (const auto& ps : step.plugins)
        cacheprefetch::prefetchLine (ps.plugin.get());
}

// The whole track as one task. With input chunks, the same three parts run as separate tasks in
// the same order.
void PlaybackGraph::renderTrack (TrackStep& step, const BlockState& block, int numSamples, const float* const* inputs,
                                 int numInputs) noexcept
{
    beginTrack (step, block, numSamples, inputs, numInputs);
    addInputs (step, 0, (int) step.inputs.size(), numSamples);
    finishTrack (step, block, numSamples);
}

// Empties what the last block left, then takes in live MIDI and the monitored input. It must run
// before addInputs, which adds to the buffer.
void PlaybackGraph::beginTrack (TrackStep& step, const BlockState& block, int numSamples, const float* const* inputs,
                                int numInputs) noexcept
{
    step.buffer.clear (0, numSamples);
    step.midi.clear();
    step.outputGain.pending = false;

    // When playback stops, sounding notes would get no note-off from the track, so all 16 channels
    // are silenced at the first sample.
    if (step.wasPlaying && block.justStopped)
        for (int channel = 1; channel <= 16; ++channel)
            step.midi.addMidiMessage (juce::MidiMessage::allNotesOff (channel), 0.0);

    // Set after the test above, which needs the previous block's state.
    step.wasPlaying = block.isPlaying;

    // When stopped without playInStop, the messages are thrown away, so that they do not all sound
    // at the next start.
    if (block.isPlaying || options.playInStop)
        drainLiveMidi (step, block, numSamples);
    else if (step.shared->liveMidi.hasPending())
        step.shared->liveMidi.discardAll();

    // Copies rather than adds, which works because the buffer has just been cleared. An input
    // channel that is absent leaves its side silent.
    if (step.inputChannel >= 0)
        for (int c = 0; c < numTrackChannels; ++c)
            if (step.inputChannel + c < numInputs && inputs[step.inputChannel + c] != nullptr)
                step.buffer.copyFrom (c, 0, inputs[step.inputChannel + c], numSamples);
}

// Adds the inputs from first up to, not including, last. Those with a steady gain and no delay are
// batched; the others are added on their own.
void PlaybackGraph::addInputs (TrackStep& step, int first, int last, int numSamples) noexcept
{
    BatchedMix feedMix;
    feedMix.begin (step.buffer, numSamples);

    for (int i = first; i < last; ++i)
    {
        auto& feed = step.inputs[(size_t) i];
        auto& source = steps[(size_t) feed.sourceTrack];

        if (! source.audible)
            continue;

        if (feed.delay.getDelay() == 0 && source.outputGain.isSteady())
        {
            feedMix.add (source.buffer, &source.outputGain);
            continue;
        }

        // The waiting inputs must be added before this one: float sums depend on their order, and
        // the batch promises the order of the list.
        feedMix.flush();

        if (feed.delay.getDelay() == 0)
        {
            // A moving gain differs from sample to sample, which the batch cannot express.
            addTrackOutput (source, step.buffer, numSamples);
            continue;
        }

        applyPendingGain (source, numSamples);

        // The delay works in place, and other tracks may still read the source's buffer, so it
        // gets a copy.
        for (int c = 0; c < numTrackChannels; ++c)
            feed.scratch.copyFrom (c, 0, source.buffer, c, 0, numSamples);

        feed.delay.process (feed.scratch, 0, numSamples);

        for (int c = 0; c < numTrackChannels; ++c)
            step.buffer.addFrom (c, 0, feed.scratch, c, 0, numSamples);
    }

    // The batch ends with this call, and the clips and plug-ins that follow need the complete sum.
    feedMix.flush();
}

// Adds the clips to the inputs, then runs the plug-in chain. A volume's gain is carried along in
// outputGain and applied only when a later step needs the scaled samples, so each step kind below
// has to deal with it.
void PlaybackGraph::finishTrack (TrackStep& step, const BlockState& block, int numSamples) noexcept
{
    for (auto& clip : step.clips)
        clip->render (step.buffer, numSamples, block.editTime, block.isPlaying);

    const bool audible = step.audible;
    const auto startBeat = blockStartBeat;

    PluginRenderContext rc;
    rc.destBuffer = &step.buffer;
    rc.bufferStartSample = 0;
    rc.bufferNumSamples = numSamples;
    rc.bufferForMidiMessages = &step.midi;
    rc.editTime = block.editTime;
    rc.isPlaying = block.isPlaying;
    rc.isRendering = options.isRendering;
    rc.bpm = blockBpm;
    rc.tempoMap = &tempoMap;
    rc.editBeatStart = startBeat;

    for (auto& ps : step.plugins)
    {
        auto& plugin = *ps.plugin;

        // The reset and the automation come before the enabled test, so a plug-in that is switched
        // off gets them too.
        if (block.resetPlugins)
            plugin.reset();

        if (block.isPlaying && ! ps.automation.empty())
            applyAutomation (ps, block, startBeat);

        if (! plugin.isEnabled())
            continue;

        switch (ps.kind)
        {
            case StepKind::volume:
                // The gain is applied where the track is summed, unless a later step needs it first.
                applyPendingGain (step, numSamples);
                // With two volumes in a chain, the first gain is applied just above and the second
                // one waits; otherwise the first would be overwritten.
                step.outputGain.ramp = static_cast<VolumeAndPanPlugin&> (plugin).takeBlockGains (numTrackChannels);
                step.outputGain.pending = true;
                break;

            case StepKind::meter:
                // With nobody watching the meter, the gain stays pending and the buffer is not
                // touched.
                if (static_cast<LevelMeterPlugin&> (plugin).measurer.hasClients())
                {
                    applyPendingGain (step, numSamples);
                    renderPlugin (ps, rc, numSamples);
                }
                break;

            case StepKind::auxSend:
            {
                auto& send = static_cast<AuxSendPlugin&> (plugin);

                if (ps.busIndex < 0)
                    break;

                auto& contribution = ps.busSend;
                float sendGain = 0.0f;

                // Nothing later changes the buffer and both gains are constant, so the bus can
                // read it directly and scale it once. takeSteadyGain comes last and is asked only
                // if the rest holds; otherwise takeBlockGains below supplies the gains.
                if (ps.sendMayWait && audible && ps.delay.getDelay() == 0 && step.outputGain.isSteady()
                    && send.takeSteadyGain (sendGain))
                {
                    contribution = {
                        BusSend::Kind::steady, &step.buffer, &step.outputGain, {}, false, sendGain, sendGain
                    };
                }
                else
                {
                    contribution.kind = BusSend::Kind::ramped;
                    contribution.hasSourceRamp = false;

                    if (audible && ps.delay.getDelay() == 0)
                    {
                        // The track's ramp is handed over with the samples rather than applied, so
                        // the volume can go on waiting for the rest of the chain.
                        contribution.hasSourceRamp = step.outputGain.pending;
                        contribution.sourceRamp = step.outputGain.ramp;
                        contribution.source = &step.buffer;

                        // Summed later: the chain's samples at this point, as they are.
                        if (deferBusSends)
                        {
                            // Later plug-ins may change the buffer before the bus task runs, so
                            // the send keeps its own copy.
                            copyBuffer (ps.scratch, step.buffer, numSamples);
                            contribution.source = &ps.scratch;
                        }
                    }
                    else
                    {
                        // The delay mixes samples of different blocks, so this block's gain must
                        // be in them already. A silent track comes this way too and feeds zeros.
                        applyPendingGain (step, numSamples);
                        contribution.source = &delayedCopy (ps, step.buffer, audible, numSamples);
                    }

                    send.takeBlockGains (contribution.startGain, contribution.endGain);
                }

                if (! deferBusSends)
                    addToBus (ps, numSamples);
                break;
            }

            case StepKind::auxReturn:
                // The return adds the bus to the buffer. A gain still waiting from an earlier
                // volume would scale the bus as well.
                applyPendingGain (step, numSamples);

                // In the plain loop sends may still wait in the batch. After a bus task it is
                // empty, so returns on several threads write nothing here.
                if (ps.busIndex >= 0)
                    busMixes[(size_t) ps.busIndex].flush();

                if (ps.busIndex >= 0 && ps.delay.getDelay() == 0)
                {
                    static_cast<AuxReturnPlugin&> (plugin).returnFromBus (step.buffer, 0, numSamples,
                                                                          busBuffers[(size_t) ps.busIndex]);
                }
                else if (ps.busIndex >= 0)
                {
                    // Other returns read the same bus, each with its own delay, so the delay works
                    // on a copy.
                    for (int c = 0; c < numTrackChannels; ++c)
                        ps.scratch.copyFrom (c, 0, busBuffers[(size_t) ps.busIndex], c, 0, numSamples);

                    ps.delay.process (ps.scratch, 0, numSamples);
                    static_cast<AuxReturnPlugin&> (plugin).returnFromBus (step.buffer, 0, numSamples, ps.scratch);
                }
                break;

            case StepKind::rackInstance:
                applyPendingGain (step, numSamples);
                renderRackInstance (step, ps, rc, block, numSamples);
                break;

            case StepKind::plugin:
                applyPendingGain (step, numSamples);
                renderPlugin (ps, rc, numSamples);
                break;
        }

        // A silenced track still runs its chain (voices keep their note-offs) but passes nothing on.
        if (! audible)
            step.buffer.clear (0, numSamples);
    }

    // Set by buildSchedule for tracks whose finished samples others read; from here on those
    // readers find nothing left to apply.
    if (step.appliesOwnGain)
        applyPendingGain (step, numSamples);
}

// Copies the source into the step's scratch buffer and delays it there. The reference stays good
// until the scratch is next written.
juce::AudioBuffer<float>& PlaybackGraph::delayedCopy (PluginStep& ps, const juce::AudioBuffer<float>& source,
                                                      bool audible, int numSamples) noexcept
{
    for (int c = 0; c < numTrackChannels; ++c)
        ps.scratch.copyFrom (c, 0, source, c, 0, numSamples);

    // Zeros go through the delay rather than skipping it, so what it still holds plays out and the
    // line then falls silent.
    if (! audible)
        ps.scratch.clear (0, numSamples);

    ps.delay.process (ps.scratch, 0, numSamples);
    return ps.scratch;
}

// Adds one recorded send to its bus. Steady ones join the batch; a ramped one is added directly,
// after the batch is flushed to keep the order.
void PlaybackGraph::addToBus (PluginStep& ps, int numSamples) noexcept
{
    auto& contribution = ps.busSend;
    auto& busMix = busMixes[(size_t) ps.busIndex];

    switch (contribution.kind)
    {
        case BusSend::Kind::none: break;

        case BusSend::Kind::steady:
            busMix.add (*contribution.source, contribution.trackGain, contribution.endGain);
            break;

        case BusSend::Kind::ramped:
            busMix.flush();
            AuxSendPlugin::addToBus (*contribution.source, 0, numSamples, busBuffers[(size_t) ps.busIndex],
                                     contribution.hasSourceRamp ? &contribution.sourceRamp : nullptr,
                                     contribution.startGain, contribution.endGain);
            break;
    }

    // A send whose plug-in is switched off records nothing in the next block; without this, its
    // old contribution would be added again.
    contribution.kind = BusSend::Kind::none;
}

// Adds the sends in the order buildSchedule listed them, which is the order of the plain loop, and
// leaves no source waiting when the returns start.
void PlaybackGraph::sumBus (int busIndex, int numSamples) noexcept
{
    for (auto* send : busSenders[(size_t) busIndex])
        addToBus (*send, numSamples);

    busMixes[(size_t) busIndex].flush();
}

// Gives the schedule a plain function to call, with the graph passed as a pointer.
void PlaybackGraph::runTaskOf (void* graph, int task) noexcept { static_cast<PlaybackGraph*> (graph)->runTask (task); }

void PlaybackGraph::runTask (int task) noexcept
{
    const auto& args = blockArguments;

    if (task < (int) steps.size())
    {
        auto& step = steps[(size_t) task];

        // The chunk tasks have already begun the track and added its inputs. Beginning it again
        // would clear them.
        if (step.numInputChunks > 0)
            finishTrack (step, *args.block, args.numSamples);
        else
            renderTrack (step, *args.block, args.numSamples, args.inputs, args.numInputs);

        return;
    }

    // With 10 steps, task 12 is the third extra task, at index 2.
    const auto& extra = extraTasks[(size_t) task - steps.size()];

    if (extra.kind == ExtraTask::Kind::bus)
    {
        sumBus (extra.index, args.numSamples);
        return;
    }

    auto& step = steps[(size_t) extra.index];
    const auto first = extra.chunk * inputsPerChunk;

    // The first chunk clears the buffer for all of them; the later ones wait for it through the
    // chain of chunks.
    if (extra.chunk == 0)
        beginTrack (step, *args.block, args.numSamples, args.inputs, args.numInputs);

    // The last chunk may be short: with 8 to a chunk, the third chunk of 20 inputs covers 16 to
    // 19.
    addInputs (step, first, juce::jmin ((int) step.inputs.size(), first + inputsPerChunk), args.numSamples);
}

// Sets one value per parameter for the whole block, read from the curve at the block's start, in
// beats or seconds as the curve is kept.
void PlaybackGraph::applyAutomation (PluginStep& ps, const BlockState& block, double startBeat) noexcept
{
    for (auto& a : ps.automation)
        a.parameter->setAutomatedValue (AutomationCurve::valueAt (
            a.points, a.inBeats ? startBeat : block.editTime.getStart(), a.parameter->getCurrentExplicitValue()));
}

void PlaybackGraph::renderPlugin (PluginStep& ps, PluginRenderContext& rc, int numSamples) noexcept
{
    // The context is shared by the whole chain, so the key of the plug-in before must not remain
    // in it.
    rc.sidechainBuffer = nullptr;

    if (ps.sidechainTrack >= 0)
    {
        auto& source = steps[(size_t) ps.sidechainTrack];
        const bool sourceAudible = source.audible;
        // Does work only in the plain loop. In a scheduled block the source has applied its gain
        // already, so tasks that share a key do not write to it.
        applyPendingGain (source, numSamples);

        if (sourceAudible && ps.delay.getDelay() == 0)
        {
            rc.sidechainBuffer = &source.buffer;
        }
        else
        {
            // A silent key goes this way even without a delay, because the source's buffer itself
            // must not be cleared here.
            rc.sidechainBuffer = &delayedCopy (ps, source.buffer, sourceAudible, numSamples);
        }
    }

    ps.plugin->applyToBuffer (rc);
}

void PlaybackGraph::runRack (RackStep& rack, const PluginRenderContext& trackContext, const BlockState& block,
                             int numSamples) noexcept
{
    // A copy, so that the track's own context keeps pointing at the track's buffer and MIDI.
    auto rc = trackContext;
    rc.destBuffer = &rack.buffer;
    rc.bufferForMidiMessages = &rack.midi;

    for (auto& ps : rack.plugins)
    {
        if (block.resetPlugins)
            ps.plugin->reset();

        if (block.isPlaying)
            applyAutomation (ps, block, blockStartBeat);

        if (ps.plugin->isEnabled())
            renderPlugin (ps, rc, numSamples);
    }

    // Tells the instances that come later in this block that the output is ready.
    rack.renderedBlock = blockNumber;
}

// Runs the rack if this instance is its runner, or if no one has run it yet in this block, then
// replaces the track's audio with the rack's output plus the dry signal.
void PlaybackGraph::renderRackInstance (TrackStep& step, PluginStep& ps, const PluginRenderContext& rc,
                                        const BlockState& block, int numSamples) noexcept
{
    auto& connection = ps.rack;
    auto& rack = rackSteps[(size_t) connection.rackIndex];

    if (connection.runsRack)
    {
        rack.buffer.clear (0, numSamples);

        // Added rather than copied, so both sides may go to the same pin and are summed there. An
        // unconnected side is left out.
        for (int side = 0; side < numTrackChannels; ++side)
            if (connection.inputChannel[side] >= 0)
                rack.buffer.addFrom (connection.inputChannel[side], 0, step.buffer, side, 0, numSamples);

        // The rack works on its own copy of the track's MIDI, and what its plug-ins leave there
        // replaces the track's below.
        rack.midi.clear();
        rack.midi.mergeFrom (step.midi);
        runRack (rack, rc, block, numSamples);

        // The rack's MIDI goes on down the track, as a plug-in's own would.
        step.midi.clear();
        step.midi.mergeFrom (rack.midi);
    }
    else if (rack.renderedBlock != blockNumber)
    {
        // No instance feeds the rack in this graph: it runs on silence.
        rack.buffer.clear (0, numSamples);
        rack.midi.clear();
        runRack (rack, rc, block, numSamples);
    }

    const bool withDry = connection.dry != 0.0f;

    if (withDry)
    {
        // Must be kept before the loop below overwrites the track's buffer with the rack's output.
        for (int c = 0; c < numTrackChannels; ++c)
            connection.dryCopy.copyFrom (c, 0, step.buffer, c, 0, numSamples);

        connection.dryDelay.process (connection.dryCopy, 0, numSamples);
    }

    for (int side = 0; side < numTrackChannels; ++side)
    {
        // copyFrom with a gain replaces the samples, so the dry signal is gone from here; an
        // unconnected output gives silence on its side.
        if (connection.outputChannel[side] >= 0)
            step.buffer.copyFrom (side, 0, rack.buffer.getReadPointer (connection.outputChannel[side]), numSamples,
                                  connection.wet);
        else
            step.buffer.clear (side, 0, numSamples);
    }

    // Brings another instance's rack output to this position. The dry signal is added afterwards,
    // since it is timed by its own delay.
    ps.delay.process (step.buffer, 0, numSamples);

    if (withDry)
        for (int c = 0; c < numTrackChannels; ++c)
            step.buffer.addFrom (c, 0, connection.dryCopy, c, 0, numSamples, connection.dry);
}

} // namespace kalvo::engine
