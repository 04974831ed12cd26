/*
 * Checks the message box options that ExtendedUIBehaviour builds, without showing a box: the
 * button texts, the icon, the associated window and the number of buttons.
 */
#include "core/host/ExtendedUIBehaviour.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
juce::StringArray buttonTexts (const juce::MessageBoxOptions& options)
{
    juce::StringArray texts;
    for (int i = 0; i < options.getNumButtons(); ++i)
        texts.add (options.getButtonText (i));
    return texts;
}
} // namespace

TEST (ExtendedUIBehaviour, EmptyButtonTextsGetTheDefaults)
{
    auto okCancel = ExtendedUIBehaviour::makeOkCancelOptions ("Remove?", "The plug-in goes", {}, {});
    EXPECT_EQ (buttonTexts (okCancel), juce::StringArray ({ "OK", "Cancel" }));

    auto yesNo = ExtendedUIBehaviour::makeYesNoCancelOptions ("Save?", "Unsaved changes", {}, {}, {});
    EXPECT_EQ (buttonTexts (yesNo), juce::StringArray ({ "Yes", "No", "Cancel" }));

    // Defaults apply to each button separately: the two given texts stay and just the empty third
    // one becomes "Cancel".
    auto named = ExtendedUIBehaviour::makeYesNoCancelOptions ("Save?", "Unsaved changes", "Save", "Discard", {});
    EXPECT_EQ (buttonTexts (named), juce::StringArray ({ "Save", "Discard", "Cancel" }));
}

TEST (ExtendedUIBehaviour, BoxesShowNoIcon)
{
    for (auto& options : { ExtendedUIBehaviour::makeWarningOptions ("Warning", "Text"),
                           ExtendedUIBehaviour::makeOkCancelOptions ("A", "B", "C", "D"),
                           ExtendedUIBehaviour::makeYesNoCancelOptions ("A", "B", {}, {}, {}) })
    {
        EXPECT_EQ (options.getIconType(), juce::MessageBoxIconType::NoIcon);
        // Compared with the window active at this moment, which is null when there is none, so the
        // test needs no window of its own.
        EXPECT_EQ (options.getAssociatedComponent(), juce::TopLevelWindow::getActiveTopLevelWindow());
    }

    EXPECT_EQ (ExtendedUIBehaviour::makeWarningOptions ("Warning", "Text").getNumButtons(), 1);
}
