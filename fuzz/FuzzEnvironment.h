#pragma once

#include "core/project/KalvoProject.h"
#include "core/persistence/SampleStateIO.h"
#include "engine/Engine.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

namespace kalvo::fuzz
{

/** Settings in a private temporary folder, so that no run touches the user's. */
struct FuzzStorage : public engine::PropertyStorage
{
    explicit FuzzStorage (const juce::File& f) : PropertyStorage ("KalvoFuzz"), folder (f) {}
    juce::File getAppPrefsFolder() override { return folder; }
    juce::File folder;
};

/** One engine and one project for a whole fuzzing run, made on first use; the
    sample store and scratch files live in a temporary folder of the run. The
    project's clock moves only when told to. */
struct FuzzEnvironment
{
    /** Never destroyed at exit, where the statics it uses may already be gone:
        call shutdown() before returning from main. */
    static FuzzEnvironment& get()
    {
        static auto* environment = new FuzzEnvironment();
        return *environment;
    }

    void shutdown()
    {
        project.reset();
        engine.reset();
        folder.deleteRecursively();
    }

    juce::File folder = juce::File::createTempFile ("kalvo_fuzz");
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<KalvoProject> project;

private:
    FuzzEnvironment()
    {
        folder.createDirectory();
        setenv (SampleStateIO::storeFolderVariable, folder.getChildFile ("store").getFullPathName().toRawUTF8(), 1);
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        engine = std::make_unique<engine::Engine> (std::make_unique<FuzzStorage> (folder),
                                                   std::make_unique<engine::UIBehaviour>());

        KalvoProject::ClockOptions options;
        options.mode = PolyrhythmClock::TimerMode::manual;
        options.timeSource = [] { return (juce::int64) 1000; };
        project = std::make_unique<KalvoProject> (*engine, options);
    }
};

} // namespace kalvo::fuzz
