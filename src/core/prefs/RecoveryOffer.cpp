/*
 * Decides what becomes of a leftover recovery file and words the question for the user. The file's
 * own state is judged before the preset answer, so a preset "recover" cannot bring back an empty
 * or outdated copy.
 */
#include "core/prefs/RecoveryOffer.h"

namespace kalvo
{

RecoveryOffer::Answer RecoveryOffer::answerFromSetting (const juce::String& setting)
{
    // Case and surrounding spaces are ignored, so " Recover " counts; any other text, including
    // none, means asking.
    const auto s = setting.trim().toLowerCase();
    return s == "recover" ? Answer::recover : s == "discard" ? Answer::discard : Answer::askUser;
}

RecoveryOffer::Choice RecoveryOffer::decide (const RecoveryFiles::Pending* pending, Answer answer)
{
    if (pending == nullptr || ! pending->recoveryFile.existsAsFile())
        return Choice::none;

    if (pending->recoveryFile.getSize() == 0)
        return Choice::discard;

    const auto& project = pending->projectFile;
    // Only a strictly later project file makes the copy outdated; with equal times it is still
    // offered. An untitled or deleted project skips this test.
    if (project.existsAsFile() && project.getLastModificationTime() > pending->written)
        return Choice::discard;

    switch (answer)
    {
        case Answer::recover: return Choice::recover;
        case Answer::discard: return Choice::discard;
        case Answer::askUser: break;
    }

    return Choice::ask;
}

juce::String RecoveryOffer::describe (const RecoveryFiles::Pending& pending)
{
    const auto name = pending.projectFile == juce::File() ? juce::String ("an untitled project")
                                                          : "\"" + pending.projectFile.getFileName() + "\"";
    return "Kalvo did not close properly last time. Unsaved changes to " + name + " from "
           + pending.written.toString (true, true, false) + " can be recovered. Recover them?";
}

} // namespace kalvo
