/*
 * Carries an engine edit into a project tree and back out. On the way in, the edit's state is
 * copied, marked, and given a stored sample's hash beside the path of a sampler sound. On the way
 * out, createEdit copies the marked child, matches its external plug-ins against the known ones,
 * repoints its sound files and then has the engine build the edit. The hash and extension written
 * by the first path are what resolveMediaPaths looks up in the second.
 */
#include "core/persistence/EditEmbedding.h"

#include "base/Logger.h"
#include "core/project/KalvoProject.h"
#include "core/persistence/ProjectTreeIds.h"
#include "core/persistence/SampleStateIO.h"
#include "engine/Engine.h"
#include "engine/plugins/ExternalPlugin.h"
#include "engine/plugins/SamplerPlugin.h"

#include <sys/stat.h>

namespace kalvo
{

namespace
{
const juce::Identifier soundSourceProperty ("source");
constexpr const char* sharedWavesFolderName = "kalvo_waves";

/** Calls the function for every sampler sound of an edit state. */
template <typename Function>
void forEachSamplerSound (juce::ValueTree editState, Function&& function)
{
    // Only direct children are walked: tracks of the edit, plug-ins of a track, sounds of a
    // plug-in. A ValueTree refers to shared data, so a property the function sets on its sound
    // changes the caller's tree although the tree is passed by value.
    for (auto track : editState)
    {
        if (! track.hasType (engine::Track::trackTag))
            continue;

        for (auto plugin : track)
            if (plugin.hasType (engine::Plugin::pluginTag)
                && plugin[engine::Plugin::typeProperty].toString() == engine::SamplerPlugin::xmlTypeName)
                for (auto sound : plugin)
                    if (sound.hasType (engine::SamplerPlugin::soundTag))
                        function (sound);
    }
}

/** Devices and pipes would block or never end when a plug-in reads them. */
bool isOtherThanARegularFile (const juce::File& file)
{
    struct stat info;
    // stat follows links, so a link to a pipe counts as a pipe, and it does not open the file,
    // which could itself block. A missing path gives false and is left for the caller to treat as
    // missing.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode);
}

juce::String lastPathComponent (const juce::String& path)
{
    // Both separators are taken as "/", so "D:\Audio\kick.wav" gives "kick.wav". A text without a
    // separator comes back whole, and one ending in a separator gives an empty name.
    return path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false);
}
}

namespace EditEmbedding
{
juce::ValueTree createEmbeddedState (engine::Edit& edit)
{
    // The marker and the sample hashes go into this copy, so the live edit's own state does not
    // gain them.
    auto state = edit.getState().createCopy();
    state.setProperty (ProjectTreeIds::editMarker, true, nullptr);

    forEachSamplerSound (state,
                         [] (juce::ValueTree sound)
                         {
                             const auto source = sound[soundSourceProperty].toString();
                             StoredSampleRef ref;

                             // The absolute-path test comes before the File is made, since
                             // juce::File expects a full path. When the import fails the sound's
                             // properties stay as they were, and loading can still try its path.
                             if (source.isNotEmpty() && juce::File::isAbsolutePath (source)
                                 && SampleStateIO::importSampleFile (juce::File (source), ref))
                             {
                                 sound.setProperty (SampleStateIO::sampleHash, ref.hash, nullptr);
                                 sound.setProperty (SampleStateIO::sampleExt, ref.extension, nullptr);
                             }
                         });

    return state;
}

juce::ValueTree findEmbeddedState (const juce::ValueTree& projectTree)
{
    // The presence of the marker decides, not its value, and the search does not go below the
    // direct children.
    for (const auto& child : projectTree)
        if (child.hasProperty (ProjectTreeIds::editMarker))
            return child;

    return {};
}

void restrictToKnownPlugins (juce::ValueTree editState, engine::PluginManager& manager)
{
    for (auto track : editState)
    {
        if (! track.hasType (engine::Track::trackTag))
            continue;

        for (auto plugin : track)
        {
            if (! plugin.hasType (engine::Plugin::pluginTag)
                || plugin[engine::Plugin::typeProperty].toString() != engine::ExternalPlugin::xmlTypeName)
                continue;

            juce::PluginDescription saved;
            const auto descState = plugin.getChildWithName (engine::ExternalPlugin::descriptionTag);

            // A plug-in without a saved description gives an invalid tree with no children, so it
            // leaves saved empty and is skipped below.
            if (descState.getNumChildren() > 0)
                if (auto xml = descState.getChild (0).createXml())
                    saved.loadFromXml (*xml);

            if (saved.fileOrIdentifier.isEmpty())
                continue;

            // Must be taken before fileOrIdentifier is cleared further down, because the text
            // depends on that field. An unmatched plug-in keeps it as its "identifier" property.
            const auto identifier = saved.createIdentifierString();
            auto known = manager.knownPluginList.getTypeForIdentifierString (identifier);

            // The identifier string also depends on the plug-in's path, so one installed elsewhere
            // misses the exact lookup and is found here by format, name and unique id. The loop
            // does not stop at a match, so the last one wins.
            if (known == nullptr)
                for (const auto& d : manager.knownPluginList.getTypes())
                    if (d.pluginFormatName == saved.pluginFormatName && d.name == saved.name
                        && d.uniqueId == saved.uniqueId)
                        known = std::make_unique<juce::PluginDescription> (d);

            if (known != nullptr)
            {
                // The whole known description replaces the saved one, so the file named from here
                // on is that of the scanned plug-in.
                engine::ExternalPlugin::writeDescription (plugin, *known);
                continue;
            }

            KALVO_LOG_WARN ("Plug-in '%s' (%s) of the project is not among the known plug-ins; it loads only once "
                            "it has been scanned",
                            saved.name.toRawUTF8(), saved.fileOrIdentifier.toRawUTF8());
            saved.fileOrIdentifier.clear();
            engine::ExternalPlugin::writeDescription (plugin, saved);
            plugin.setProperty ("identifier", identifier, nullptr);
        }
    }
}

void resolveMediaPaths (juce::ValueTree editState, const juce::File& projectTempFolder,
                        const juce::File& fallbackFolder)
{
    forEachSamplerSound (editState,
                         [&] (juce::ValueTree sound)
                         {
                             const auto source = sound[soundSourceProperty].toString();
                             const StoredSampleRef ref { sound[SampleStateIO::sampleHash].toString(),
                                                         sound[SampleStateIO::sampleExt].toString() };
                             // The sample store comes first, with the last part of the old path
                             // passed along as the name. A missing or malformed hash skips the
                             // store, and an empty file from either case leads to the search by
                             // path.
                             auto file = SampleStateIO::isValidHash (ref.hash) ? SampleStateIO::materialiseReference (
                                             ref, lastPathComponent (source), projectTempFolder)
                                                                               : juce::File();

                             if (file == juce::File())
                                 file = resolveEditFilePath (source, projectTempFolder, fallbackFolder);

                             // The search by path accepts what existsAsFile accepts, which
                             // includes pipes. Emptying the source here keeps such a path out of
                             // the edit that is built from this state.
                             if (isOtherThanARegularFile (file))
                             {
                                 KALVO_LOG_WARN ("Sampler sound '%s' is not a file; it stays silent",
                                                 file.getFullPathName().toRawUTF8());
                                 sound.setProperty (soundSourceProperty, juce::String(), nullptr);
                                 return;
                             }

                             // A relative path becomes absolute even when nothing exists there,
                             // since resolveEditFilePath then answers its first candidate. An
                             // unchanged path is not written again.
                             if (file != juce::File() && file.getFullPathName() != source)
                                 sound.setProperty (soundSourceProperty, file.getFullPathName(), nullptr);
                         });
}

std::unique_ptr<engine::Edit> createEdit (engine::Engine& engine, const juce::ValueTree& projectTree,
                                          const juce::File& projectTempFolder)
{
    const auto marked = findEmbeddedState (projectTree);

    if (! marked.isValid())
        return {};

    // The steps below remove the marker and rewrite descriptions and paths. The copy keeps them
    // out of the project tree, which ProjectFile still restores the project from afterwards.
    auto state = marked.createCopy();
    state.removeProperty (ProjectTreeIds::editMarker, nullptr);
    // Both passes must come before createFromState, which builds the edit from the descriptions
    // and paths it finds in the state.
    restrictToKnownPlugins (state, engine.getPluginManager());
    resolveMediaPaths (state, projectTempFolder, engine.getTemporaryFileManager().getTempDirectory());

    juce::String error;
    auto edit = engine::Edit::createFromState (engine, state, error);

    if (edit == nullptr)
        KALVO_LOG_WARN ("The project's embedded edit cannot be used: %s", error.toRawUTF8());

    return edit;
}

juce::ValueTree findTrackOfNode (const juce::ValueTree& editState, const juce::String& nodeId)
{
    // A track without the property reads as an empty id, so an empty nodeId would otherwise match
    // the first such track.
    if (nodeId.isEmpty())
        return {};

    for (const auto& track : editState)
        if (track.hasType (engine::Track::trackTag) && track[KalvoProject::nodeIdProperty].toString() == nodeId)
            return track;

    return {};
}
} // namespace EditEmbedding

juce::File resolveEditFilePath (const juce::String& storedPath, const juce::File& projectTempFolder,
                                const juce::File& fallbackFolder)
{
    if (storedPath.isEmpty())
        return {};

    juce::File candidate;

    if (juce::File::isAbsolutePath (storedPath))
    {
        candidate = juce::File (storedPath);

        if (candidate.existsAsFile())
            return candidate;
    }
    else
    {
        // The order is the order of preference: the fallback folder, when it exists, is tried
        // before the working folder.
        juce::Array<juce::File> bases;

        if (fallbackFolder.isDirectory())
            bases.add (fallbackFolder);

        bases.add (juce::File::getCurrentWorkingDirectory());

        for (const auto& base : bases)
        {
            const auto resolved = base.getChildFile (storedPath);

            if (resolved.existsAsFile())
                return resolved;

            // Keeps the first base's path as the answer of last resort: "loops/a.wav" with the
            // fallback folder /f gives /f/loops/a.wav when no file is found.
            if (candidate == juce::File())
                candidate = resolved;
        }
    }

    // On POSIX systems a path such as "D:\Audio\kick.wav" counts as relative and is not found
    // above, but its last part "kick.wav" can still match a file in the folders below. The
    // project's own folder is tried before the shared one.
    const auto name = lastPathComponent (storedPath);

    if (name.isNotEmpty())
        for (const auto& folder :
             { projectTempFolder,
               juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (sharedWavesFolderName) })
            if (folder != juce::File() && folder.getChildFile (name).existsAsFile())
                return folder.getChildFile (name);

    return candidate;
}

} // namespace kalvo
