#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "base/FactoryResources.h"
#include "base/Logger.h"
#include "core/recording/ProjectAudioExport.h"
#include "ui/dialogs/WelcomeDialog.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** The log lines written since the given length of the log file, flushed first. */
juce::StringArray logLinesSince (juce::int64 offset)
{
    Logger::instance().flush();
    const auto text = Logger::instance().getLogFile().loadFileAsString();
    return juce::StringArray::fromLines (text.substring ((int) std::min<juce::int64> (offset, text.length())));
}

juce::int64 logLength()
{
    Logger::instance().flush();
    return Logger::instance().getLogFile().getSize();
}

/** Peak of a rendered file over all its channels, 0 when it does not read. */
float peakOfFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return 0.0f;

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio.getMagnitude (0, audio.getNumSamples());
}

class ExampleProjectsTest : public MainWindowTest
{
public:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

        ignoreXErrorsAsTheApplicationDoes();
        MainWindowTest::SetUp();
        folder.createDirectory();
    }

    void TearDown() override
    {
        main.reset();
        folder.deleteRecursively();
    }

    juce::File folder = juce::File::createTempFile ("kalvo_examples_test");
};
} // namespace

TEST (ExampleProjects, TheFactoryShipsSixExamplesEachWithAFamilyOfNodes)
{
    const auto& examples = resources::listFiles (resources::Kind::demoProjects);
    juce::StringArray names;

    for (const auto& e : examples)
        names.add (e.name);

    EXPECT_EQ (names, juce::StringArray ({ "GenerativeStyles", "LiveCoding", "MasteredMix", "ModulationMatrix",
                                           "PatternsAndSynths", "SampleSources" }));

    for (const auto& e : examples)
    {
        const auto xml = juce::parseXML (e.file);
        ASSERT_NE (xml, nullptr) << e.fileName;
        EXPECT_TRUE (xml->hasTagName ("KalvoProject")) << e.fileName;
        // Nothing in a shipped file may point into the machine that made it.
        EXPECT_FALSE (e.file.loadFileAsString().contains (juce::File::getCurrentWorkingDirectory().getFullPathName()))
            << e.fileName;
    }
}

TEST_F (ExampleProjectsTest, EachExampleOpensFromTheWelcomeWindowWithoutAWarningAndSoundsInItsFirstBar)
{
    const auto& examples = resources::listFiles (resources::Kind::demoProjects);
    ASSERT_FALSE (examples.empty()) << "the factory content holds no example projects";

    for (int i = 0; i < (int) examples.size(); ++i)
    {
        const auto name = examples[(size_t) i].name;
        SCOPED_TRACE (name.toStdString());
        const auto logStart = logLength();

        main->getDialogs().getDialogSettings().welcomeShown = false;
        main->getDialogs().showWelcomeIfNeeded();
        ASSERT_TRUE (pumpUntil ([] { return findDialog ("Welcome") != nullptr; }));
        auto* welcome = dynamic_cast<WelcomeDialog*> (findDialog ("Welcome")->getContentComponent());
        ASSERT_NE (welcome, nullptr);

        welcome->getExampleBox().setSelectedId (i + 1, juce::sendNotification);
        welcome->getOpenDemoButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([this] { return main->getStatus().startsWith ("Demo: "); })) << main->getStatus();
        flushMessages();

        EXPECT_EQ (main->getStatus(), "Demo: " + WelcomeDialog::makeDisplayName (name));
        EXPECT_GE (project().getNodes().size(), 4u);

        for (const auto& line : logLinesSince (logStart))
            EXPECT_FALSE (line.contains (" WARN ") || line.contains ("ERROR")) << line;

        // One bar of the project as a musician exports it (through the master track and its chain).
        AudioExportSettings settings;
        settings.target = folder.getChildFile (name + ".wav");
        settings.lengthBeats = 4.0;
        ProjectAudioExport exportJob (project(), project(), project(), settings);
        ASSERT_TRUE (exportJob.start()) << exportJob.getError();
        ASSERT_TRUE (exportJob.run()) << exportJob.getError();

        const auto peak = peakOfFile (settings.target);
        EXPECT_GT (juce::Decibels::gainToDecibels (peak), -40.0f) << "peak " << peak;
        EXPECT_LE (peak, 1.0f);
    }
}
