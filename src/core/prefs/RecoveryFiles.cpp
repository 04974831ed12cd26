/*
 * Names, writes, deletes and lists the recovery copies of projects. Each copy is a pair: the
 * project text, and a note beside it holding the project's portable path. The file name is a
 * one-way hash, so the note is what leads findPending back to the project. Writing and discarding
 * handle the pair in opposite orders, so that a copy is not left without its note.
 */
#include "core/prefs/RecoveryFiles.h"

#include "base/AppDataDirectory.h"
#include "base/Logger.h"
#include "base/RegularFile.h"
#include "core/prefs/TextFileWrite.h"

#include <algorithm>
#include <cstdint>

namespace kalvo
{

juce::File RecoveryFiles::getDefaultFolder() { return getAppDataDirectory().getChildFile (folderName); }

RecoveryFiles::RecoveryFiles (juce::File f) : folder (std::move (f)) {}

juce::String RecoveryFiles::hashName (const juce::String& text)
{
    // Unsigned arithmetic wraps at 64 bits, which is well defined. For "ab" the value is 97 * 101
    // + 98 = 9895, giving "26a7".
    std::uint64_t h = 0;
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        h = h * 101u + (std::uint64_t) t.getAndAdvance();

    // The digit loop below would give an empty name for zero.
    if (h == 0)
        return "0";

    juce::String hex;
    for (; h != 0; h >>= 4)
        hex = juce::String::charToString ("0123456789abcdef"[h & 15u]) + hex;
    return hex;
}

juce::File RecoveryFiles::fileFor (const juce::File& projectFile, const PortablePaths& paths) const
{
    if (! projectFile.existsAsFile())
        return folder.getChildFile (untitledName);

    // The portable name wins when both files exist, and is also the answer when neither does, so
    // new copies get the name that survives a moved home folder.
    const auto portable = folder.getChildFile (hashName (paths.makePortable (projectFile)) + extension);
    if (portable.existsAsFile())
        return portable;

    const auto absolute = folder.getChildFile (hashName (projectFile.getFullPathName()) + extension);
    return absolute.existsAsFile() ? absolute : portable;
}

bool RecoveryFiles::write (const juce::File& recoveryFile, const juce::String& projectText,
                           const juce::File& projectFile, const PortablePaths& paths) const
{
    const auto origin = projectFile.existsAsFile() ? paths.makePortable (projectFile) : juce::String();
    const auto originFile = recoveryFile.getSiblingFile (recoveryFile.getFileName() + originSuffix);

    // The origin first: a recovery file is never found without it.
    return writeTextFileSafely (originFile, origin) && writeTextFileSafely (recoveryFile, projectText);
}

void RecoveryFiles::discard (const juce::File& recoveryFile)
{
    // The copy goes first: a note left alone is not matched by the search in findPending, whereas
    // a copy left alone would be listed as untitled.
    recoveryFile.deleteFile();
    recoveryFile.getSiblingFile (recoveryFile.getFileName() + originSuffix).deleteFile();
}

std::vector<RecoveryFiles::Pending> RecoveryFiles::findPending (const PortablePaths& paths) const
{
    std::vector<Pending> pending;

    // The pattern must match the whole name, so the ".origin" notes are not picked up.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension))
    {
        // Only what this application writes: a pipe or a device in here would block or never end a read.
        if (! RegularFile::isRegular (file))
        {
            KALVO_LOG_WARN ("Ignoring the recovery file %s: %s", file.getFullPathName().toRawUTF8(),
                            RegularFile::checkReadable (file, -1).toRawUTF8());
            continue;
        }

        const auto originFile = file.getSiblingFile (file.getFileName() + originSuffix);
        juce::String origin, reason;

        if (originFile.exists() && ! RegularFile::readText (originFile, maxOriginBytes, origin, reason))
            KALVO_LOG_WARN ("Ignoring the recovery note %s: %s", originFile.getFullPathName().toRawUTF8(),
                            reason.toRawUTF8());

        // An empty note expands to an empty file, which marks the copy as untitled.
        pending.push_back ({ file, paths.expand (origin.trim()), file.getLastModificationTime() });
    }

    std::sort (pending.begin(), pending.end(),
               [] (const Pending& a, const Pending& b) { return a.written > b.written; });
    return pending;
}

} // namespace kalvo
