/*
 * Runs one CLAP plug-in as a JUCE processor and acts as the host that the plug-in calls back. The
 * constructor creates the plug-in; queryPluginExtensions must then succeed before the instance is
 * used, as it initialises the plug-in, reads its ports, shapes the buses and starts the timer.
 * Several plug-in requests only set atomic flags, which timerCallback picks up and carries out on
 * the message thread. prepareToPlay and releaseResources switch processing on and off under
 * processingLock. Open editors register here, so that the destructor can take their windows down
 * before it destroys the plug-in.
 */
#include "hosting/CLAPPluginInstance.h"

#include "hosting/CLAPParameter.h"
#include "hosting/CLAPPluginEditor.h"
#include "hosting/ClapDescriptions.h"

#if JUCE_LINUX || JUCE_BSD
#include <poll.h>
#endif

namespace juce
{

namespace
{
constexpr const char* hostName = "Kalvo";
constexpr const char* hostVendor = "Quillforge";
constexpr const char* hostUrl = "https://quillforge.audio";
constexpr const char* hostVersion = "0.6.4";

// The cast holds because the constructor stores this in host_data; an instance must therefore stay
// at one address while its plug-in exists.
CLAPPluginInstance& instanceOf (const clap_host* host) { return *static_cast<CLAPPluginInstance*> (host->host_data); }

String joinCounts (const std::vector<int>& counts)
{
    if (counts.empty())
        return "none";

    StringArray texts;
    for (auto c : counts)
        texts.add (String (c));
    return texts.joinIntoString ("+");
}

// Tests and resets in one atomic step, so a request set by another thread is either taken now or
// left for the next tick, never wiped unseen. Several requests between two ticks collapse into
// one.
bool clearFlag (std::atomic<bool>& flag)
{
    auto expected = true;
    return flag.compare_exchange_strong (expected, false);
}

//==============================================================================
// Host extensions. Every callback finds the instance through host_data.
const clap_host_log_t hostLog { [] (const clap_host*, clap_log_severity, const char* msg)
                                { Logger::writeToLog (juce_clap_helpers::clapText (msg)); } };

const clap_host_params_t hostParams { [] (const clap_host* host, clap_param_rescan_flags flags)
                                      {
                                          auto& self = instanceOf (host);
                                          // Only atomics: the plug-in may call this from any thread.
                                          self.requestParameterRescan (flags);
                                      },
                                      [] (const clap_host*, clap_id, clap_param_clear_flags) {},
                                      [] (const clap_host* host) { instanceOf (host).requestParameterFlush(); } };

const clap_host_state_t hostState { [] (const clap_host* host) { instanceOf (host).markStateDirty(); } };

const clap_host_latency_t hostLatency { [] (const clap_host* host) { instanceOf (host).latencyChanged(); } };

const clap_host_note_ports_t hostNotePorts { [] (const clap_host*) -> uint32_t
                                             { return CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI; },
                                             [] (const clap_host*, uint32_t) {} };

const clap_host_gui_t hostGui { [] (const clap_host*) {},
                                [] (const clap_host* host, uint32_t width, uint32_t height)
                                { return instanceOf (host).clapGui_requestResize (width, height); },
                                [] (const clap_host*) { return true; }, [] (const clap_host*) { return true; },
                                [] (const clap_host*, bool) {} };

const clap_host_timer_support_t hostTimerSupport { [] (const clap_host* host, uint32_t periodMs, clap_id* timerId)
                                                   { return instanceOf (host).requestTimer (periodMs, timerId); },
                                                   [] (const clap_host* host, clap_id timerId)
                                                   { return instanceOf (host).cancelTimer (timerId); } };

// The middle entry changes the flags by unregistering first; for a descriptor that was not
// registered, unwatchFd returns false and nothing new is added.
const clap_host_posix_fd_support_t hostPosixFdSupport {
    [] (const clap_host* host, int fd, clap_posix_fd_flags_t flags) { return instanceOf (host).watchFd (fd, flags); },
    [] (const clap_host* host, int fd, clap_posix_fd_flags_t flags)
    { return instanceOf (host).unwatchFd (fd) && instanceOf (host).watchFd (fd, flags); },
    [] (const clap_host* host, int fd) { return instanceOf (host).unwatchFd (fd); }
};
} // namespace

//==============================================================================
struct CLAPPluginInstance::HostTimer : public Timer
{
    HostTimer (CLAPPluginInstance& o, clap_id i) : owner (o), id (i) {}

    // The on_timer call must stay the last statement: the plug-in may cancel this timer from
    // inside it, and cancelTimer then deletes this object.
    void timerCallback() override
    {
        if (owner.clapPlugin != nullptr && owner.timerSupport != nullptr && owner.timerSupport->on_timer != nullptr)
            owner.timerSupport->on_timer (owner.clapPlugin, id);
    }

    CLAPPluginInstance& owner;
    const clap_id id;
};

//==============================================================================
AudioProcessor::BusesProperties CLAPPluginInstance::makeBuses()
{
    // This runs for the base class, before the plug-in exists, so it can only declare a fixed
    // number of stereo buses. Just the first pair starts enabled; applyBusLayout sets the widths
    // once the ports are known.
    AudioProcessor::BusesProperties buses;
    buses = buses.withInput ("Input", AudioChannelSet::stereo(), true)
                .withOutput ("Output", AudioChannelSet::stereo(), true);

    for (int n = 2; n <= CLAPPluginInstance::numBusesPerDirection; ++n)
        buses = buses.withInput ("In " + String (n), AudioChannelSet::stereo(), false)
                    .withOutput ("Out " + String (n), AudioChannelSet::stereo(), false);

    return buses;
}

//==============================================================================
CLAPPluginInstance::CLAPPluginInstance (const clap_plugin_factory* factory, const String& pluginId,
                                        const File& moduleFile)
    : AudioPluginInstance (makeBuses()), hostToPlugin (maxParameters), pluginToHost (maxParameters),
      inputEvents (inputEventsPerBlock * bytesPerEvent + sysexBytesPerBlock, inputEventsPerBlock,
                   juce_clap_helpers::EventList::Growth::fixed),
      outputEvents (outputEventsPerBlock * bytesPerEvent + sysexBytesPerBlock, outputEventsPerBlock,
                    juce_clap_helpers::EventList::Growth::fixed),
      pluginFile (moduleFile), pluginIdText (pluginId)
{
    // The plug-in receives a pointer to hostRecord and may keep it, so the record is filled in
    // before create_plugin runs.
    hostRecord.clap_version = CLAP_VERSION;
    hostRecord.host_data = this;
    hostRecord.name = hostName;
    hostRecord.vendor = hostVendor;
    hostRecord.url = hostUrl;
    hostRecord.version = hostVersion;
    hostRecord.get_extension = [] (const clap_host* host, const char* id)
    { return instanceOf (host).getHostExtension (id); };
    // CLAP lets a plug-in ask for this from any thread, so only a flag is set; timerCallback does
    // the restart.
    hostRecord.request_restart = [] (const clap_host* host) { instanceOf (host).restartRequested = true; };
    hostRecord.request_process = [] (const clap_host*) {};
    hostRecord.request_callback = [] (const clap_host* host) { instanceOf (host).callbackRequested = true; };

    chunkMidi.ensureSize (4096);

    // If no plug-in comes back, the object still stands, and queryPluginExtensions reports the
    // failure.
    if (factory != nullptr && factory->create_plugin != nullptr)
        clapPlugin = factory->create_plugin (factory, &hostRecord, pluginIdText.toRawUTF8());
}

CLAPPluginInstance::~CLAPPluginInstance()
{
    // Comes first so that no tick calls into the plug-in while it is being taken apart.
    stopTimer();

    // Every editor still open takes the plug-in's window down now and never calls
    // into the plug-in again.
    for (auto* editor : editors)
        editor->releasePluginGui();

    editors.clear();
    numOpenEditors = 0;
    // Resize requests already queued hold only a weak pointer to this; after the reset they find
    // nothing and end without effect.
    lifetime.reset();

    if (activated)
        releaseResources();

    // These callbacks reach the plug-in through this object, so they must be gone before destroy
    // is called.
    releaseHostTimersAndFds();

    if (clapPlugin != nullptr && clapPlugin->destroy != nullptr)
        clapPlugin->destroy (clapPlugin);

    clapPlugin = nullptr;
    parameterMap.clear();
}

bool CLAPPluginInstance::queryPluginExtensions()
{
    // CLAP's init belongs on the main thread. The calling thread blocks until the nested call has
    // filled in result, which keeps the captured reference valid. Without a message manager the
    // work runs right here.
    if (auto* mm = MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
    {
        bool result = false;
        juce_clap_helpers::callOnMessageThreadAndWait ([&] { result = queryPluginExtensions(); });
        return result;
    }

    // CLAP forbids get_extension before init. After a failed init the plug-in still has to be
    // destroyed, which the destructor does.
    if (clapPlugin == nullptr || clapPlugin->init == nullptr || ! clapPlugin->init (clapPlugin))
        return false;

    if (clapPlugin->get_extension != nullptr)
    {
        // Asks just for pointers still missing, so one already found is kept. The auto*& parameter
        // lets one lambda serve fields of different extension types, and the cast takes its target
        // from the field.
        auto ask = [this] (auto*& field, const char* id)
        {
            if (field == nullptr)
                field =
                    static_cast<std::remove_reference_t<decltype (field)>> (clapPlugin->get_extension (clapPlugin, id));
        };

        ask (params, CLAP_EXT_PARAMS);
        ask (audioPorts, CLAP_EXT_AUDIO_PORTS);
        ask (notePorts, CLAP_EXT_NOTE_PORTS);
        ask (gui, CLAP_EXT_GUI);
        ask (timerSupport, CLAP_EXT_TIMER_SUPPORT);
        ask (posixFdSupport, CLAP_EXT_POSIX_FD_SUPPORT);
        ask (state, CLAP_EXT_STATE);
        ask (latency, CLAP_EXT_LATENCY);
    }

    // The order matters: applyBusLayout builds its layout from the port lists read here, and
    // isBusesLayoutSupported judges that layout by the same lists.
    configureAudioPorts();
    applyBusLayout();

    // Note ports decide first. A plug-in that has none can still get MIDI if its descriptor lists
    // one of these features; without a descriptor the flag keeps its earlier value.
    if (notePorts != nullptr && notePorts->count != nullptr && notePorts->count (clapPlugin, true) > 0)
        midiInputAccepted = true;
    else if (clapPlugin->desc != nullptr)
        midiInputAccepted = juce_clap_helpers::hasFeature (*clapPlugin->desc, "instrument")
                            || juce_clap_helpers::hasFeature (*clapPlugin->desc, "note-effect");

    refreshParameterList();
    startTimerHz (timerHz);
    return true;
}

void CLAPPluginInstance::logLine (const String& text) const { Logger::writeToLog (text); }

void CLAPPluginInstance::configureAudioPorts()
{
    if (audioPorts == nullptr || audioPorts->count == nullptr || audioPorts->get == nullptr)
        return;

    // Ports without channels are left out: ports of 2, 0 and 1 channels give counts {2, 1} and a
    // total of 3. A failed get ends the walk and keeps what was read so far.
    auto readPorts = [this] (bool isInput, std::vector<int>& counts, int& total)
    {
        counts.clear();
        total = 0;
        const auto n = audioPorts->count (clapPlugin, isInput);

        for (uint32_t i = 0; i < n; ++i)
        {
            clap_audio_port_info_t info {};

            if (! audioPorts->get (clapPlugin, i, isInput, &info))
                break;

            if ((int32_t) info.channel_count <= 0)
                continue;

            counts.push_back ((int) info.channel_count);
            total += (int) info.channel_count;
        }
    };

    readPorts (true, inputPortChannels, numInputChannels);
    readPorts (false, outputPortChannels, numOutputChannels);

    outputPortInPlace.clear();
    const auto outputs = audioPorts->count (clapPlugin, false);

    for (uint32_t i = 0; i < outputs; ++i)
    {
        clap_audio_port_info_t info {};

        if (! audioPorts->get (clapPlugin, i, false, &info))
            break;

        if (info.channel_count != 0)
            outputPortInPlace.push_back (info.in_place_pair != CLAP_INVALID_ID);
    }

    logLine ("CLAP audio ports: " + String ((int) inputPortChannels.size()) + " in [" + joinCounts (inputPortChannels)
             + "] = " + String (numInputChannels) + "ch, " + String ((int) outputPortChannels.size()) + " out ["
             + joinCounts (outputPortChannels) + "] = " + String (numOutputChannels) + "ch");
}

void CLAPPluginInstance::applyBusLayout()
{
    // One bus per port: {2, 1} becomes stereo and mono, then disabled buses up to
    // numBusesPerDirection. The padding is needed because JUCE rejects a layout whose bus count
    // differs from the processor's.
    auto makeSets = [] (const std::vector<int>& ports, int total)
    {
        Array<AudioChannelSet> sets;

        if (ports.empty())
            sets.add (total > 0 ? AudioChannelSet::canonicalChannelSet (total) : AudioChannelSet::disabled());
        else
            for (auto channels : ports)
                sets.add (AudioChannelSet::canonicalChannelSet (channels));

        while (sets.size() < numBusesPerDirection)
            sets.add (AudioChannelSet::disabled());

        return sets;
    };

    BusesLayout layout;
    layout.inputBuses = makeSets (inputPortChannels, numInputChannels);
    layout.outputBuses = makeSets (outputPortChannels, numOutputChannels);
    const auto accepted = setBusesLayout (layout);

    logLine ("CLAP '" + getName() + "': declared " + String ((int) inputPortChannels.size()) + " in / "
             + String ((int) outputPortChannels.size()) + " out [" + joinCounts (outputPortChannels) + "], "
             + "setBusesLayout=" + (accepted ? "ok" : "REJECTED") + ", instance now reports "
             + String (getTotalNumOutputChannels()) + " out channels across " + String (getBusCount (false))
             + " buses");
}

//==============================================================================
const String CLAPPluginInstance::getName() const
{
    if (clapPlugin != nullptr && juce_clap_helpers::isUsableDescriptor (clapPlugin->desc))
        return juce_clap_helpers::clapText (clapPlugin->desc->name);

    return {};
}

bool CLAPPluginInstance::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // With ports {2, 1} the buses must have 2, 1 and then 0 channels; a second bus of 2 is
    // refused. With no ports listed just the first bus is checked, and it may be narrower than the
    // total.
    auto check = [] (const Array<AudioChannelSet>& buses, const std::vector<int>& ports, int total)
    {
        if (ports.empty())
            return buses.isEmpty() || buses.getReference (0).size() <= total;

        for (int i = 0; i < buses.size(); ++i)
        {
            const auto expected = i < (int) ports.size() ? ports[(size_t) i] : 0;

            if (buses.getReference (i).size() != expected)
                return false;
        }

        return true;
    };

    return check (layout.inputBuses, inputPortChannels, numInputChannels)
           && check (layout.outputBuses, outputPortChannels, numOutputChannels);
}

void CLAPPluginInstance::fillInPluginDescription (PluginDescription& d) const
{
    if (clapPlugin == nullptr || ! juce_clap_helpers::isUsableDescriptor (clapPlugin->desc))
        return;

    d = juce_clap_helpers::fillDescriptionFromDescriptor (pluginFile, *clapPlugin->desc, numInputChannels,
                                                          numOutputChannels);
}

//==============================================================================
void CLAPPluginInstance::deactivateLocked()
{
    // The caller holds processingLock. CLAP wants stop_processing before deactivate; a repeated
    // call finds activated false and leaves the plug-in alone.
    if (clapPlugin != nullptr && activated)
    {
        clapPlugin->stop_processing (clapPlugin);
        clapPlugin->deactivate (clapPlugin);
    }

    activated = false;
}

void CLAPPluginInstance::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // Bad values return before anything changes, so an earlier activation stays as it was.
    if (sampleRate <= 0.0 || maximumBlockSize <= 0)
        return;

    setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    // Buffers are resized and activation is switched under this lock. SpinLock is not re-entrant,
    // hence deactivateLocked below instead of releaseResources, which would wait for itself.
    const SpinLock::ScopedLockType sl (processingLock);
    sizeProcessingBuffers (maximumBlockSize);

    if (clapPlugin == nullptr)
        return;

    deactivateLocked();

    if (! clapPlugin->activate (clapPlugin, sampleRate, 1, (uint32_t) maximumBlockSize))
        return;

    if (clapPlugin->start_processing (clapPlugin))
    {
        // Set only once both steps have succeeded; a refused start is undone below. The flag thus
        // stands for active and processing together.
        activated = true;

        if (latency != nullptr && latency->get != nullptr)
        {
            latencySamples = (int) latency->get (clapPlugin);
            setLatencySamples (latencySamples);
        }
    }
    else
    {
        clapPlugin->deactivate (clapPlugin);
    }
}

void CLAPPluginInstance::releaseResources()
{
    const SpinLock::ScopedLockType sl (processingLock);
    deactivateLocked();
}

//==============================================================================
const void* CLAPPluginInstance::getHostExtension (const char* id) const
{
    if (id == nullptr)
        return nullptr;

    // String compares the text, as the plug-in's pointer need not equal the constant's address.
    // The returned tables are static, so they outlive the instance; null tells the plug-in that an
    // extension is not offered.
    const String ext (id);

    if (ext == CLAP_EXT_LOG)
        return &hostLog;
    if (ext == CLAP_EXT_PARAMS)
        return &hostParams;
    if (ext == CLAP_EXT_STATE)
        return &hostState;
    if (ext == CLAP_EXT_LATENCY)
        return &hostLatency;
    if (ext == CLAP_EXT_NOTE_PORTS)
        return &hostNotePorts;
    if (ext == CLAP_EXT_GUI)
        return &hostGui;
#if JUCE_LINUX || JUCE_BSD
    // An embedded X11 editor runs on the host's event loop: timers and file descriptors.
    if (ext == CLAP_EXT_TIMER_SUPPORT)
        return &hostTimerSupport;
    if (ext == CLAP_EXT_POSIX_FD_SUPPORT)
        return &hostPosixFdSupport;
#endif
    return nullptr;
}

void CLAPPluginInstance::requestParameterRescan (uint32_t flags)
{
    // The flags go in before the signal, and timerCallback clears the signal before it takes the
    // flags. A request landing in between is therefore kept; at worst the next tick refreshes with
    // 0 flags. Requests add up: 1 and 4 arrive as 5.
    requestedRescanFlags.fetch_or (flags);
    rescanRequested = true;
}

void CLAPPluginInstance::markStateDirty()
{
    updateHostDisplay (AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void CLAPPluginInstance::latencyChanged()
{
    if (clapPlugin != nullptr && latency != nullptr && latency->get != nullptr)
    {
        latencySamples = (int) latency->get (clapPlugin);
        setLatencySamples (latencySamples);
    }
}

//==============================================================================
bool CLAPPluginInstance::requestTimer (uint32_t periodMs, clap_id* timerId)
{
    // hostTimers has no lock of its own, so registering and cancelling are refused off the message
    // thread, where JUCE timers also fire.
    if (timerId == nullptr || ! MessageManager::getInstance()->isThisTheMessageThread())
        return false;

    const auto id = nextTimerId++;
    auto timer = std::make_unique<HostTimer> (*this, id);
    timer->startTimer ((int) jmax (1u, periodMs));
    hostTimers[id] = std::move (timer);
    *timerId = id;
    return true;
}

bool CLAPPluginInstance::cancelTimer (clap_id timerId)
{
    if (! MessageManager::getInstance()->isThisTheMessageThread())
        return false;

    // Erasing the entry destroys the timer, which stops it; an unknown id erases nothing and
    // returns false.
    return hostTimers.erase (timerId) > 0;
}

bool CLAPPluginInstance::watchFd (int fd, clap_posix_fd_flags_t flags)
{
#if JUCE_LINUX || JUCE_BSD
    if (fd < 0 || ! MessageManager::getInstance()->isThisTheMessageThread())
        return false;

    short events = 0;
    if ((flags & CLAP_POSIX_FD_READ) != 0)
        events |= POLLIN;
    if ((flags & CLAP_POSIX_FD_WRITE) != 0)
        events |= POLLOUT;
    if ((flags & CLAP_POSIX_FD_ERROR) != 0)
        events |= POLLERR;

    // The lambda keeps a raw this, so the descriptor must be unregistered before the instance
    // goes. registeredFds records what releaseHostTimersAndFds has to undo.
    LinuxEventLoop::registerFdCallback (
        fd,
        [this, flags] (int readyFd)
        {
            if (clapPlugin != nullptr && posixFdSupport != nullptr && posixFdSupport->on_fd != nullptr)
                posixFdSupport->on_fd (clapPlugin, readyFd, flags);
        },
        events);
    registeredFds.push_back (fd);
    return true;
#else
    ignoreUnused (fd, flags);
    return false;
#endif
}

bool CLAPPluginInstance::unwatchFd (int fd)
{
#if JUCE_LINUX || JUCE_BSD
    auto it = std::find (registeredFds.begin(), registeredFds.end(), fd);

    if (it == registeredFds.end())
        return false;

    LinuxEventLoop::unregisterFdCallback (fd);
    registeredFds.erase (it);
    return true;
#else
    ignoreUnused (fd);
    return false;
#endif
}

void CLAPPluginInstance::releaseHostTimersAndFds()
{
    hostTimers.clear();

    // unwatchFd removes one entry per pass, which ends the loop. On platforms where it removes
    // nothing, watchFd adds nothing either.
    while (! registeredFds.empty())
        unwatchFd (registeredFds.back());
}

//==============================================================================
void CLAPPluginInstance::timerCallback()
{
    deliverPluginToHost();

    // While the plug-in does not process it is flushed on every tick, asked or not: values set
    // meanwhile reach it there, and so does whatever it keeps for a flush of its own.
    clearFlag (flushRequested);

    if (! activated)
        parameterFlush();

    // The flag is cleared before the call, so a request made from inside on_main_thread survives
    // to the next tick.
    if (clearFlag (callbackRequested) && clapPlugin != nullptr && clapPlugin->on_main_thread != nullptr)
        clapPlugin->on_main_thread (clapPlugin);

    // A request made before the first prepareToPlay is dropped: rate and block size are still 0,
    // and that call will activate the plug-in anyway. Both calls below take processingLock
    // themselves, so it must not be held here.
    if (clearFlag (restartRequested) && getSampleRate() > 0.0 && getBlockSize() > 0)
    {
        if (activated)
            releaseResources();

        prepareToPlay (getSampleRate(), getBlockSize());
    }

    if (clearFlag (rescanRequested))
    {
        rescanFlags = (int) requestedRescanFlags.exchange (0);
        refreshParameterList();
    }

    // The count is a running total, so only the increase is logged: 12 now, after 5 already
    // reported, gives 7.
    if (const auto drops = getNumDroppedEvents(); drops != lastReportedDrops)
    {
        logLine ("CLAP '" + getName() + "': " + String (drops - lastReportedDrops)
                 + " event(s) did not fit into a block and were dropped");
        lastReportedDrops = drops;
    }
}

int CLAPPluginInstance::getNumDroppedEvents() const noexcept
{
    return inputEvents.getNumDropped() + outputEvents.getNumDropped() + hostToPlugin.getNumDropped()
           + pluginToHost.getNumDropped();
}

//==============================================================================
CLAPPluginEditor* CLAPPluginInstance::getActiveClapEditor() const noexcept { return editors.getLast(); }

void CLAPPluginInstance::editorCreated (CLAPPluginEditor& editor)
{
    // The newest editor goes last, where getActiveClapEditor looks. An editor registers before it
    // calls gui->create, so a resize asked for during creation is not refused. numOpenEditors
    // mirrors the list size in an atomic, so that clapGui_requestResize can check it without
    // touching the list.
    editors.addIfNotAlreadyThere (&editor);
    numOpenEditors = editors.size();
}

void CLAPPluginInstance::editorDeleted (CLAPPluginEditor& editor)
{
    // The editor's destructor calls this before it takes the plug-in's window down, so a resize
    // asked for during that teardown no longer finds this editor.
    editors.removeFirstMatchingValue (&editor);
    numOpenEditors = editors.size();
}

} // namespace juce
