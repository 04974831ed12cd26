#pragma once

#include "engine/Plugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace kalvo::engine
{

class Engine;

/** The plug-in formats the engine hosts, the list of known external plug-ins,
    and the registry of built-in plug-in types by type id. Message thread. */
class PluginManager : private juce::ChangeListener
{
public:
    explicit PluginManager (Engine&);
    ~PluginManager();

    /** A built-in type: its id (the plug-in's type string, stored in edits) and its factory. */
    struct BuiltInTypeBase
    {
        explicit BuiltInTypeBase (const juce::String& typeID) : type (typeID) {}
        virtual ~BuiltInTypeBase() = default;

        const juce::String type;
        virtual Plugin::Ptr create (const PluginCreationInfo&) = 0;
    };

    template <typename PluginType>
    struct BuiltInType : public BuiltInTypeBase
    {
        BuiltInType() : BuiltInTypeBase (PluginType::xmlTypeName) {}
        explicit BuiltInType (const juce::String& typeID) : BuiltInTypeBase (typeID) {}
        Plugin::Ptr create (const PluginCreationInfo& info) override { return new PluginType (info); }
    };

    /** Registers a type; a later registration with the same id replaces the earlier one. */
    void addBuiltInType (std::unique_ptr<BuiltInTypeBase>);

    template <typename PluginType>
    void createBuiltInType()
    {
        addBuiltInType (std::make_unique<BuiltInType<PluginType>>());
    }

    bool isBuiltInType (const juce::String& type) const;
    /** Registered ids, in registration order. */
    juce::StringArray getBuiltInTypeIDs() const;

    /** Builds a plug-in from its state (its "type" chooses the factory); null for unknown types. */
    Plugin::Ptr createPlugin (const PluginCreationInfo&);

    /** Makes a hosted plug-in instance of a known plug-in (findKnownPlugin); the error
        text says why when null. */
    std::unique_ptr<juce::AudioPluginInstance> createPluginInstance (const juce::PluginDescription&, double sampleRate,
                                                                     int blockSize, juce::String& error);

    /** Finds a description by identifier string, file or name. */
    std::unique_ptr<juce::PluginDescription> findDescription (const juce::String& identifierOrName) const;

    /** Scans one file or folder of a format into the known list; returns the number found. */
    int scanAndAddFile (const juce::String& formatName, const juce::String& fileOrIdentifier);

    /** Written to the settings after every change of the known list. */
    void saveKnownPluginList();

    /** The known plug-in that a saved description names: same format, file and
        identity (unique id). Hosted plug-ins are only ever loaded from this list,
        so that a project never runs code from a path only the project file named. */
    std::unique_ptr<juce::PluginDescription> findKnownPlugin (const juce::PluginDescription&) const;

    /** Why a plug-in the known list does not hold is not loaded. */
    static juce::String notScannedMessage (const juce::PluginDescription&);

    /** Asks a scan under way to stop (the scanner installs what it does). Any thread. */
    std::function<void()> scanAbortCallback;

    juce::AudioPluginFormatManager pluginFormatManager;
    juce::KnownPluginList knownPluginList;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    Engine& engine;
    std::vector<std::unique_ptr<BuiltInTypeBase>> builtInTypes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginManager)
};

} // namespace kalvo::engine
