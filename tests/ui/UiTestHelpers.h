#pragma once

#include "core/host/ExtendedUIBehaviour.h"
#include "engine/Edit.h"
#include "engine/plugins/ExternalPlugin.h"
#include "support/ChildProcessHelpers.h"
#include "support/EngineTestHelpers.h"
#include "support/MessageLoopWaits.h"
#include "ui/PluginWindow.h"
#include "ui/widgets/UiFrameClock.h"
#include "ui/look/KalvoLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <functional>

namespace kalvo::test
{

/** The application's look while a window test runs; no menu stays open after it. */
struct ScopedApplicationLook
{
    ScopedApplicationLook() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~ScopedApplicationLook()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    KalvoLookAndFeel lookAndFeel;
};


/** JUCE ignores X errors only in a standalone application; a bare X server lacks atoms its
    windows set (WM_PROTOCOLS among them), which would end a test binary. Do as the application does. */
inline void ignoreXErrorsAsTheApplicationDoes()
{
    using ErrorHandler = int (*) (void*, void*);
    static const bool installed = []
    {
        auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);

        if (x11 == nullptr)
            x11 = ::dlopen ("libX11.so.6", RTLD_LAZY);

        if (x11 == nullptr)
            return false;

        auto* setHandler = reinterpret_cast<ErrorHandler (*) (ErrorHandler)> (::dlsym (x11, "XSetErrorHandler"));

        if (setHandler == nullptr)
            return false;

        setHandler ([] (void*, void*) { return 0; });
        return true;
    }();

    juce::ignoreUnused (installed);
}

/** Runs a second's frames of the shared frame clock at once: every listener that wants
    its tick gets at least one, whatever its rate. */
inline void runUiFrames()
{
    for (int i = 0; i < UiFrameClock::frameHz; ++i)
        UiFrameClock::Pump::instance().timerCallback();
}

/** Waits until the window is on the desktop and showing, and what its opening posted has run. */
inline void waitUntilShown (juce::Component& window)
{
    ASSERT_TRUE (pumpUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); }))
        << "the window did not show";
    flushMessages();
}

/** Where tests put what a person would see. */
inline juce::File getScreenshotFolder()
{
    auto folder = juce::File (KALVO_TEST_BIN_DIR).getSiblingFile ("test-screenshots");
    folder.createDirectory();
    return folder;
}

inline void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = getScreenshotFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** How many pixels of an image differ clearly from a colour. */
inline int countPixelsUnlike (const juce::Image& image, juce::Colour colour)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                    + std::abs (p.getBlue() - colour.getBlue())
                > 30)
                ++count;
        }

    return count;
}

/** The visible desktop window of that kind and title (a dialog, an alert), or null. */
template <typename WindowType>
WindowType* findDesktopWindow (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<WindowType*> (desktop.getComponent (i)))
            if (window->getName() == title && window->isVisible())
                return window;
    return nullptr;
}

inline juce::DialogWindow* findDialog (const juce::String& title)
{
    return findDesktopWindow<juce::DialogWindow> (title);
}
inline juce::AlertWindow* findAlert (const juce::String& title) { return findDesktopWindow<juce::AlertWindow> (title); }

/** The first text button with that text inside parent, at any depth, or null. */
inline juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* inner = findButton (*child, text))
            return inner;
    }
    return nullptr;
}

/** Every component of that type inside parent, depth first. */
template <typename ComponentType>
std::vector<ComponentType*> findAllInside (juce::Component& parent)
{
    std::vector<ComponentType*> found;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* t = dynamic_cast<ComponentType*> (child))
                found.push_back (t);
            collect (*child);
        }
    };
    collect (parent);
    return found;
}

/** The texts of parent's text buttons, left to right. */
inline juce::StringArray buttonTexts (juce::Component& parent)
{
    auto buttons = findAllInside<juce::TextButton> (parent);
    std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    juce::StringArray texts;
    for (auto* b : buttons)
        texts.add (b->getButtonText());
    return texts;
}

/** The window of the popup menu that is open (JUCE names it "menu"), or null. */
inline juce::Component* findPopupMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c->getName() == "menu" && c->isShowing())
            return c;
    return nullptr;
}

/** The component of a list row on screen (the one that takes the row's clicks), or null. */
inline juce::Component* listRowComponent (juce::ListBox& list, int row)
{
    const auto area = list.getRowPosition (row, true);
    if (area.isEmpty() || ! list.getLocalBounds().contains (area.getCentre()))
        return nullptr;
    auto* hit = list.getComponentAt (area.getCentre());
    return hit == &list ? nullptr : hit;
}

/** The number of items (separators included) of the open menu, or 0. */
inline int countPopupMenuItems()
{
    auto* menu = findPopupMenuWindow();
    return menu == nullptr ? 0 : menu->getNumChildComponents();
}

/** Picks the open menu's item at that index (0 = first selectable item) with the arrow
    keys and Return, as a person might; false when no menu is open. */
inline bool pickPopupMenuItem (int index)
{
    auto* menu = findPopupMenuWindow();
    if (menu == nullptr)
        return false;
    for (int i = 0; i <= index; ++i)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    return true;
}

/** The open menu's items the arrow keys reach, as a screen reader names them, in
    order; with ticked, only the ticked ones. */
inline juce::StringArray popupMenuItemTexts (bool ticked = false)
{
    juce::StringArray texts;
    if (auto* menu = findPopupMenuWindow())
        for (auto* item : menu->getChildren())
            if (auto* handler = item->getAccessibilityHandler(); handler != nullptr && ! handler->isIgnored())
                if (! ticked || handler->getCurrentState().isChecked())
                    texts.add (handler->getTitle());
    return texts;
}

/** Highlights the open menu's item of that text (as the pointer resting on it does),
    then opens its submenu with the right arrow (which is then the open menu) or
    chooses it with Return; false when the menu has no such item. */
inline bool pickPopupMenuItemNamed (const juce::String& text, bool opensSubmenu = false)
{
    auto* menu = findPopupMenuWindow();
    if (menu == nullptr)
        return false;

    for (auto* item : menu->getChildren())
        if (auto* handler = item->getAccessibilityHandler();
            handler != nullptr && ! handler->isIgnored() && handler->getTitle() == text)
        {
            handler->getActions().invoke (juce::AccessibilityActionType::focus);
            if (! opensSubmenu)
                return menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            menu->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
            return pumpUntil ([menu] { return findPopupMenuWindow() != menu; });
        }

    return false;
}

/** An engine whose plug-ins open Kalvo's plug-in windows. */
inline std::unique_ptr<engine::Engine> makeWindowEngine()
{
    return std::make_unique<engine::Engine> (
        std::make_unique<engine::test::TempPropertyStorage>(),
        std::make_unique<ExtendedUIBehaviour> (ExtendedUIBehaviour::PluginWindowHooks {
            PluginWindow::createForWindowState, PluginWindow::recreateEditorOf }));
}

/** Scans a plug-in file in this process into the engine's known list; the description, or null. */
inline std::unique_ptr<juce::PluginDescription> scanKnown (engine::Engine& engine, const juce::String& formatName,
                                                           const juce::String& file, const juce::String& name)
{
    auto& plugins = engine.getPluginManager();

    for (auto* format : plugins.pluginFormatManager.getFormats())
    {
        if (format->getName() != formatName)
            continue;

        juce::OwnedArray<juce::PluginDescription> found;
        plugins.knownPluginList.scanAndAddFile (file, true, found, *format);

        for (auto* d : found)
            if (d->name == name)
                return std::make_unique<juce::PluginDescription> (*d);
    }

    return {};
}

} // namespace kalvo::test
