#pragma once

#include "core/host/UpdateChecker.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace kalvo
{

/** What an update check's result shows: the status line, the update version the
    Help menu offers, and the message box of an interactive check. Pure. */
struct UpdateResultText
{
    enum class Box
    {
        none,
        updateAvailable, // OK/Cancel, information icon
        upToDate, // information icon
        failed // warning icon
    };

    /** Null when the status line keeps its text. */
    std::optional<juce::String> status;
    /** Set when an update was found. */
    juce::String availableVersion;
    Box box = Box::none;
    juce::String title, message, okButton, cancelButton;

    static UpdateResultText describe (const UpdateChecker::Result&, bool interactive);
};

} // namespace kalvo
