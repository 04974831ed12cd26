#pragma once

#include "core/prefs/PortablePaths.h"
#include "core/prefs/RecentFilesList.h"

namespace kalvo
{

/** The recent-files list of the File menu, newest first, kept in "recent.txt"
    in the application's data folder with portable paths. Message thread. */
class RecentProjects
{
public:
    /** folder: where "recent.txt" lives (created when missing); the list is read from it. */
    explicit RecentProjects (const juce::File& folder);

    void add (const juce::File& file);
    void remove (const juce::File& file);
    void clear();
    /** Newest first. */
    const juce::Array<juce::File>& getFiles() const noexcept { return list.getFiles(); }
    int size() const noexcept { return list.size(); }

    const PortablePaths& getPortablePaths() const noexcept { return portablePaths; }
    juce::String makePortablePath (const juce::File& file) const { return portablePaths.makePortable (file); }
    juce::File expandPortablePath (const juce::String& text) const { return portablePaths.expand (text); }

private:
    void save();

    juce::File folder;
    RecentFilesList list;
    PortablePaths portablePaths;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecentProjects)
};

} // namespace kalvo
