/*
 * Finds the folder that holds the factory content and serves listings, bytes and images from it.
 * The first lookup walks the candidate folders and keeps the first one with the probe file; each
 * kind is then scanned once and its listing cached. All of this lives in one process-wide State
 * behind a lock. Choosing another folder or resetting clears the search and the listings together
 * and raises the generation, which tells caches built from them to start again.
 */
#include "base/FactoryResources.h"
#include "base/AppDataDirectory.h"
#include "base/Logger.h"
#include "base/RegularFile.h"

#include <map>
#include <mutex>

namespace kalvo
{

namespace resources
{

namespace
{
constexpr const char* contentFolderName = "KalvoResources";
constexpr const char* rememberedFileName = "resourcesDir.txt";
constexpr const char* downloadPageUrl = "https://www.quillforge.example/kalvo";
constexpr int maxRememberedPathBytes = 4096;
/** The largest factory file read: the largest wave or example there is, many times over. */
constexpr juce::int64 maxFactoryFileBytes = 256 * 1024 * 1024;

struct KindInfo
{
    const char* subFolder;
    const char* extension;
};

// Indexed by the value of Kind, so the rows must stay in the order of the enum: demoProjects is 2
// and takes the third row, "demo_projects" with ".klv".
constexpr KindInfo kindTable[] = {
    { "waves", ".wav" },        { "marzel_drums", ".wav" }, { "demo_projects", ".klv" },
    { "pattern_midi", ".mid" }, { "drum_midi", ".mid" },    { "doc_images", ".png" },
};

// Clamps the index, so a Kind cast from an out-of-range number reads the first or last row instead
// of memory outside the table.
const KindInfo& infoFor (Kind kind)
{
    const auto index = juce::jlimit (0, (int) std::size (kindTable) - 1, (int) kind);
    return kindTable[index];
}

// The lock guards every field. When resolved is true and contentDirectory is empty, the search has
// run and found nothing; it is not repeated until a folder is chosen or the state is reset.
struct State
{
    std::recursive_mutex lock;
    bool resolved = false;
    juce::File contentDirectory, chosenDirectory;
    juce::StringArray probedPaths;
    std::map<int, std::vector<FactoryFile>> fileCache;
    std::uint64_t listingGeneration = 0;
    bool missingReported = false;
};

State& state()
{
    static State s;
    return s;
}

bool holdsProbeFile (const juce::File& folder) { return folder.getChildFile (probeFilePath).existsAsFile(); }

// A folder named by outside text: relative paths against the working folder.
juce::File folderFromText (const juce::String& text)
{
    if (juce::File::isAbsolutePath (text))
        return juce::File (text);
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

// Reads the folder saved by chooseContentFolder(). A missing file is normal and passes silently,
// while an unreadable one, or text that is not a single absolute path, is logged and ignored so
// that the search goes on to the next candidate.
juce::File rememberedDirectory()
{
    const auto file = getRememberedDirectoryFile();
    if (! file.existsAsFile())
        return {};

    juce::String text, reason;

    if (! RegularFile::readText (file, maxRememberedPathBytes, text, reason))
    {
        KALVO_LOG_WARN ("Ignoring %s: %s", file.getFullPathName().toRawUTF8(), reason.toRawUTF8());
        return {};
    }

    text = text.trim();
    if (text.isEmpty() || text.containsAnyOf ("\r\n") || ! juce::File::isAbsolutePath (text))
    {
        KALVO_LOG_WARN ("Ignoring %s: it does not hold an absolute folder path", file.getFullPathName().toRawUTF8());
        return {};
    }
    return juce::File (text);
}

// Under the lock.
void resolveContentDirectory (State& s)
{
    // Set before the outcome is known, so a failed search counts as done too and later lookups do
    // not probe the disk again.
    s.resolved = true;
    s.contentDirectory = juce::File();
    s.probedPaths.clear();

    for (const auto& candidate : collectCandidates (s.chosenDirectory))
    {
        s.probedPaths.add (candidate.getFullPathName());
        if (holdsProbeFile (candidate))
        {
            s.contentDirectory = candidate;
            break;
        }
    }

    if (s.contentDirectory != juce::File())
        KALVO_LOG_INFO ("Factory content: %s", s.contentDirectory.getFullPathName().toRawUTF8());
    else
        KALVO_LOG_ERROR ("Factory content not found. Probed: %s", s.probedPaths.joinIntoString (" | ").toRawUTF8());
}

// Lists the files directly inside the kind's sub-folder, without going deeper. With no content
// folder the list is empty.
std::vector<FactoryFile> scanKind (const juce::File& contentDirectory, Kind kind)
{
    std::vector<FactoryFile> files;
    if (contentDirectory == juce::File())
        return files;

    const auto& info = infoFor (kind);
    const auto folder = contentDirectory.getChildFile (info.subFolder);

    // The extension is matched without regard to letter case, as users expect of ".WAV".
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::yes))
    {
        if (! file.getFileExtension().equalsIgnoreCase (info.extension))
            continue;

        FactoryFile record;
        record.name = file.getFileNameWithoutExtension();
        record.fileName = file.getFileName();
        record.file = file;
        files.push_back (std::move (record));
    }

    // The directory gives no fixed order, so sorting keeps listings the same from run to run. It
    // also settles which record findFile() meets first: "01.WAV" sorts before "01.wav", and both
    // have the name "01".
    std::sort (files.begin(), files.end(),
               [] (const FactoryFile& a, const FactoryFile& b) { return a.fileName.compare (b.fileName) < 0; });
    return files;
}

juce::String missingContentMessage (const juce::StringArray& probed)
{
    juce::String message;
    message << "Kalvo's factory content (waves, drum kit, demo projects, MIDI clips) was not found. "
            << "The plugins use the copy installed with the Kalvo application - download Kalvo from " << downloadPageUrl
            << ", or point Kalvo at a KalvoResources folder.\n\nLooked in:";
    for (const auto& path : probed)
        message << "\n  " << path;
    return message;
}

void launchFolderChooser()
{
    auto chooser = std::make_shared<juce::FileChooser> ("Locate the KalvoResources folder",
                                                        juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                        juce::String(), true);
    // launchAsync returns at once, so the callback holds a shared pointer to keep the chooser
    // alive until the user answers. Cancelling gives an empty File and changes nothing.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [chooser] (const juce::FileChooser& fc)
                          {
                              const auto result = fc.getResult();
                              if (result != juce::File())
                                  chooseContentFolder (result);
                          });
}
}

// The built-in bytes stand in only for a file that does not exist. One that exists but cannot be
// read, or is over the size limit, gives an empty block and a warning.
juce::MemoryBlock FactoryFile::loadData() const
{
    if (! file.existsAsFile())
    {
        if (builtInData != nullptr && builtInSize > 0)
            return juce::MemoryBlock (builtInData, (size_t) builtInSize);
        return {};
    }

    juce::MemoryBlock data;
    juce::String reason;
    if (! RegularFile::readAll (file, maxFactoryFileBytes, data, reason))
    {
        KALVO_LOG_WARN ("The factory file %s is not read: %s", file.getFullPathName().toRawUTF8(), reason.toRawUTF8());
        return {};
    }
    return data;
}

juce::String getSubFolder (Kind kind) { return infoFor (kind).subFolder; }
juce::String getExtension (Kind kind) { return infoFor (kind).extension; }

juce::File getRememberedDirectoryFile() { return getAppDataDirectory().getChildFile (rememberedFileName); }

// The order is the priority, since the search stops at the first candidate with the probe file. A
// folder chosen in this process beats KALVO_RESOURCES_DIR, but after a restart it is only the
// remembered folder and comes behind that variable.
juce::Array<juce::File> collectCandidates (const juce::File& chosenDirectory)
{
    juce::Array<juce::File> candidates;
    auto add = [&candidates] (const juce::File& folder)
    {
        // A folder named twice keeps its earlier, higher place.
        if (folder != juce::File())
            candidates.addIfNotAlreadyThere (folder);
    };

    add (chosenDirectory);

    const auto env = juce::SystemStats::getEnvironmentVariable ("KALVO_RESOURCES_DIR", {});
    if (env.isNotEmpty())
        add (folderFromText (env));

    add (rememberedDirectory());
    // In a plugin, JUCE gives the plugin's own binary here where it can, not the host's, so this
    // is the folder beside the plugin.
    add (juce::File::getSpecialLocation (juce::File::currentExecutableFile)
             .getParentDirectory()
             .getChildFile (contentFolderName));
    return candidates;
}

juce::File getContentDirectory()
{
    auto& s = state();
    std::lock_guard<std::recursive_mutex> lock (s.lock);
    if (! s.resolved)
        resolveContentDirectory (s);
    return s.contentDirectory;
}

// Does not start a search: the list is empty until another call has resolved the content folder.
juce::StringArray getProbedPaths()
{
    auto& s = state();
    std::lock_guard<std::recursive_mutex> lock (s.lock);
    return s.probedPaths;
}

std::vector<FactoryFile> listFiles (Kind kind)
{
    auto& s = state();
    std::lock_guard<std::recursive_mutex> lock (s.lock);

    // An empty listing is cached as well, so files added to the folder later are not seen until
    // the cache is cleared.
    if (auto found = s.fileCache.find ((int) kind); found != s.fileCache.end())
        return found->second;

    if (! s.resolved)
        resolveContentDirectory (s);

    return s.fileCache.emplace ((int) kind, scanKind (s.contentDirectory, kind)).first->second;
}

std::uint64_t getListingGeneration()
{
    auto& s = state();
    std::lock_guard<std::recursive_mutex> lock (s.lock);
    return s.listingGeneration;
}

FactoryFile findFile (Kind kind, const juce::String& name)
{
    for (const auto& record : listFiles (kind))
        if (record.name == name)
            return record;
    return {};
}

juce::Image loadImage (Kind kind, const juce::String& fileNameWithExtension)
{
    for (const auto& record : listFiles (kind))
    {
        if (record.fileName != fileNameWithExtension)
            continue;

        const auto data = record.loadData();
        // Four bytes or fewer, including the empty block of a failed read, give a null image
        // without trying a decoder.
        if (data.getSize() <= 4)
            return {};
        return juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
    }
    return {};
}

// Refuses a folder without the probe file before touching anything, so a wrong pick leaves the
// remembered file and the current listings as they were.
bool chooseContentFolder (const juce::File& folder)
{
    if (! holdsProbeFile (folder))
    {
        KALVO_LOG_WARN ("Chosen folder has no waves/01.wav: %s", folder.getFullPathName().toRawUTF8());
        return false;
    }

    const auto remembered = getRememberedDirectoryFile();
    remembered.getParentDirectory().createDirectory();
    remembered.replaceWithText (folder.getFullPathName(), false, false, nullptr);

    {
        // These fields change in one locked step, so no other thread can pair the old listings
        // with the new folder. The next lookup searches again, with the chosen folder first.
        auto& s = state();
        std::lock_guard<std::recursive_mutex> lock (s.lock);
        s.chosenDirectory = folder;
        s.resolved = false;
        s.contentDirectory = juce::File();
        s.fileCache.clear();
        // FactoryListCache reads this number before it builds, so a change that comes during a
        // build costs one more rebuild and does not leave an old list in use.
        ++s.listingGeneration;
    }

    KALVO_LOG_INFO ("Factory content folder chosen: %s (takes effect at the next launch)",
                    folder.getFullPathName().toRawUTF8());
    return true;
}

void reportMissingOnce (juce::Component* parent)
{
    juce::StringArray probed;
    {
        auto& s = state();
        std::lock_guard<std::recursive_mutex> lock (s.lock);
        if (! s.resolved)
            resolveContentDirectory (s);
        if (s.contentDirectory != juce::File() || s.missingReported)
            return;
        // Marked under the lock before the box is shown, so that two callers cannot both show it.
        // The paths are copied out because the message is built after the lock is released.
        s.missingReported = true;
        probed = s.probedPaths;
    }

    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::WarningIcon)
                       .withTitle ("Factory content not found")
                       .withMessage (missingContentMessage (probed))
                       .withButton ("OK")
                       .withButton ("Choose folder...")
                       .withAssociatedComponent (parent);

    juce::AlertWindow::showAsync (options,
                                  [] (int result)
                                  {
                                      // Result 0 is taken as the "Choose folder..." button.
                                      if (result == 0)
                                          launchFolderChooser();
                                  });
}

void resetForTesting()
{
    auto& s = state();
    std::lock_guard<std::recursive_mutex> lock (s.lock);
    s.resolved = false;
    s.contentDirectory = juce::File();
    s.chosenDirectory = juce::File();
    s.probedPaths.clear();
    s.fileCache.clear();
    ++s.listingGeneration;
    s.missingReported = false;
}

} // namespace resources
} // namespace kalvo
