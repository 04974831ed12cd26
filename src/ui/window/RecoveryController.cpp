/*
 * Turns the open project into a recovery file and back. The timer goes through
 * writeRecoveryFileIfDue to writeRecoveryFile; the start-up path picks a pending file, decides or
 * asks what to do with it, and ends in a discard or in recoverProject. Both paths share
 * lastRecoveryFile, the file this project's unsaved state was last written to or read from, and
 * recoverySchedule, which is told the change count last dealt with. Deleting, a successful timed
 * write and recovering each update the two.
 */
#include "ui/window/RecoveryController.h"

#include "base/AppDataDirectory.h"
#include "base/Logger.h"
#include "base/RegularFile.h"
#include "core/persistence/ProjectDocumentReader.h"
#include "core/project/KalvoProject.h"
#include "core/prefs/RecoveryOffer.h"
#include "ui/window/ProjectFiles.h"
#include "ui/window/RecentProjects.h"
#include "ui/window/StatusSink.h"
#include "ui/window/UndoController.h"

namespace kalvo
{

RecoveryController::RecoveryController (juce::Component& w, KalvoProject& p, ProjectFiles& f, UndoController& u,
                                        const RecentProjects& r, StatusSink& s)
    : window (w), project (p), files (f), undo (u), recent (r), status (s)
{
}

juce::File RecoveryController::getFolder() const
{
    return getAppDataDirectory().getChildFile (RecoveryFiles::folderName);
}

// Runs once, when the recoverySchedule member is initialised, so a later change of the variable
// has no effect. "2500" gives 2500 ms; an unset variable, "0", "-5" or text that isn't a number
// falls back to the default.
double RecoveryController::recoveryIntervalMs()
{
    const auto setting = juce::SystemStats::getEnvironmentVariable (intervalSetting, {});
    const auto ms = setting.getDoubleValue();
    return setting.isNotEmpty() && ms > 0.0 ? ms : RecoverySchedule::defaultIntervalMs;
}

// The path depends on the current project file, so it can change while the project stays open.
// lastRecoveryFile remembers where the last copy really went.
juce::File RecoveryController::getRecoveryFile() const
{
    return RecoveryFiles (getFolder()).fileFor (files.getCurrentProjectFile(), recent.getPortablePaths());
}

void RecoveryController::deleteRecoveryFile()
{
    // The two differ when the project got another file after the last write. A file still being
    // offered at start-up is spared: a load made while that question is open must not delete what
    // the user may yet choose to recover.
    for (const auto& file : { getRecoveryFile(), lastRecoveryFile })
        if (file != juce::File() && file != offeredRecoveryFile)
            RecoveryFiles::discard (file);

    lastRecoveryFile = juce::File();
    // Counts the present state as dealt with, so that it takes a further change to make a write
    // due.
    recoverySchedule.markWritten (project.getChangeCount());
}

bool RecoveryController::writeRecoveryFile()
{
    const auto tree = project.saveToStateWithEdit();
    const auto xml = tree.createXml();
    const auto target = getRecoveryFile();
    // Without XML the text stays empty and the check below is skipped; that case ends in the
    // second failure branch, together with a failed write.
    const auto text = xml != nullptr ? xml->toString() : juce::String();

    // A recovery file the reader would refuse recovers nothing.
    if (const auto unreadable = xml != nullptr ? ProjectDocumentReader::checkWritable (text, tree) : juce::String();
        unreadable.isNotEmpty())
    {
        KALVO_LOG_WARN ("The recovery file %s was not written: %s", target.getFullPathName().toRawUTF8(),
                        unreadable.toRawUTF8());
        status.setStatus ("No recovery file for the unsaved changes: " + unreadable);
        return false;
    }

    if (xml == nullptr
        || ! RecoveryFiles (target.getParentDirectory())
                 .write (target, text, files.getCurrentProjectFile(), recent.getPortablePaths()))
    {
        KALVO_LOG_WARN ("Could not write the recovery file %s", target.getFullPathName().toRawUTF8());
        return false;
    }

    // A project saved under a new name leaves its old recovery file behind otherwise.
    if (lastRecoveryFile != juce::File() && lastRecoveryFile != target)
        RecoveryFiles::discard (lastRecoveryFile);

    // Set only after a successful write. A failure returns earlier and leaves the previous
    // recovery file, and the memory of it, in place.
    lastRecoveryFile = target;
    KALVO_LOG_INFO ("Recovery file written: %s", target.getFullPathName().toRawUTF8());
    return true;
}

void RecoveryController::writeRecoveryFileIfDue()
{
    // Read before the write, so a change counted during it would not pass for written. A failure
    // records one less: at count 7 it notes 6, and the current count still differs from the noted
    // one.
    const auto changes = project.getChangeCount();
    if (! recoverySchedule.isDue (changes, undo.getHistory().hasUnsavedChanges(),
                                  juce::Time::getMillisecondCounterHiRes()))
        return;

    // A failed write is tried again one interval later.
    if (writeRecoveryFile())
        recoverySchedule.markWritten (changes);
    else
        recoverySchedule.markWritten (changes - 1);
}

void RecoveryController::offerRecoveryAtStart (std::function<void (std::optional<juce::File> recovered)> settled)
{
    const RecoveryFiles folder (getFolder());
    const auto pending = folder.findPending (recent.getPortablePaths());
    // Null when nothing is pending. The branches for discard, recover and ask all dereference it,
    // so they rely on decide answering none for null.
    const auto* newest = pending.empty() ? nullptr : &pending.front();
    const auto answer =
        RecoveryOffer::answerFromSetting (juce::SystemStats::getEnvironmentVariable (answerSetting, {}));
    const auto done = [settled] (std::optional<juce::File> recovered)
    {
        if (settled != nullptr)
            settled (std::move (recovered));
    };
    // Success passes on the project file, which is an empty File for an untitled project and so
    // still differs from nullopt. The controller comes in as a parameter, not as a captured this,
    // because the dialog's callback may only reach it through its weak reference.
    const auto tryToRecover = [done] (RecoveryController& self, const RecoveryFiles::Pending& offered)
    { done (self.recoverProject (offered) ? std::optional<juce::File> (offered.projectFile) : std::nullopt); };

    switch (RecoveryOffer::decide (newest, answer))
    {
        case RecoveryOffer::Choice::none: done (std::nullopt); return;
        case RecoveryOffer::Choice::discard:
            KALVO_LOG_INFO ("Discarding the recovery file %s", newest->recoveryFile.getFullPathName().toRawUTF8());
            RecoveryFiles::discard (newest->recoveryFile);
            done (std::nullopt);
            return;
        case RecoveryOffer::Choice::recover: tryToRecover (*this, *newest); return;
        case RecoveryOffer::Choice::ask: break;
    }

    KALVO_LOG_INFO ("Offering the recovery file %s", newest->recoveryFile.getFullPathName().toRawUTF8());
    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::QuestionIcon)
                       .withTitle ("Recover unsaved changes")
                       .withMessage (RecoveryOffer::describe (*newest))
                       .withButton ("Recover")
                       .withButton ("Discard")
                       .withAssociatedComponent (&window);

    // Set before the dialog opens, since showAsync returns at once and the user can load another
    // project before answering.
    offeredRecoveryFile = newest->recoveryFile;
    juce::AlertWindow::showAsync (
        options,
        [safe = juce::WeakReference<RecoveryController> (this), offered = *newest, done, tryToRecover] (int result)
        {
            // The answer can come after the controller is gone; then nothing is touched and
            // settled isn't called. The offer is captured as a copy because pending ends with this
            // function.
            if (safe == nullptr)
                return;
            safe->offeredRecoveryFile = juce::File();
            if (result == 1)
            {
                // By the time of the answer the open project may have changes of its own, so they
                // are asked about first. That question is asynchronous too, hence the second check
                // of safe.
                safe->files.promptToSaveIfDirty (
                    [safe, offered, tryToRecover]
                    {
                        if (safe != nullptr)
                            tryToRecover (*safe, offered);
                    });
                return;
            }

            RecoveryFiles::discard (offered.recoveryFile);
            done (std::nullopt);
        });
}

bool RecoveryController::recoverProject (const RecoveryFiles::Pending& pending)
{
    // The content comes from the recovery file, but the project keeps its own file, so a later
    // save goes there and not into the recovery folder.
    if (! files.loadProjectFrom (pending.recoveryFile, pending.projectFile))
    {
        // Kept aside, so it is neither offered again nor lost.
        const auto aside = RegularFile::setAside (pending.recoveryFile, ".damaged");
        RecoveryFiles::discard (pending.recoveryFile);
        if (aside != juce::File())
            KALVO_LOG_ERROR ("The recovery file could not be loaded; kept as %s", aside.getFullPathName().toRawUTF8());
        else
            KALVO_LOG_ERROR ("The recovery file %s could not be loaded",
                             pending.recoveryFile.getFullPathName().toRawUTF8());
        status.setStatus ("The unsaved changes could not be recovered");
        return false;
    }

    // Until it is saved, the recovered state lives on in its recovery file.
    lastRecoveryFile = pending.recoveryFile;
    // Must follow the load, which starts a new undo history; the recovered changes are not in the
    // project's file yet and have to count as unsaved.
    undo.markUnsaved();
    // The recovery file already holds this state, so the timer has nothing new to write until the
    // next change.
    recoverySchedule.markWritten (project.getChangeCount());

    juce::StringArray names;
    for (const auto& node : project.getNodes())
        names.add (node->name);

    const auto name =
        pending.projectFile == juce::File() ? juce::String ("untitled project") : pending.projectFile.getFileName();
    status.setStatus ("Recovered unsaved changes: " + name);
    KALVO_LOG_INFO ("Recovered %s from %s: %d nodes (%s)", name.toRawUTF8(),
                    pending.recoveryFile.getFullPathName().toRawUTF8(), names.size(),
                    names.joinIntoString (", ").toRawUTF8());
    return true;
}

} // namespace kalvo
