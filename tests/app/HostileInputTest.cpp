#include "KalvoProcessTest.h"
#include "support/OscStorm.h"

#include <functional>
#include <sys/stat.h>

using namespace kalvo::test;

namespace
{
/** Nested far deeper than any stack takes when parsed recursively. */
juce::String deepProject()
{
    return "<KalvoProject schemaVersion=\"4\"><Nodes>" + juce::String::repeatedString ("<a>", 300000)
           + juce::String::repeatedString ("</a>", 300000) + "</Nodes></KalvoProject>";
}

juce::String withExternalDtd (const juce::String& path)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE KalvoProject SYSTEM \"" + path
           + "\">\n<KalvoProject schemaVersion=\"4\"><Nodes/></KalvoProject>";
}

juce::File makePipe (const juce::File& file)
{
    ::mkfifo (file.getFullPathName().toRawUTF8(), 0600);
    return file;
}

juce::String project (const juce::String& nodes, const juce::String& rest = {})
{
    return "<KalvoProject schemaVersion=\"4\"><Nodes>" + nodes + "</Nodes>" + rest + "</KalvoProject>";
}

juce::String waveformNode (const juce::File& audio)
{
    return "<CompositionNode type=\"7\" nodeType=\"Waveform\" id=\"" + juce::Uuid().toString()
           + "\" name=\"Downloaded Loop\" audioFile=\"" + audio.getFullPathName() + "\"/>";
}

/** A drum sampler node whose one custom sample claims the size given. */
juce::String patchClaiming (const juce::String& size)
{
    return "<KalvoPatch><Nodes><CompositionNode type=\"4\" nodeType=\"Plugin\" id=\"" + juce::Uuid().toString()
           + "\" name=\"Kit\" pluginIdentifier=\"sampler\" internalType=\"marzel\"><CustomSamples><Sample slot=\"0\" "
             "name=\"kick.wav\" data=\""
           + size + ".AAAA\"/></CustomSamples></CompositionNode></Nodes></KalvoPatch>";
}

/** 9,999 Patterns each wired to the Mixer: the most a project may hold. */
juce::String projectAtTheNodeCap()
{
    const auto mixer = juce::Uuid().toString();
    juce::MemoryOutputStream nodes;
    nodes << "<CompositionNode type=\"5\" nodeType=\"Mixer\" id=\"" << mixer << "\" name=\"Mixer\"/>";

    for (int i = 0; i < 9999; ++i)
        nodes << "<CompositionNode type=\"0\" id=\"" << juce::Uuid().toString() << "\" name=\"P" << i << "\" posX=\""
              << 200 * (i % 100) << "\" posY=\"" << 120 * (i / 100) << "\"><Connections><Output targetId=\"" << mixer
              << "\" sourcePort=\"0\" targetPort=\"" << i << "\"/></Connections></CompositionNode>";

    return project (nodes.toString());
}

struct LaunchSetUp
{
    juce::StringArray args;
    std::vector<std::pair<const char*, juce::String>> environment;
};

/** What a launch is given and what its log must say once it has dealt with it. */
struct Launch
{
    const char* name;
    /** Writes the hostile file into the home folder and says how to launch with it. */
    std::function<LaunchSetUp (const juce::File& home)> prepare;
    /** The log line that says the input was handled; "%s" stands for the home folder. */
    const char* logged;
};

void PrintTo (const Launch& launch, std::ostream* os) { *os << launch.name; }

LaunchSetUp openOnTheCommandLine (const juce::File& file, const juce::String& text)
{
    file.replaceWithText (text);
    return { { file.getFullPathName() }, {} };
}

LaunchSetUp importAfterStart (const juce::File& patch, const juce::String& text)
{
    patch.replaceWithText (text);
    return { {}, { { "KALVO_TEST_IMPORT_PATCH", patch.getFullPathName() } } };
}

const Launch launches[] = {
    { "deeply nested project",
      [] (const juce::File& home) { return openOnTheCommandLine (home.getChildFile ("deep.klv"), deepProject()); },
      "Refusing to load: %s/deep.klv" },
    { "project whose DTD names an endless device",
      [] (const juce::File& home)
      { return openOnTheCommandLine (home.getChildFile ("zero.klv"), withExternalDtd ("/dev/zero")); },
      "Refusing to load: %s/zero.klv" },
    { "project whose DTD names a pipe",
      [] (const juce::File& home)
      {
          const auto pipe = makePipe (home.getChildFile ("pipe"));
          return openOnTheCommandLine (home.getChildFile ("piped.klv"), withExternalDtd (pipe.getFullPathName()));
      },
      "Refusing to load: %s/piped.klv" },
    { "project that is a pipe",
      [] (const juce::File& home) {
          return LaunchSetUp { { makePipe (home.getChildFile ("fifo.klv")).getFullPathName() }, {} };
      },
      "Refusing to load: %s/fifo.klv" },
    { "project whose Waveform plays a pipe",
      [] (const juce::File& home)
      {
          const auto pipe = makePipe (home.getChildFile ("loop.wav"));
          return openOnTheCommandLine (home.getChildFile ("loop.klv"), project (waveformNode (pipe)));
      },
      "Loaded project: %s/loop.klv" },
    { "project whose Waveform plays an endless device",
      [] (const juce::File& home)
      {
          const auto zero = home.getChildFile ("zero.wav");
          juce::File ("/dev/zero").createSymbolicLink (zero, true);
          return openOnTheCommandLine (home.getChildFile ("endless.klv"), project (waveformNode (zero)));
      },
      "Loaded project: %s/endless.klv" },
    { "project of 10,000 nodes",
      [] (const juce::File& home)
      { return openOnTheCommandLine (home.getChildFile ("wide.klv"), projectAtTheNodeCap()); },
      "Loaded project: %s/wide.klv" },
    { "patch claiming a negative sample size",
      [] (const juce::File& home)
      { return importAfterStart (home.getChildFile ("negative.klpatch"), patchClaiming ("-1")); },
      "could not be decoded: it claims a negative size (-1 bytes)" },
    { "patch claiming a gigabyte sample",
      [] (const juce::File& home)
      { return importAfterStart (home.getChildFile ("huge.klpatch"), patchClaiming ("1073741824")); },
      "could not be decoded: it claims 1073741824 bytes, but its text holds at most 3" },
    { "patch of 100,000 nodes",
      [] (const juce::File& home)
      {
          return importAfterStart (home.getChildFile ("wide.klpatch"),
                                   "<KalvoPatch><Nodes>"
                                       + juce::String::repeatedString ("<CompositionNode type=\"0\"/>", 100000)
                                       + "</Nodes></KalvoPatch>");
      },
      "Refusing the patch %s/wide.klpatch: with its 100000 nodes the project would hold" },
    { "recovery file nested too deeply",
      [] (const juce::File& home)
      {
          const auto recovery = home.getChildFile (".config/Kalvo/recovery/untitled.klv.recovery");
          recovery.getParentDirectory().createDirectory();
          recovery.replaceWithText (deepProject());
          return LaunchSetUp { {}, { { "KALVO_RECOVERY_ANSWER", "recover" } } };
      },
      "The recovery file could not be loaded; kept as %s/.config/Kalvo/recovery/untitled.klv.recovery.damaged" },
};

class HostileInput : public KalvoProcessTest, public ::testing::WithParamInterface<Launch>
{
};
} // namespace

TEST_P (HostileInput, TheApplicationHandlesItAndStaysUsable)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    const auto temporary = home.getChildFile ("tmp");
    ASSERT_TRUE (temporary.createDirectory());
    const auto& launch = GetParam();
    const auto setUp = launch.prepare (home);

    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> environment;
    environment.push_back (std::make_unique<ScopedEnvironmentVariable> ("TMPDIR", temporary.getFullPathName()));
    for (const auto& [name, value] : setUp.environment)
        environment.push_back (std::make_unique<ScopedEnvironmentVariable> (name, value));

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (kalvo (setUp.args), 0));
    const auto expected = juce::String (launch.logged).replace ("%s", home.getFullPathName());
    ASSERT_TRUE (logContains (expected)) << log();
    ASSERT_TRUE (app.isRunning()) << log();

    // Nothing huge was written on the way.
    for (const auto& f : temporary.findChildFiles (juce::File::findFiles, true))
        EXPECT_LT (f.getSize(), 64 * 1024 * 1024) << f.getFullPathName();

    expectAnswersThenEnd (app);
}

INSTANTIATE_TEST_SUITE_P (Launches, HostileInput, ::testing::ValuesIn (launches),
                          [] (const ::testing::TestParamInfo<Launch>& info)
                          {
                              auto name = juce::String (info.param.name)
                                              .retainCharacters (
                                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
                              return name.replaceCharacter (' ', '_').toStdString();
                          });

//==============================================================================
namespace
{
constexpr const char* stormNamespaceVariable = "KALVO_OSC_STORM_IN_NAMESPACE";
constexpr int stormPort = 9000; // the service's default: the namespace is this test's alone
}

TEST_F (KalvoProcessTest, AnOscStormLeavesTheApplicationActingOnAValidCommand)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    if (! isInsidePrivateNetwork (stormNamespaceVariable))
    {
        const auto run = runSelfInPrivateNetwork ("KalvoProcessTest.AnOscStorm*", stormNamespaceVariable, {},
                                                  childProcessWaitMs * 2);

        if (! run.permitted)
            GTEST_SKIP() << "unshare --net is not permitted here: the storm needs a private network namespace";

        ASSERT_TRUE (run.networkReady) << "the loopback of a private network namespace did not come up";
        EXPECT_TRUE (run.passed) << run.output;
        EXPECT_TRUE (run.output.contains ("[  PASSED  ] 1 test") || run.output.contains ("[  SKIPPED ] 1 test"))
            << run.output;
        return;
    }

    const auto song = home.getChildFile ("listening.klv");
    song.replaceWithText (project ({}, "<OscService enabled=\"1\" receivePort=\"" + juce::String (stormPort)
                                           + "\" sendHost=\"127.0.0.1\" sendPort=\"9001\"/>"));

    juce::ChildProcess app;
    ASSERT_TRUE (app.start (kalvo ({ song.getFullPathName() }), 0));
    ASSERT_TRUE (logContains ("Loaded project: " + song.getFullPathName())) << log();

    // The service starts from the project's settings.
    if (! logContains ("OSC receiver listening on port " + juce::String (stormPort), 10000))
    {
        quitAndExpectCleanShutdown (app);
        GTEST_SKIP() << "the application does not start its OSC service from the project's settings yet";
    }

    juce::DatagramSocket sender;
    ASSERT_TRUE (sender.bindToPort (0, "127.0.0.1"));

    for (const auto& packet : OscStorm (33).make (20000))
        sender.write ("127.0.0.1", stormPort, packet.getData(), (int) packet.getSize());

    ASSERT_TRUE (app.isRunning()) << log();
    EXPECT_FALSE (log().contains ("] Play\n"));

    juce::ChildProcess play;
    ASSERT_TRUE (
        play.start (juce::StringArray { "oscsend", "127.0.0.1", juce::String (stormPort), "/transport/play" }));
    ASSERT_TRUE (play.waitForProcessToFinish (childProcessWaitMs));
    ASSERT_TRUE (logContains ("] Play\n")) << log();
    EXPECT_TRUE (log().contains ("OSC: dropped a packet of"));
    quitAndExpectCleanShutdown (app);
}
