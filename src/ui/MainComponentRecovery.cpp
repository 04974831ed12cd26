/*
 * Writes the open project's unsaved state to a recovery file from time to time and offers a
 * pending one at start-up. RecoverySchedule decides when a write is due by comparing change
 * counts, so each path that writes, deletes or recovers also records a count. lastRecoveryFile
 * names the file that holds this session's state, and offeredRecoveryFile keeps deleteRecoveryFile
 * away from the one the user is being asked about. A recovered project stays marked as unsaved.
 */
#include "ui/MainComponent.h"

#include "base/Logger.h"
#include "core/project/KalvoProject.h"
#include "core/persistence/ProjectDocumentReader.h"
#include "core/prefs/RecoveryOffer.h"

namespace kalvo
{

namespace
{
// Test settings: the recovery interval, and a preset answer to the start-up offer.
const char* const intervalSetting = "KALVO_RECOVERY_INTERVAL_MS";
const char* const answerSetting = "KALVO_RECOVERY_ANSWER";
} // namespace

// Text that is not a number reads as 0, so "abc", "0" and "-5" all give the default interval,
// while "250" gives 250 ms.
double MainComponent::recoveryIntervalMs()
{
    const auto setting = juce::SystemStats::getEnvironmentVariable (intervalSetting, {});
    const auto ms = setting.getDoubleValue();
    return setting.isNotEmpty() && ms > 0.0 ? ms : RecoverySchedule::defaultIntervalMs;
}

// The result depends on currentProjectFile and changes when the project gets another path, which
// is why lastRecoveryFile is remembered separately.
juce::File MainComponent::getRecoveryFile() const
{
    return RecoveryFiles (getPreferencesFolder().getChildFile (RecoveryFiles::folderName))
        .fileFor (currentProjectFile, portablePaths);
}

// Call this while currentProjectFile still names the project being left, as buildRandomProject
// does; afterwards getRecoveryFile would point to a different file. Both that file and the last
// one written are discarded, since they differ after the project's path has changed.
void MainComponent::deleteRecoveryFile()
{
    for (const auto& file : { getRecoveryFile(), lastRecoveryFile })
        if (file != juce::File() && file != offeredRecoveryFile)
            RecoveryFiles::discard (file);

    lastRecoveryFile = juce::File();
    // Records the present state as covered, so the schedule counts only changes made from here on.
    recoverySchedule.markWritten (project->getChangeCount());
}

bool MainComponent::writeRecoveryFile()
{
    const auto xml = project->saveToStateWithEdit().createXml();
    const auto target = getRecoveryFile();

    // On failure lastRecoveryFile keeps its value and the file it names is not discarded. The old
    // file goes only after the new one has been written, so a changed path never leaves the
    // session without a copy in between.
    if (xml == nullptr
        || ! RecoveryFiles (target.getParentDirectory())
                 .write (target, xml->toString(), currentProjectFile, portablePaths))
    {
        KALVO_LOG_WARN ("Could not write the recovery file %s", target.getFullPathName().toRawUTF8());
        return false;
    }

    // A project saved under a new name leaves its old recovery file behind otherwise.
    if (lastRecoveryFile != juce::File() && lastRecoveryFile != target)
        RecoveryFiles::discard (lastRecoveryFile);

    lastRecoveryFile = target;
    KALVO_LOG_INFO ("Recovery file written: %s", target.getFullPathName().toRawUTF8());
    return true;
}

void MainComponent::writeRecoveryFileIfDue()
{
    // Taken before the write, so a change counted during it is still newer than the recorded
    // number. With 12 changes a good write records 12; a failed one records 11, which still
    // differs from the current count.
    const auto changes = project->getChangeCount();
    if (! recoverySchedule.isDue (changes, history.hasUnsavedChanges(), juce::Time::getMillisecondCounterHiRes()))
        return;

    // A failed write is tried again one interval later.
    if (writeRecoveryFile())
        recoverySchedule.markWritten (changes);
    else
        recoverySchedule.markWritten (changes - 1);
}

void MainComponent::offerRecoveryAtStart()
{
    const RecoveryFiles folder (getPreferencesFolder().getChildFile (RecoveryFiles::folderName));
    const auto pending = folder.findPending (portablePaths);
    const auto* newest = pending.empty() ? nullptr : &pending.front();
    // A preset answer from the environment can settle the matter without showing the question.
    const auto answer =
        RecoveryOffer::answerFromSetting (juce::SystemStats::getEnvironmentVariable (answerSetting, {}));

    // `newest` is null when nothing is pending, and every case but `none` dereferences it, so
    // decide() has to return `none` for null.
    switch (RecoveryOffer::decide (newest, answer))
    {
        case RecoveryOffer::Choice::none: return;
        case RecoveryOffer::Choice::discard:
            KALVO_LOG_INFO ("Discarding the recovery file %s", newest->recoveryFile.getFullPathName().toRawUTF8());
            RecoveryFiles::discard (newest->recoveryFile);
            return;
        case RecoveryOffer::Choice::recover: recoverProject (*newest); return;
        case RecoveryOffer::Choice::ask: break;
    }

    KALVO_LOG_INFO ("Offering the recovery file %s", newest->recoveryFile.getFullPathName().toRawUTF8());
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::QuestionIcon)
                       .withTitle ("Recover unsaved changes")
                       .withMessage (RecoveryOffer::describe (*newest))
                       .withButton ("Recover")
                       .withButton ("Discard")
                       .withAssociatedComponent (this);

    // Set before the question appears, because the user may open or clear projects while it is on
    // screen, and deleteRecoveryFile would otherwise remove the file on offer. The lambda takes a
    // copy of the entry, as `pending` ends with this method.
    offeredRecoveryFile = newest->recoveryFile;
    juce::AlertWindow::showAsync (options,
                                  [safe = juce::WeakReference<MainComponent> (this), offered = *newest] (int result)
                                  {
                                      if (safe == nullptr)
                                          return;
                                      safe->offeredRecoveryFile = juce::File();
                                      // Result 1 is the Recover button; any other result discards
                                      // the file. Recovering replaces the open project, so that
                                      // one's unsaved changes are asked about first.
                                      if (result == 1)
                                          safe->promptToSaveIfDirty (
                                              [safe, offered]
                                              {
                                                  if (safe != nullptr)
                                                      safe->recoverProject (offered);
                                              });
                                      else
                                          RecoveryFiles::discard (offered.recoveryFile);
                                  });
}

// Reads the content from the recovery file but passes the original project path along with it.
// Returns false when the load fails.
bool MainComponent::recoverProject (const RecoveryFiles::Pending& pending)
{
    if (! loadProjectFrom (pending.recoveryFile, pending.projectFile))
    {
        // Kept aside, so it is neither offered again nor lost.
        const auto aside = pending.recoveryFile.getSiblingFile (pending.recoveryFile.getFileName() + ".damaged");
        // The move has to come before discard, which would otherwise delete the very content that
        // is to be kept.
        pending.recoveryFile.moveFileTo (aside);
        RecoveryFiles::discard (pending.recoveryFile);
        KALVO_LOG_ERROR ("The recovery file could not be loaded; kept as %s", aside.getFullPathName().toRawUTF8());
        setStatus ("The unsaved changes could not be recovered");
        return false;
    }

    // Until it is saved, the recovered state lives on in its recovery file.
    lastRecoveryFile = pending.recoveryFile;
    // The recovered state differs from the project file, so it counts as unsaved, yet the recovery
    // file already holds it, so its change count is recorded as written. The title comes last
    // because it reads the unsaved flag.
    history.markUnsaved();
    recoverySchedule.markWritten (project->getChangeCount());
    updateWindowTitle();

    juce::StringArray names;
    for (const auto& node : project->getNodes())
        names.add (node->name);

    // An empty project path means the recovered project had never been saved to a file.
    const auto name =
        pending.projectFile == juce::File() ? juce::String ("untitled project") : pending.projectFile.getFileName();
    setStatus ("Recovered unsaved changes: " + name);
    KALVO_LOG_INFO ("Recovered %s from %s: %d nodes (%s)", name.toRawUTF8(),
                    pending.recoveryFile.getFullPathName().toRawUTF8(), names.size(),
                    names.joinIntoString (", ").toRawUTF8());
    return true;
}

} // namespace kalvo
