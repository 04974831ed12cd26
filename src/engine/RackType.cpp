/*
 * Keeps a rack's live plug-ins in step with the child elements of its state. Adding and removing
 * change three things together: the state's children, the plug-in array and each plug-in's
 * ownerRack pointer. The playback graph is then invalidated so that the change is heard.
 */
#include "engine/RackType.h"

#include "engine/AudioTrack.h"
#include "engine/Edit.h"
#include "base/Logger.h"

namespace kalvo::engine
{

const juce::Identifier RackType::racksTag ("RACKS");
const juce::Identifier RackType::rackTag ("RACK");
const juce::Identifier RackType::nameProperty ("name");
const juce::Identifier RackType::numInputsProperty ("numInputs");
const juce::Identifier RackType::numOutputsProperty ("numOutputs");

// A rack without a valid id gets a new one, written back to the shared state so that the next read
// finds the same id.
static EditItemID ensureRackID (Edit& edit, juce::ValueTree& state)
{
    auto id = EditItemID::fromVar (state[Plugin::idProperty]);

    if (! id.isValid())
    {
        id = edit.createNewItemID();
        state.setProperty (Plugin::idProperty, id.toString(), nullptr);
    }

    return id;
}

// The id is made from the edit and state members, so both must stay declared before rackID.
RackType::RackType (Edit& e, const juce::ValueTree& v) : edit (e), state (v), rackID (ensureRackID (e, state))
{
    for (auto child : state)
    {
        if (! child.hasType (Plugin::pluginTag))
            continue;

        if (auto plugin = edit.getPluginCache().createPluginFromState (child))
        {
            plugins.add (plugin);
            plugin->ownerRack = this;
        }
        else
        {
            // The child stays in the state, so an index into plugins need not match the child's
            // index there.
            KALVO_LOG_WARN ("Rack '%s': plug-in of type '%s' could not be created and stays silent",
                            getName().toRawUTF8(), child[Plugin::typeProperty].toString().toRawUTF8());
        }
    }
}

// Plug-ins are reference counted and may outlive the rack, so their raw back pointers are cleared.
RackType::~RackType()
{
    for (auto* p : plugins)
        p->ownerRack = nullptr;
}

void RackType::setName (const juce::String& name) { state.setProperty (nameProperty, name, nullptr); }

// At least the MIDI pin remains: (0, 3) is stored as 1 and 3, which means no audio inputs and two
// audio outputs.
void RackType::setNumPins (int numInputs, int numOutputs)
{
    state.setProperty (numInputsProperty, juce::jmax (1, numInputs), nullptr);
    state.setProperty (numOutputsProperty, juce::jmax (1, numOutputs), nullptr);
    edit.invalidatePlaybackGraph();
}

void RackType::addPlugin (const Plugin::Ptr& plugin)
{
    if (plugin == nullptr || &plugin->edit != &edit || plugins.contains (plugin.get()))
        return;

    // Kept alive while it moves: its track or rack may hold the last reference.
    Plugin::Ptr keepAlive (plugin);
    plugin->deleteFromParent();

    // A tree node has one parent at a time, so a state still attached elsewhere comes off first.
    if (plugin->state.getParent().isValid())
        plugin->state.getParent().removeChild (plugin->state, nullptr);

    state.appendChild (plugin->state, nullptr);
    plugins.add (plugin);
    plugin->ownerRack = this;
    edit.invalidatePlaybackGraph();
}

void RackType::removePlugin (Plugin* plugin)
{
    auto index = plugins.indexOf (plugin);

    if (index < 0)
        return;

    // The array may hold the last reference, and the plug-in is still used after its removal from
    // it.
    Plugin::Ptr keepAlive (plugin);
    plugin->windowState.deleteWindow();
    state.removeChild (plugin->state, nullptr);
    plugins.remove (index);
    plugin->ownerRack = nullptr;
    edit.invalidatePlaybackGraph();
}

double RackType::getLatencySeconds() const
{
    double total = 0.0;

    for (auto* p : plugins)
        if (p->isEnabled())
            total += p->getLatencySeconds();

    return total;
}

} // namespace kalvo::engine
