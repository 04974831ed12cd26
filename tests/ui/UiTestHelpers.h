#pragma once

#include "core/ExtendedUIBehaviour.h"
#include "engine/Edit.h"
#include "engine/plugins/ExternalPlugin.h"
#include "support/ChildProcessHelpers.h"
#include "support/EngineTestHelpers.h"
#include "ui/PluginWindow.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace kalvo::test
{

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

inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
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
