/*
 * Saves the list to disk right after each change, and reads it back only in the constructor, which
 * first makes sure that the folder exists.
 */
#include "ui/window/RecentProjects.h"

namespace kalvo
{

RecentProjects::RecentProjects (const juce::File& f) : folder (f)
{
    folder.createDirectory();
    list.load (folder.getChildFile (RecentFilesList::fileName), portablePaths);
}

void RecentProjects::save() { list.save (folder.getChildFile (RecentFilesList::fileName), portablePaths); }

void RecentProjects::add (const juce::File& file)
{
    list.add (file);
    save();
}

void RecentProjects::remove (const juce::File& file)
{
    list.remove (file);
    save();
}

void RecentProjects::clear()
{
    list.clear();
    save();
}

} // namespace kalvo
