#pragma once

#include "core/prefs/RecoveryFiles.h"
#include "core/prefs/RecoverySchedule.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace kalvo
{

class KalvoProject;
class ProjectFiles;
class RecentProjects;
class StatusSink;
class UndoController;

/** Recovery copies of unsaved changes: written on the window's timer once an
    interval has passed since the last change was written, deleted when the
    project is saved, replaced or closed, and offered back at the next start
    after a run that did not close. Files live in the application data
    folder's recovery folder. Message thread only. */
class RecoveryController
{
public:
    /** Test settings: the recovery interval, and a preset answer to the start-up offer. */
    static constexpr const char* intervalSetting = "KALVO_RECOVERY_INTERVAL_MS";
    static constexpr const char* answerSetting = "KALVO_RECOVERY_ANSWER";

    /** window: where the offer opens. None is owned; all outlive this. */
    RecoveryController (juce::Component& window, KalvoProject& project, ProjectFiles& files, UndoController& undo,
                        const RecentProjects& recent, StatusSink& status);

    juce::File getRecoveryFile() const;
    /** Deletes the current project's recovery file and the one last written. */
    void deleteRecoveryFile();
    /** Writes the recovery file now; false when that failed. */
    bool writeRecoveryFile();
    /** The window's timer: writes when the schedule says it is due. */
    void writeRecoveryFileIfDue();
    /** At start-up: offers what a run that did not close left in the recovery folder.
        settled runs once that is decided, with the project whose changes came back
        (an empty file for an untitled one), or nothing when the offer was declined,
        there was none or the recovery failed. */
    void offerRecoveryAtStart (std::function<void (std::optional<juce::File> recovered)> settled = {});
    /** Brings the graph of a recovery file back as unsaved changes of its project. */
    bool recoverProject (const RecoveryFiles::Pending& pending);

private:
    static double recoveryIntervalMs();
    juce::File getFolder() const;

    juce::Component& window;
    KalvoProject& project;
    ProjectFiles& files;
    UndoController& undo;
    const RecentProjects& recent;
    StatusSink& status;

    RecoverySchedule recoverySchedule { recoveryIntervalMs() };
    juce::File lastRecoveryFile;
    juce::File offeredRecoveryFile; // kept by the loads while the start-up offer is open

    JUCE_DECLARE_WEAK_REFERENCEABLE (RecoveryController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecoveryController)
};

} // namespace kalvo
