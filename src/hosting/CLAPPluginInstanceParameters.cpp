/*
 * Keeps the JUCE parameter objects in step with the plug-in's list, carries values and gestures
 * between the two, and saves and restores state. refreshParameterList works in a partial or a full
 * mode chosen by rescanFlags; parameterMap holds plain pointers to objects that the parameter tree
 * owns. What the plug-in reports waits in pluginToHost until deliverPluginToHost applies it.
 * Values for the plug-in wait in hostToPlugin, which parameterFlush empties only while the plug-in
 * is inactive, because processing reads the same queue.
 */
#include "hosting/CLAPParameter.h"
#include "hosting/CLAPPluginInstance.h"

#include <set>

namespace juce
{

namespace
{
constexpr size_t flushArenaBytes = 4096, flushEvents = 128;
} // namespace

// Null for an unknown id, which callers use to tell new parameters from known ones. The pointer is
// not owned and goes stale with the next full rescan.
CLAPPluginInstance::CLAPParameter* CLAPPluginInstance::findParameter (clap_id id) const
{
    auto it = parameterMap.find (id);
    return it != parameterMap.end() ? it->second : nullptr;
}

void CLAPPluginInstance::refreshParameterList()
{
    if (clapPlugin == nullptr || params == nullptr || params->count == nullptr || params->get_info == nullptr)
        return;

    // -1 means that nothing particular was asked for, so a direct call does a full rescan.
    if (rescanFlags == -1)
        rescanFlags = CLAP_PARAM_RESCAN_ALL;

    const auto full = (rescanFlags & CLAP_PARAM_RESCAN_ALL) != 0;
    const auto n = jmin (params->count (clapPlugin), (uint32_t) maxParameters);

    auto readInfo = [this] (uint32_t index, clap_param_info_t& info)
    {
        // Zeroed on each read, so a field the plug-in leaves unset cannot keep the value of the
        // parameter before it.
        info = {};
        return params->get_info (clapPlugin, index, &info) && info.id != CLAP_INVALID_ID;
    };

    if (! full)
    {
        // A partial rescan first collects the ids alone, so a changed set is noticed before any
        // parameter object is touched.
        std::set<clap_id> ids;

        for (uint32_t i = 0; i < n; ++i)
            if (clap_param_info_t info; readInfo (i, info))
                ids.insert (info.id);

        // Equal sizes are not enough: with 1, 2, 3 known and 1, 2, 4 reported, only the search for
        // 4 shows the change.
        bool changed = ids.size() != parameterMap.size();

        for (auto id : ids)
            changed = changed || parameterMap.count (id) == 0;

        if (changed)
        {
            // Another set of parameters: a full rescan on the next tick.
            requestParameterRescan (CLAP_PARAM_RESCAN_ALL);
            rescanFlags = -1;
            return;
        }
    }

    std::set<clap_id> seen, created;
    AudioProcessorParameterGroup tree;

    for (uint32_t i = 0; i < n; ++i)
    {
        clap_param_info_t info;

        if (! readInfo (i, info))
            continue;

        // A repeated id ends the list here; what was read so far stands.
        if (! seen.insert (info.id).second)
            break;

        if (auto* existing = findParameter (info.id))
        {
            // Needed in a full rescan too: the replacement made further down is built from this
            // object's info.
            existing->updateInfo (info);
            continue;
        }

        // The set changed since the first pass of this partial rescan.
        if (! full)
        {
            requestParameterRescan (CLAP_PARAM_RESCAN_ALL);
            continue;
        }

        auto parameter = std::make_unique<CLAPParameter> (*this, info);
        // The map takes the plain pointer first, since the move into the tree empties the
        // unique_ptr.
        parameterMap[info.id] = parameter.get();
        created.insert (info.id);
        tree.addChild (std::move (parameter));
    }

    // A full rescan makes every object new: the parameters new to the plug-in come first, in its
    // order, then the others by id. The old objects go to whoever handles their replacement.
    for (auto it = parameterMap.begin(); it != parameterMap.end();)
    {
        if (seen.count (it->first) == 0)
        {
            // Only the map entry goes; the object itself still belongs to the current tree.
            it = parameterMap.erase (it);
            continue;
        }

        // The map iterates by ascending id. With 2 and 5 known and the plug-in listing 5, 9, 2,
        // the new tree holds 9, 2, 5.
        if (full && created.count (it->first) == 0)
        {
            auto replacement = std::make_unique<CLAPParameter> (*this, it->second->getInfo());
            it->second = replacement.get();
            tree.addChild (std::move (replacement));
        }

        ++it;
    }

    if (full)
        replaceParameterTree (std::move (tree));
    else if ((rescanFlags & CLAP_PARAM_RESCAN_VALUES) != 0)
        refreshCachedParameterValues();

    rescanFlags = -1;
}

// Called once parameterMap points at the new objects. With no handler set, the old tree is deleted
// on return.
void CLAPPluginInstance::replaceParameterTree (AudioProcessorParameterGroup&& tree)
{
    // JUCE deletes the tree it replaces, and a host may be reading those objects on its audio
    // thread: they are moved out first, and whoever handles the replacement keeps them until
    // nothing reads them. (The processor's own tree is not const; only its getter is.)
    auto replaced = std::make_unique<AudioProcessorParameterGroup> (
        std::move (const_cast<AudioProcessorParameterGroup&> (getParameterTree())));
    setHostedParameterTree (std::move (tree));

    if (onParametersReplaced)
        onParametersReplaced (std::move (replaced));
}

void CLAPPluginInstance::refreshCachedParameterValues()
{
    for (auto& [id, parameter] : parameterMap)
    {
        // Compared before and after, so listeners hear only of values that really moved.
        const auto before = parameter->getValue();
        parameter->refreshCachedValue();
        const auto after = parameter->getValue();

        if (! approximatelyEqual (before, after))
            parameter->sendValueChangedMessageToListeners (after);
    }
}

void CLAPPluginInstance::deliverPluginToHost()
{
    pluginToHost.consume (
        [this] (clap_id id, const PluginToHostParamQueueValue& v, void*)
        {
            auto* parameter = findParameter (id);

            if (parameter == nullptr)
                return;

            if (v.hasValue)
            {
                // The cache is set before the message goes out, so a listener that reads the
                // parameter back sees the new value. Listeners get the normalised form, as JUCE
                // expects.
                parameter->setCachedPlainValue (v.value);
                parameter->sendValueChangedMessageToListeners (parameter->toNormalised (v.value));
            }

            if (v.hasGesture)
            {
                if (v.gestureBegins)
                    parameter->beginChangeGesture();
                else
                    parameter->endChangeGesture();
            }
        });
}

void CLAPPluginInstance::parameterFlush()
{
    if (clapPlugin == nullptr || params == nullptr || params->flush == nullptr)
        return;

    using juce_clap_helpers::EventList;
    // Set up before the lock is taken, to keep the time short in which processBlock would skip its
    // block.
    EventList in (flushArenaBytes, flushEvents, EventList::Growth::growing);
    EventList out (flushArenaBytes, flushEvents, EventList::Growth::growing);

    {
        // One reader of the queue at a time: processing is held off meanwhile.
        const SpinLock::ScopedLockType sl (processingLock);

        // Checked under the lock, where activation cannot change. An active plug-in gets the
        // queued values with its next block instead.
        if (activated)
            return;

        hostToPlugin.consume (
            [&in] (clap_id id, const HostToPluginParamQueueValue& v, void* cookie)
            {
                clap_event_param_value_t event {};
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                event.param_id = id;
                // The cookie comes as a separate argument, because a value unpacked from the queue
                // has a null one. The -1 fields below address the parameter as a whole, not one
                // note, channel or key.
                event.cookie = cookie;
                event.note_id = -1;
                event.channel = -1;
                event.key = -1;
                event.value = v.value;
                in.push (event.header);
            });

        // Called even with no queued value, since the plug-in may have asked for the flush for its
        // own sake.
        params->flush (clapPlugin, in.inputView(), out.outputView());
    }

    // The plug-in's own output of a flush is not passed on.
}

//==============================================================================
void CLAPPluginInstance::getStateInformation (MemoryBlock& block)
{
    if (clapPlugin == nullptr || state == nullptr || state->save == nullptr)
        return;

    // The writer below appends, so older contents would end up in front of the state.
    block.reset();
    clap_ostream_t stream { &block,
                            [] (const clap_ostream* s, const void* buffer, uint64_t size) -> int64_t
                            {
                                static_cast<MemoryBlock*> (s->ctx)->append (buffer, (size_t) size);
                                return (int64_t) size;
                            } };
    state->save (clapPlugin, &stream);
}

void CLAPPluginInstance::setStateInformation (const void* data, int sizeInBytes)
{
    if (clapPlugin == nullptr || state == nullptr || state->load == nullptr || data == nullptr || sizeInBytes < 0)
        return;

    struct Reader
    {
        MemoryBlock bytes;
        size_t position = 0;
    } reader { MemoryBlock (data, (size_t) sizeInBytes) };

    clap_istream_t stream { &reader,
                            [] (const clap_istream* s, void* buffer, uint64_t size) -> int64_t
                            {
                                auto& r = *static_cast<Reader*> (s->ctx);
                                // Hands out what is left, up to the size asked for: 100 bytes read
                                // 64 at a time give 64, 36, then 0, which tells the plug-in that
                                // the stream has ended.
                                const auto n = (size_t) jmin ((uint64_t) (r.bytes.getSize() - r.position), size);

                                if (n == 0)
                                    return 0;

                                std::memcpy (buffer, static_cast<const char*> (r.bytes.getData()) + r.position, n);
                                r.position += n;
                                return (int64_t) n;
                            } };
    state->load (clapPlugin, &stream);
    // Loading changes values inside the plug-in without queued events, so the cached ones are read
    // again.
    refreshCachedParameterValues();
}

} // namespace juce
