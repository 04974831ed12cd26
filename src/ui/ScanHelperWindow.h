#pragma once

#include "engine/Engine.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

/** The helper's engine: every default, except that it neither opens nor lists
    audio devices. */
class ScanHelperEngineBehaviour : public engine::EngineBehaviour
{
public:
    bool autoInitialiseDeviceManager() override { return false; }
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>&) override {}
};

/** The window of "--plugin-scan-helper": the plug-in list with JUCE's scanning
    buttons over an engine of its own, which opens no audio device. Scans use the
    out-of-process scanner. Its close button quits. Message thread. */
class ScanHelperWindow : public juce::DocumentWindow
{
public:
    /** workerExecutable: what the scanner starts as its worker; empty: this executable. */
    explicit ScanHelperWindow (const juce::File& workerExecutable = {});
    ~ScanHelperWindow() override;

    void closeButtonPressed() override;

    engine::Engine& getEngine() noexcept { return *engine; }
    juce::PluginListComponent* getPluginList() const;

    static constexpr int width = 800, height = 600;

private:
    std::unique_ptr<engine::Engine> engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanHelperWindow)
};

} // namespace kalvo
