#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kalvo
{

class InstrumentPortraitPreferences;
class MainComponent;

/** The main window's menu bar: "File", "Edit", "View" and "Help", each built
    afresh from the main component when opened (MenuContents), and the action
    of a chosen id. Holds the shared portrait preferences behind the View
    menu's portrait switches. Message thread only. */
class KalvoMenuModel : public juce::MenuBarModel
{
public:
    /** owner: not owned; it owns this model. */
    explicit KalvoMenuModel (MainComponent& owner);
    ~KalvoMenuModel() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    InstrumentPortraitPreferences& getPortraitPreferences() noexcept { return *portraits; }

private:
    void runFixedItem (int menuItemID);

    MainComponent& owner;
    std::shared_ptr<InstrumentPortraitPreferences> portraits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvoMenuModel)
};

} // namespace kalvo
