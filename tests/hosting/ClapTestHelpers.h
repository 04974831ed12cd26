/*
 * Gives the hosting tests their modules, descriptions, instances, counters and log capture. A
 * plug-in name goes through findClapDescription, which lists a module afresh, and then through
 * createClapInstance, which opens the match. The counters are read straight from the module's
 * library, past the host. Lookups return null when they find nothing, so callers check the result
 * before using it.
 */
#pragma once

#include "hosting/CLAPPluginFormat.h"
#include "hosting/CLAPPluginInstance.h"
#include "TestClapStats.h"
#include "support/ChildProcessHelpers.h"
#include "support/MessageLoopWaits.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace kalvo::test
{

inline juce::File getTestClapFolder() { return juce::File (KALVO_TEST_PLUGIN_DIR).getChildFile ("clap"); }

inline juce::File getTestClapModule (const juce::String& name = "KalvoTestClap")
{
    return getTestClapFolder().getChildFile (name + ".clap");
}

/** The counters of a test module (the module is the one the host has loaded). */
inline KalvoTestClapStats& getTestClapStats (const juce::String& name = "KalvoTestClap")
{
    // Static, so an opened library stays loaded until the process ends. That keeps the returned
    // reference valid and lets the counters carry on after the last instance is gone.
    static std::map<juce::String, std::unique_ptr<juce::DynamicLibrary>> libraries;
    auto& library = libraries[name];

    if (library == nullptr)
    {
        library = std::make_unique<juce::DynamicLibrary>();
        library->open (getTestClapModule (name).getFullPathName());
    }

    auto fn = (KalvoTestClapStatsFunction) library->getFunction ("kalvo_test_clap_stats");
    jassert (fn != nullptr);
    return *fn();
}

inline std::unique_ptr<juce::PluginDescription> findClapDescription (const juce::String& pluginName,
                                                                     const juce::String& module = "KalvoTestClap")
{
    juce::CLAPPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, getTestClapModule (module).getFullPathName());

    for (auto* d : found)
        if (d->name == pluginName)
            return std::make_unique<juce::PluginDescription> (*d);

    return {};
}

inline std::unique_ptr<juce::CLAPPluginInstance> createClapInstance (const juce::String& pluginName,
                                                                     const juce::String& module = "KalvoTestClap")
{
    auto description = findClapDescription (pluginName, module);

    if (description == nullptr)
        return {};

    juce::CLAPPluginFormat format;
    juce::String error;
    auto instance = format.createInstanceForDescription (*description, error);
    // The format returns a base-class pointer; release passes ownership on to the new, more
    // specific pointer. A failed creation gives null here, and its error text is not passed on.
    return std::unique_ptr<juce::CLAPPluginInstance> (dynamic_cast<juce::CLAPPluginInstance*> (instance.release()));
}

/** Collects what JUCE's logger is given while alive. */
struct CapturedJuceLog : public juce::Logger
{
    // Remembers the logger that was active and puts it back on destruction, so captures may be
    // nested as long as they end in reverse order.
    CapturedJuceLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~CapturedJuceLog() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        // Messages can arrive from other threads while a test searches the lines, so both sides
        // take this lock.
        const juce::ScopedLock sl (lock);
        lines.add (message);
    }

    bool contains (const juce::String& text) const
    {
        const juce::ScopedLock sl (lock);

        for (auto& line : lines)
            if (line.contains (text))
                return true;

        return false;
    }

    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray lines;
};

} // namespace kalvo::test
