/*
 * Hosts a plug-in instance: loads it from a saved description, runs audio and MIDI through it and
 * keeps its settings in the state. The constructor looks the description up, creates the instance,
 * restores its settings and binds its parameters, in that order; when loading fails the instance
 * stays null, and processing then leaves the buffer as it is. Bindings are built into a fresh list
 * and published for applyToBuffer(), and replaced parameter objects are kept until the list that
 * points at them has gone. initialise() must precede processing, since it sizes the buffer and
 * reads the channel counts.
 */
#include "engine/plugins/ExternalPlugin.h"

#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/plugins/ExternalPluginEditor.h"
#include "engine/plugins/HostedParameterReplacement.h"
#include "base/EmbeddedData.h"
#include "base/Logger.h"

namespace kalvo::engine
{

const juce::Identifier ExternalPlugin::descriptionTag ("PLUGINDESCRIPTION");
const juce::Identifier ExternalPlugin::stateProperty ("state");
static constexpr int midiBufferBytes = 8192;
// How often replaced parameter lists are looked at again while the audio thread still reads one.
static constexpr int replacedListRetryMs = 50;

void ExternalPlugin::writeDescription (juce::ValueTree& state, const juce::PluginDescription& desc)
{
    state.removeChild (state.getChildWithName (descriptionTag), nullptr);

    if (auto xml = desc.createXml())
    {
        juce::ValueTree descState (descriptionTag);
        descState.appendChild (juce::ValueTree::fromXml (*xml), nullptr);
        state.appendChild (descState, nullptr);
    }

    state.setProperty ("name", desc.name, nullptr);
    state.setProperty ("identifier", desc.createIdentifierString(), nullptr);
}

ExternalPlugin::ExternalPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    auto descState = state.getChildWithName (descriptionTag);

    if (descState.getNumChildren() > 0)
        if (auto xml = descState.getChild (0).createXml())
            description.loadFromXml (*xml);

    // Keeps a name to show, and to look up by, when no description was stored or it could not be
    // read.
    if (description.name.isEmpty())
        description.name = state["name"].toString();

    createInstance();
}

ExternalPlugin::~ExternalPlugin()
{
    // The editor's destructor calls both this plug-in and the instance, so the window goes while
    // the two still exist.
    windowState.deleteWindow();

    // Done here because, after this destructor, a virtual call to deinitialise() no longer reaches
    // this class and the instance is gone.
    if (isInitialised())
        baseClassDeinitialise();

    releaseRetries.cancelAll();

    if (auto* replacing = dynamic_cast<HostedParameterReplacement*> (instance.get()))
        replacing->onParametersReplaced = nullptr;

    // No block runs any more: what the lists point at may go in any order.
    replacedParameters.clear();
    instance.reset();
}

void ExternalPlugin::createInstance()
{
    if (description.fileOrIdentifier.isEmpty())
    {
        // Only a name or identifier was kept: look it up among the known plug-ins.
        if (auto found = engine.getPluginManager().findDescription (
                state["identifier"].toString().isNotEmpty() ? state["identifier"].toString() : description.name))
            description = *found;
    }

    if (description.fileOrIdentifier.isEmpty())
    {
        loadError = "Plug-in not found: " + description.name;
        KALVO_LOG_ERROR ("%s", loadError.toRawUTF8());
        return;
    }

    // Only what the scan listed is loaded: a saved description names a file, and
    // loading it unchecked would run whatever code a project file points at.
    auto known = engine.getPluginManager().findKnownPlugin (description);

    if (known == nullptr)
    {
        loadError = PluginManager::notScannedMessage (description);
        KALVO_LOG_WARN ("Plug-in left unloaded: %s", loadError.toRawUTF8());
        return;
    }

    description = *known;
    // The rate and block size are only starting values; initialise() prepares the instance with
    // the real ones. preparedRate starts at the same 44100, so a first run at 44100 counts as no
    // change of rate and one at 48000 does.
    instance = engine.getPluginManager().createPluginInstance (description, 44100.0, 512, loadError);

    if (instance == nullptr)
    {
        KALVO_LOG_ERROR ("Could not load plug-in '%s': %s", description.name.toRawUTF8(), loadError.toRawUTF8());
        return;
    }

    // Stereo main buses, and a stereo sidechain when the plug-in offers a second input bus.
    auto layout = instance->getBusesLayout();

    if (layout.inputBuses.size() > 0)
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    if (layout.outputBuses.size() > 0)
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();

    // A refusal is not an error: the instance keeps its own layout, which is why initialise() asks
    // it for its channel counts instead of assuming stereo.
    if (! instance->setBusesLayout (layout))
        KALVO_LOG_INFO ("Plug-in '%s' keeps its own channel layout", description.name.toRawUTF8());

    // Settings go in before the first bind, so if loading them changes the parameter set, the
    // wrappers are bound to the outcome.
    restoreInstanceState();
    bindInstanceParameters();

    if (auto* replacing = dynamic_cast<HostedParameterReplacement*> (instance.get()))
        replacing->onParametersReplaced = [this] (auto replaced) { instanceParametersReplaced (std::move (replaced)); };
}

void ExternalPlugin::bindInstanceParameters()
{
    std::vector<ExternalPluginParameter::Ptr> previous;

    if (const auto latest = parameterLists.getLatest())
        for (const auto& binding : latest->bindings)
            previous.push_back (binding.parameter);

    auto list = std::make_shared<InstanceParameterList>();
    list->generation = ++parameterListsBuilt;
    juce::StringArray ids;
    bool setChanged = false;
    const auto& hostedParameters = instance->getParameters();

    for (int i = 0; i < hostedParameters.size(); ++i)
    {
        auto id = ExternalPluginParameter::makeParameterID (*hostedParameters[i], i);

        // Wrappers are matched by id, so a repeated one is swapped for a name made from the
        // position: if the parameter at index 5 repeats an id already taken, it becomes "param5".
        if (ids.contains (id))
            id = "param" + juce::String (i);

        ids.add (id);
        auto same = std::find_if (previous.begin(), previous.end(), [&id] (auto& p) { return p->paramID == id; });
        ExternalPluginParameter::Ptr parameter = same != previous.end() ? *same : nullptr;

        if (parameter == nullptr)
        {
            // A curve stored for this id comes back with it.
            parameter = new ExternalPluginParameter (*this, *hostedParameters[i], id);
            addAutomatableParameter (parameter.get());
            setChanged = true;
        }

        list->bindings.push_back ({ parameter, hostedParameters[i] });
    }

    for (auto& parameter : previous)
    {
        if (! ids.contains (parameter->paramID))
        {
            // Whoever still holds it keeps a parameter that drives nothing; its curve stays in the state.
            removeAutomatableParameter (parameter.get());
            setChanged = true;
        }
    }

    // Published only when complete, so that the audio thread goes from one whole list to the next.
    parameterLists.publish (std::move (list));

    // New objects under unchanged ids need only the new list; the graph is invalidated when
    // parameters came or went, but not for the first bind.
    if (setChanged && ! previous.empty())
        edit.invalidatePlaybackGraph();
}

void ExternalPlugin::instanceParametersReplaced (std::unique_ptr<juce::AudioProcessorParameterGroup> replaced)
{
    // Taken before the new list is published, so it watches the list that points at the old
    // objects; taken later it would watch the new one. Being weak, it does not keep that list
    // alive itself.
    std::weak_ptr<const InstanceParameterList> readBy = parameterLists.getLatest();
    bindInstanceParameters();
    // What shows the old objects lets go of them before they can be freed.
    parametersListeners.call ([] (InstanceParametersListener& l) { l.instanceParametersReplaced(); });
    replacedParameters.push_back ({ std::move (readBy), std::move (replaced) });
    releaseReplacedParameters();
}

void ExternalPlugin::releaseReplacedParameters()
{
    // Retired lists go first, since dropping one is what makes its weak pointer expire, and only
    // then does the next step free the objects it pointed at. A retry is queued only if none is
    // pending.
    parameterLists.releaseRetired();
    std::erase_if (replacedParameters, [] (const auto& r) { return r.readBy.expired(); });

    if (! replacedParameters.empty() && releaseRetries.getNumPending() == 0)
        releaseRetries.callAfter (replacedListRetryMs, [this] { releaseReplacedParameters(); });
}

void ExternalPlugin::restoreInstanceState()
{
    auto chunk = state[stateProperty].toString();

    if (instance == nullptr || chunk.isEmpty())
        return;

    juce::MemoryBlock block;
    juce::String reason;

    if (! EmbeddedData::decode (chunk, block, reason))
        KALVO_LOG_WARN ("%s: its saved state is not restored: %s", description.name.toRawUTF8(), reason.toRawUTF8());
    else if (block.getSize() > 0)
        instance->setStateInformation (block.getData(), (int) block.getSize());
}

juce::String ExternalPlugin::getName() const { return description.name; }

juce::String ExternalPlugin::getSelectableDescription()
{
    return description.name + " (" + description.pluginFormatName + ")";
}

void ExternalPlugin::initialise (const PluginInitialisationInfo& info)
{
    if (instance == nullptr)
        return;

    // Some formats make a new instance for a new rate: carry the settings across.
    juce::MemoryBlock settings;
    const bool rateChanged = ! juce::approximatelyEqual (info.sampleRate, preparedRate);

    if (rateChanged)
        instance->getStateInformation (settings);

    // Some formats (LV2) pass parameter values to the plug-in only with the next block it
    // processes, and rebuild it from its own state when prepared: values set since the last
    // block (a preset, a restore) would fall back. They are put back afterwards.
    const auto& parameters = instance->getParameters();
    std::vector<float> values;
    values.reserve ((size_t) parameters.size());

    for (auto* parameter : parameters)
        values.push_back (parameter->getValue());

    instance->setRateAndBufferSizeDetails (info.sampleRate, info.blockSizeSamples);
    instance->prepareToPlay (info.sampleRate, info.blockSizeSamples);
    preparedRate = info.sampleRate;

    if (rateChanged && settings.getSize() > 0)
        instance->setStateInformation (settings.getData(), (int) settings.getSize());

    // Runs after the state restore so that these values win. The array is the instance's own,
    // which preparing may have shortened: with 10 values kept and 8 parameters left, the first 8
    // are compared. Setting only those that differ spares the plug-in needless changes.
    for (int i = 0; i < juce::jmin (parameters.size(), (int) values.size()); ++i)
        if (parameters[i]->getValue() != values[(size_t) i])
            parameters[i]->setValue (values[(size_t) i]);

    mainInputChannels = instance->getBusCount (true) > 0 ? instance->getChannelCountOfBus (true, 0) : 0;
    sidechainChannels = instance->getBusCount (true) > 1 && instance->getBus (true, 1)->isEnabled()
                            ? instance->getChannelCountOfBus (true, 1)
                            : 0;
    outputChannels = instance->getTotalNumOutputChannels();

    // One buffer carries both input and output, so it needs the larger count: stereo main and
    // sidechain inputs with a stereo output give max(2, 4, 2) = 4 channels.
    auto channels = juce::jmax (2, instance->getTotalNumInputChannels(), outputChannels);
    processBuffer.setSize (channels, info.blockSizeSamples);
    midiBuffer.ensureSize (midiBufferBytes);
}

void ExternalPlugin::deinitialise()
{
    if (instance != nullptr)
        instance->releaseResources();
}

void ExternalPlugin::reset() noexcept
{
    if (instance != nullptr)
        instance->reset();
}

double ExternalPlugin::getLatencySeconds()
{
    return instance != nullptr && sampleRate > 0.0 ? instance->getLatencySamples() / sampleRate : 0.0;
}

bool ExternalPlugin::takesAudioInput() { return instance != nullptr && instance->getTotalNumInputChannels() > 0; }
bool ExternalPlugin::takesMidiInput() { return instance != nullptr && instance->acceptsMidi(); }
bool ExternalPlugin::producesMidiOutput() { return instance != nullptr && instance->producesMidi(); }

bool ExternalPlugin::canSidechain()
{
    return instance != nullptr && instance->getBusCount (true) > 1 && instance->getBus (true, 1)->isEnabled();
}

int ExternalPlugin::getNumOutputChannelsGivenInputs (int)
{
    return instance != nullptr ? instance->getTotalNumOutputChannels() : 0;
}

void ExternalPlugin::applyToBuffer (const PluginRenderContext& rc) noexcept
{
    if (instance == nullptr || rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    // Between acquire() and release() the list and the hosted objects it points at stay alive.
    // Syncing comes before processBlock(), so that parameter values are up to date for this block.
    if (const auto* list = parameterLists.acquire())
    {
        for (const auto& binding : list->bindings)
            binding.parameter->syncWithInstance (*binding.hosted, list->generation);

        parameterLists.release();
    }

    auto numSamples = juce::jmin (rc.bufferNumSamples, processBuffer.getNumSamples());
    auto& dest = *rc.destBuffer;
    // A view of processBuffer's memory cut to this block's length, so the plug-in sees the number
    // of samples to process and not a larger prepared size. Clearing it leaves silence in channels
    // nothing is copied to, such as an unconnected sidechain.
    juce::AudioBuffer<float> io (processBuffer.getArrayOfWritePointers(), processBuffer.getNumChannels(), numSamples);
    io.clear();

    for (int c = 0; c < juce::jmin (mainInputChannels, dest.getNumChannels()); ++c)
        io.copyFrom (c, 0, dest, c, rc.bufferStartSample, numSamples);

    // The sidechain bus follows the main bus in the buffer: with a stereo main input it fills
    // channels 2 and 3.
    if (sidechainChannels > 0 && rc.sidechainBuffer != nullptr)
        for (int c = 0; c < juce::jmin (sidechainChannels, rc.sidechainBuffer->getNumChannels()); ++c)
            io.copyFrom (mainInputChannels + c, 0, *rc.sidechainBuffer, c, rc.bufferStartSample, numSamples);

    midiBuffer.clear();

    if (rc.bufferForMidiMessages != nullptr)
        rc.bufferForMidiMessages->copyToMidiBuffer (midiBuffer, sampleRate, numSamples);

    instance->processBlock (io, midiBuffer);

    for (int c = 0; c < dest.getNumChannels(); ++c)
    {
        // A single output channel is copied to every destination channel; with two or more, or
        // none, the destination channels beyond them are cleared so that the dry input does not
        // stay in them.
        if (c < outputChannels)
            dest.copyFrom (c, rc.bufferStartSample, io, c, 0, numSamples);
        else if (outputChannels == 1)
            dest.copyFrom (c, rc.bufferStartSample, io, 0, 0, numSamples);
        else
            dest.clear (c, rc.bufferStartSample, numSamples);
    }

    // Incoming MIDI is replaced only by a plug-in that produces MIDI; otherwise it passes on
    // unchanged.
    if (rc.bufferForMidiMessages != nullptr && instance->producesMidi())
    {
        rc.bufferForMidiMessages->clear();
        rc.bufferForMidiMessages->addFromMidiBuffer (midiBuffer, sampleRate);
    }
}

std::unique_ptr<Plugin::EditorComponent> ExternalPlugin::createEditor()
{
    if (instance == nullptr)
        return {};

    return std::make_unique<ExternalPluginEditor> (*this, *instance);
}

void ExternalPlugin::flushPluginStateToValueTree()
{
    if (instance == nullptr)
        return;

    juce::MemoryBlock block;
    instance->getStateInformation (block);

    if (block.getSize() > 0)
        state.setProperty (stateProperty, block.toBase64Encoding(), nullptr);
}

void ExternalPlugin::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    if (v.hasProperty (stateProperty))
    {
        // The chunk is stored before use because restoreInstanceState() reads it from the state.
        state.setProperty (stateProperty, v[stateProperty], nullptr);
        restoreInstanceState();
    }
}

} // namespace kalvo::engine
