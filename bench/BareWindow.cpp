// The floor of kalvo_appidle_bench: a JUCE application with one DocumentWindow
// around an empty component, sized and shown as Kalvo's main window is, doing
// nothing else. Like Kalvo it tells the bench it is ready with a line in
// $KALVO_LOG_DIR/kalvo_<pid>.log naming the file it was given.
#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

namespace
{
class BareWindowApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "KalvoBareWindow"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        window = std::make_unique<juce::DocumentWindow> (
            "Bare window",
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (new juce::Component(), false);
        window->setResizable (true, true);

        // Kalvo's main window takes nine tenths of the display's user area.
        auto size = juce::Rectangle<int> (1600, 1000);
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            size = { juce::jmax (1024, (int) (0.9 * display->userArea.getWidth())),
                     juce::jmax (700, (int) (0.9 * display->userArea.getHeight())) };

        window->centreWithSize (size.getWidth(), size.getHeight());
        window->setVisible (true);

        const auto logs = juce::File (juce::SystemStats::getEnvironmentVariable ("KALVO_LOG_DIR", {}));
        if (logs.getFullPathName().isNotEmpty() && logs.createDirectory())
            logs.getChildFile ("kalvo_" + juce::String ((int) getpid()) + ".log")
                .replaceWithText ("Loaded project: " + commandLine.unquoted() + "\n");
    }

    void shutdown() override { window.reset(); }
    void systemRequestedQuit() override { quit(); }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

START_JUCE_APPLICATION (BareWindowApplication)
