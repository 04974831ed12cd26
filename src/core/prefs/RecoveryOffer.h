#pragma once

#include "core/prefs/RecoveryFiles.h"

namespace kalvo
{

/** What start-up does with a recovery file left by the previous run. Pure; any thread. */
struct RecoveryOffer
{
    enum class Choice
    {
        none, // nothing to recover
        ask, // show the offer
        recover, // bring it back without asking
        discard // drop it without asking
    };

    /** A preset answer (the test setting "KALVO_RECOVERY_ANSWER": "recover" or "discard"). */
    enum class Answer
    {
        askUser,
        recover,
        discard
    };

    static Answer answerFromSetting (const juce::String& setting);

    /** pending: the newest recovery file, if any. A recovery file that is
        empty, or older than its project's file (saved later), is dropped. */
    static Choice decide (const RecoveryFiles::Pending* pending, Answer answer);

    /** The offer's question, naming the project. */
    static juce::String describe (const RecoveryFiles::Pending& pending);
};

} // namespace kalvo
