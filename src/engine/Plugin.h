#pragma once

#include "base/ClassTag.h"
#include "engine/AutomatableParameter.h"
#include "engine/EditItemID.h"
#include "engine/PluginCreationInfo.h"
#include "engine/PluginInitialisationInfo.h"
#include "engine/PluginRenderContext.h"
#include "engine/PluginWindowState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace kalvo::engine
{

class AudioTrack;
class Edit;
class Engine;
class RackType;

/** The base of every plug-in on a track: stock effects, instruments, hosted plug-ins.

    The model side (state, parameters, owner, window) belongs to the message
    thread. The playback graph calls baseClassInitialise on the message thread
    before the first applyToBuffer, applyToBuffer and reset on the audio thread,
    and baseClassDeinitialise on the message thread once no graph uses it.

    A subclass: names its type (getPluginType, and a static xmlTypeName for
    registration), keeps its settings in `state` through CachedValues, makes its
    parameters with addParam and attaches them to those values, and renders in
    applyToBuffer without allocating or locking.
*/
class Plugin : public juce::ReferenceCountedObject
{
    KALVO_CLASS_TAG_ROOT (Plugin)

private:
    // What the graph reads of every plug-in each block, first so that it shares a cache
    // line with the vtable pointer.
    std::atomic<bool> enabledFlag { true };
    std::atomic<juce::uint32> parameterGeneration { 0 };

public:
    using Ptr = juce::ReferenceCountedObjectPtr<Plugin>;
    using Array = juce::ReferenceCountedArray<Plugin>;

    explicit Plugin (const PluginCreationInfo&);
    ~Plugin() override;

    Edit& edit;
    Engine& engine;
    juce::ValueTree state;
    const EditItemID itemID;

    //==============================================================================
    virtual juce::String getName() const = 0;
    virtual juce::String getPluginType() = 0;
    virtual juce::String getSelectableDescription() { return getName(); }

    //==============================================================================
    /** Message thread, never while the plug-in renders. */
    virtual void initialise (const PluginInitialisationInfo&) = 0;

    /** Called instead of a full initialise when a new graph finds the plug-in
        already initialised for its rate and block size. */
    virtual void initialiseWithoutStopping (const PluginInitialisationInfo&) {}

    /** Message thread, once no playback graph uses the plug-in. */
    virtual void deinitialise() = 0;

    /** Audio thread: forget running state (tails, voices), e.g. after a seek. */
    virtual void reset() noexcept {}

    /** Audio thread: process one block in place. */
    virtual void applyToBuffer (const PluginRenderContext&) noexcept = 0;

    /** Latency the plug-in adds, in seconds; the graph compensates it. */
    virtual double getLatencySeconds() { return 0.0; }

    //==============================================================================
    virtual bool takesAudioInput() { return true; }
    virtual bool takesMidiInput() { return false; }
    virtual bool producesMidiOutput() { return false; }
    virtual bool isSynth() { return false; }
    virtual bool canSidechain() { return false; }

    /** Output channels for a given number of input channels. */
    virtual int getNumOutputChannelsGivenInputs (int numInputChannels) { return juce::jmin (numInputChannels, 2); }

    //==============================================================================
    bool isEnabled() const noexcept { return enabledFlag.load (std::memory_order_relaxed); }
    void setEnabled (bool);

    /** Track whose output feeds this plug-in's sidechain input; invalid for none. */
    EditItemID getSidechainSourceID() const;
    void setSidechainSourceID (EditItemID);

    AudioTrack* getOwnerTrack() const noexcept { return ownerTrack; }
    /** The rack the plug-in plays in, or null; a plug-in is on a track or in a rack, never both. */
    RackType* getOwnerRackType() const noexcept { return ownerRack; }

    /** Removes the plug-in from its track or rack. */
    void deleteFromParent();

    /** Marks the settings as changed; the edit stores changed plug-ins' state 500 ms later. */
    void changed();
    bool isMarkedChanged() const noexcept { return changedFlag; }

    /** Writes settings that are not kept in `state` all the time (a hosted plug-in's chunk). */
    virtual void flushPluginStateToValueTree() {}

    /** Applies settings from a state tree of the same type (presets). */
    virtual void restorePluginStateFromValueTree (const juce::ValueTree&) {}

    //==============================================================================
    /** Content of the plug-in window. */
    struct EditorComponent : public juce::Component
    {
        virtual bool allowWindowResizing() { return false; }
        virtual juce::ComponentBoundsConstrainer* getBoundsConstrainer() { return nullptr; }
    };

    virtual std::unique_ptr<EditorComponent> createEditor() { return {}; }

    struct WindowState : public PluginWindowState
    {
        explicit WindowState (Plugin& p);
        Plugin& plugin;
    };

    WindowState windowState;

    //==============================================================================
    juce::ReferenceCountedArray<AutomatableParameter> getAutomatableParameters() const { return parameters; }
    int getNumAutomatableParameters() const noexcept { return parameters.size(); }
    AutomatableParameter::Ptr getAutomatableParameter (int index) const { return parameters[index]; }
    AutomatableParameter::Ptr getAutomatableParameterByID (const juce::String& paramID) const;

    /** Moves on whenever one of the plug-in's parameters changes its value or modulation
        (any thread): an audio thread that finds it where it was may keep what it worked
        out from them. */
    juce::uint32 getParameterGeneration() const noexcept
    {
        return parameterGeneration.load (std::memory_order_acquire);
    }
    void parameterValueChanged() noexcept { parameterGeneration.fetch_add (1, std::memory_order_release); }

    //==============================================================================
    /** Graph bookkeeping (message thread): initialises once for a rate and block size. */
    void baseClassInitialise (const PluginInitialisationInfo&);
    void baseClassDeinitialise();
    bool isInitialised() const noexcept { return initialised; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    /** Counted by playback graphs: the last graph to let go deinitialises the plug-in. */
    void addGraphUser() { ++graphUsers; }
    void removeGraphUser();

    static const juce::Identifier pluginTag, typeProperty, idProperty, enabledProperty, sidechainSourceProperty;
    /** A state property: how many MIDI messages a block may need; the playback
        graph reserves that room (0..65536) on the plug-in's track. */
    static const juce::Identifier midiOutputCapacityProperty;

    /** Creates a parameter owned by this plug-in (message thread, while the plug-in is built). */
    AutomatableParameter* addParam (const juce::String& paramID, const juce::String& name,
                                    juce::NormalisableRange<float> range, float defaultValue,
                                    const juce::String& label = {});

protected:
    void addAutomatableParameter (AutomatableParameter::Ptr);
    /** Takes a parameter off the plug-in (message thread); whoever holds its Ptr keeps it alive. */
    void removeAutomatableParameter (AutomatableParameter*);

    double sampleRate = 44100.0;
    int blockSize = 512;

private:
    friend class PluginList;
    friend class Edit;
    friend class RackType;
    AudioTrack* ownerTrack = nullptr;
    RackType* ownerRack = nullptr;
    juce::CachedValue<bool> enabled;
    juce::ReferenceCountedArray<AutomatableParameter> parameters;
    bool initialised = false;
    bool changedFlag = false;
    int graphUsers = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plugin)
};

} // namespace kalvo::engine
