/*
 * Checks that PresetManager creates its folder, missing parents included, and that a scan lists
 * the presets below it.
 */
#include "core/PresetManager.h"

#include <gtest/gtest.h>

using namespace kalvo;

TEST (PresetManager, CreatesItsFolderAndFindsPresetsInSubfolders)
{
    juce::TemporaryFile temp;
    auto folder = temp.getFile().getChildFile ("Documents").getChildFile ("Presets");

    PresetManager manager (folder);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (manager.getNumPresets(), 0);

    folder.getChildFile ("bass.klp").replaceWithText ("<CompositionNode/>");
    folder.getChildFile ("drums/kit.klp").create();
    // Not a .klp file, so three files give two presets.
    folder.getChildFile ("drums/notes.txt").create();
    manager.scanPresets();

    ASSERT_EQ (manager.getNumPresets(), 2);
    EXPECT_EQ (manager.getPresetFiles()[0].getFileName(), "bass.klp");
    EXPECT_EQ (manager.getPresetFiles()[1].getFileName(), "kit.klp");
    // The temporary path became a folder with content, which needs a recursive delete.
    temp.getFile().deleteRecursively();
}
