#pragma once

#include "engine/Plugin.h"

namespace kalvo::engine
{

class AudioTrack;

/** The plug-ins of a track in processing order; their states are the track
    state's "PLUGIN" children in the same order. Message thread. */
class PluginList
{
public:
    explicit PluginList (AudioTrack&);
    ~PluginList();

    int size() const noexcept { return plugins.size(); }
    Plugin* operator[] (int index) const noexcept { return plugins[index].get(); }
    Plugin* const* begin() const noexcept { return plugins.begin(); }
    Plugin* const* end() const noexcept { return plugins.end(); }
    const Plugin::Array& getPlugins() const noexcept { return plugins; }
    int indexOf (const Plugin* p) const noexcept { return plugins.indexOf (p); }
    bool contains (const Plugin* p) const noexcept { return plugins.contains (p); }
    /** Where a plug-in plays on this track: its own index, or the index of the first
        rack instance whose rack holds it; -1 when it plays elsewhere. */
    int indexOfPluginOrItsRack (const Plugin* p) const noexcept;

    /** Inserts at an index (clamped; negative means the end). A plug-in on another track moves here. */
    void insertPlugin (const Plugin::Ptr&, int index);
    void removePlugin (Plugin*);

    Plugin::Ptr findFirstPluginOfType (const juce::String& type) const;

    template <typename PluginType>
    PluginType* findFirstPluginOfType() const
    {
        for (auto* p : plugins)
            if (auto* typed = kindCast<PluginType> (p))
                return typed;

        return nullptr;
    }

    template <typename PluginType>
    juce::Array<PluginType*> getPluginsOfType() const
    {
        juce::Array<PluginType*> result;

        for (auto* p : plugins)
            if (auto* typed = kindCast<PluginType> (p))
                result.add (typed);

        return result;
    }

    /** Adds the volume-and-pan and level-meter plug-ins at the end. */
    void addDefaultTrackPlugins();

    /** Builds the plug-ins from the state's children (loading); unknown types are kept in the state but not played. */
    void restoreFromState();

private:
    AudioTrack& track;
    Plugin::Array plugins;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginList)
};

} // namespace kalvo::engine
