/*
 * Ties a plug-in's identity and settings to its state tree, and its running state to the graphs
 * that play it. Settings go to the tree, with the enabled state mirrored in an atomic for the
 * audio thread. Graphs count themselves as users and prepare the plug-in through
 * baseClassInitialise, which decides whether the subclass needs a full restart; the last user to
 * leave shuts it down.
 */
#include "engine/Plugin.h"

#include "engine/AudioTrack.h"
#include "engine/Edit.h"
#include "engine/Engine.h"
#include "engine/RackType.h"

namespace kalvo::engine
{

const juce::Identifier Plugin::pluginTag ("PLUGIN");
const juce::Identifier Plugin::midiOutputCapacityProperty ("midiOutputCapacity");
const juce::Identifier Plugin::typeProperty ("type");
const juce::Identifier Plugin::idProperty ("id");
const juce::Identifier Plugin::enabledProperty ("enabled");
const juce::Identifier Plugin::sidechainSourceProperty ("sidechainSourceID");

// A ValueTree is a shared handle, so a new ID also lands in the tree the caller passed in. The
// constructor relies on state being declared, and so initialised, before itemID.
static EditItemID ensurePluginID (Edit& edit, juce::ValueTree& state)
{
    auto id = EditItemID::fromVar (state[Plugin::idProperty]);

    if (! id.isValid())
    {
        id = edit.createNewItemID();
        state.setProperty (Plugin::idProperty, id.toString(), nullptr);
    }

    return id;
}

Plugin::WindowState::WindowState (Plugin& p) : PluginWindowState (p.engine), plugin (p) {}

Plugin::Plugin (const PluginCreationInfo& info)
    : edit (info.edit), engine (info.edit.engine), state (info.state), itemID (ensurePluginID (info.edit, state)),
      windowState (*this)
{
    enabled.referTo (state, enabledProperty, nullptr, true);
    enabledFlag.store (enabled.get());
}

Plugin::~Plugin()
{
    jassert (graphUsers == 0);
    windowState.deleteWindow();
}

void Plugin::setEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
    enabledFlag.store (shouldBeEnabled);
}

EditItemID Plugin::getSidechainSourceID() const { return EditItemID::fromVar (state[sidechainSourceProperty]); }

void Plugin::setSidechainSourceID (EditItemID id)
{
    if (getSidechainSourceID() == id)
        return;

    // No source is stored as a missing property, which reads back as an invalid ID.
    if (id.isValid())
        state.setProperty (sidechainSourceProperty, id.toString(), nullptr);
    else
        state.removeProperty (sidechainSourceProperty, nullptr);

    edit.invalidatePlaybackGraph();
}

void Plugin::deleteFromParent()
{
    // Removal may drop the last reference to this plug-in, so no member may be used after it.
    if (ownerTrack != nullptr)
        ownerTrack->pluginList.removePlugin (this);
    else if (ownerRack != nullptr)
        ownerRack->removePlugin (this);
}

void Plugin::changed()
{
    changedFlag = true;
    edit.pluginChanged (*this);
}

AutomatableParameter::Ptr Plugin::getAutomatableParameterByID (const juce::String& paramID) const
{
    for (auto* p : parameters)
        if (p->paramID == paramID)
            return p;

    return {};
}

AutomatableParameter* Plugin::addParam (const juce::String& paramID, const juce::String& name,
                                        juce::NormalisableRange<float> range, float defaultValue,
                                        const juce::String& label)
{
    auto* p = new AutomatableParameter (this, paramID, name, range, defaultValue, label);
    parameters.add (p);
    return p;
}

void Plugin::addAutomatableParameter (AutomatableParameter::Ptr p)
{
    if (p != nullptr)
        parameters.add (p);
}

void Plugin::removeAutomatableParameter (AutomatableParameter* p) { parameters.removeObject (p); }

void Plugin::baseClassInitialise (const PluginInitialisationInfo& info)
{
    // A smaller block fits what is already prepared: after 48000 Hz and 512 samples, a request for
    // 256 takes this path and blockSize stays 512, while 1024 or another rate goes through
    // deinitialise and initialise.
    if (initialised && juce::approximatelyEqual (info.sampleRate, sampleRate) && info.blockSizeSamples <= blockSize)
    {
        initialiseWithoutStopping (info);
        return;
    }

    if (initialised)
        deinitialise();

    // Stored first, so that the subclass can already read both in initialise.
    sampleRate = info.sampleRate;
    blockSize = info.blockSizeSamples;
    initialise (info);
    initialised = true;
}

void Plugin::baseClassDeinitialise()
{
    if (initialised)
    {
        deinitialise();
        initialised = false;
    }
}

void Plugin::removeGraphUser()
{
    // When a new graph registers before the old one leaves, the count goes 1, 2, 1 and the plug-in
    // stays initialised.
    if (--graphUsers == 0)
        baseClassDeinitialise();
}

} // namespace kalvo::engine
