/*
 * Launches the real application as a child process, gives it harmful or oversized input and checks
 * through its log that it coped. A table of launches feeds one parameterised test: each entry
 * writes its files into the test's home folder, the application starts with the arguments and
 * environment returned, and the expected log text is awaited. Two further tests flood the OSC port
 * from inside a private network namespace, which they enter by running themselves again. The last
 * compares resident memory before, during and after a large project. Input must be in place, and a
 * log line awaited, before the next step relies on it.
 */
#include "KalvoProcessTest.h"
#include "support/OscStorm.h"
#include "support/TestChildProcess.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kalvo::test;

namespace
{
/** Nested far deeper than any stack takes when parsed recursively. */
juce::String deepProject()
{
    // The tags balance, so the text is well formed and its depth is what makes it hostile. It
    // comes to about 2.1 MB: 300,000 times three characters to open and four to close.
    return "<KalvoProject schemaVersion=\"4\"><Nodes>" + juce::String::repeatedString ("<a>", 300000)
           + juce::String::repeatedString ("</a>", 300000) + "</Nodes></KalvoProject>";
}

// The project itself is tiny and empty; the harm lies in the system identifier, which a parser
// that resolves external DTDs would open and read. The path goes in unescaped, so it must hold no
// quotation mark.
juce::String withExternalDtd (const juce::String& path)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE KalvoProject SYSTEM \"" + path
           + "\">\n<KalvoProject schemaVersion=\"4\"><Nodes/></KalvoProject>";
}

/** What a regular file takes on the disk (a sparse one little); 0 for anything else. */
juce::int64 diskBytesOf (const juce::File& file)
{
    struct stat info;
    // st_blocks counts units of 512 bytes really allocated, so a file stretched to 300 MB by
    // truncate counts for its few written blocks. lstat looks at a link itself, not its target, so
    // a link to /dev/zero gives 0, as does a path that cannot be examined.
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode)
               ? (juce::int64) info.st_blocks * 512
               : 0;
}

// Puts a named pipe at the path and returns the path, so that calls can be nested. Nothing in
// these tests writes into such a pipe, so a plain blocking open for reading would wait for ever.
// The parent folder must exist already, since mkfifo makes none.
juce::File makePipe (const juce::File& file)
{
    ::mkfifo (file.getFullPathName().toRawUTF8(), 0600);
    return file;
}

// Both arguments are raw XML, put in without escaping. The second lands beside the Nodes element,
// where the OSC settings go.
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
    // The data attribute is the claimed size, a dot and then the encoded text, for example
    // "1073741824.AAAA". Four characters of six bits carry 24 bits, so the text holds at most 3
    // bytes whatever the size says.
    return "<KalvoPatch><Nodes><CompositionNode type=\"4\" nodeType=\"Plugin\" id=\"" + juce::Uuid().toString()
           + "\" name=\"Kit\" pluginIdentifier=\"sampler\" internalType=\"marzel\"><CustomSamples><Sample slot=\"0\" "
             "name=\"kick.wav\" data=\""
           + size + ".AAAA\"/></CustomSamples></CompositionNode></Nodes></KalvoPatch>";
}

/** 9,999 Patterns each wired to the Mixer: the most a project may hold. */
juce::String projectAtTheNodeCap()
{
    // The id is drawn before the loop because each Pattern's connection has to name it as its
    // target.
    const auto mixer = juce::Uuid().toString();
    juce::MemoryOutputStream nodes;
    nodes << "<CompositionNode type=\"5\" nodeType=\"Mixer\" id=\"" << mixer << "\" name=\"Mixer\"/>";

    // The Patterns lie in a grid 100 wide, each on a Mixer port of its own: number 250 gets posX
    // 200 * 50 = 10000, posY 120 * 2 = 240 and port 250. With the Mixer the project holds 10,000
    // nodes.
    for (int i = 0; i < 9999; ++i)
        nodes << "<CompositionNode type=\"0\" id=\"" << juce::Uuid().toString() << "\" name=\"P" << i << "\" posX=\""
              << 200 * (i % 100) << "\" posY=\"" << 120 * (i / 100) << "\"><Connections><Output targetId=\"" << mixer
              << "\" sourcePort=\"0\" targetPort=\"" << i << "\"/></Connections></CompositionNode>";

    return project (nodes.toString());
}

/** A file of the application's own folder, its folder made. */
juce::File appFile (const juce::File& home, const juce::String& relativePath)
{
    // Just the folder is created, not the file: mkfifo fails if the name is already taken, and
    // neither a pipe nor a link can be made in a folder that does not exist.
    const auto file = home.getChildFile (".config/Kalvo").getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    return file;
}

/** The presets folder of the home folder's user, made. */
juce::File presetsFolder (const juce::File& home)
{
    const auto folder = home.getChildFile ("Documents/Kalvo/Presets");
    folder.createDirectory();
    return folder;
}

juce::File linkToEndlessDevice (const juce::File& file)
{
    // The object the call is made on is the target; the argument is the link to create.
    juce::File ("/dev/zero").createSymbolicLink (file, true);
    return file;
}


// What an entry hands back to the test: the command line arguments, and the variables to set in
// the test's own process before the launch so that the child inherits them.
struct LaunchSetUp
{
    juce::StringArray args;
    std::vector<std::pair<const char*, juce::String>> environment;
};

/** What a launch is given and what its log must say once it has dealt with it. */
struct Launch
{
    // Describes the case in failure messages and, with its punctuation removed, becomes part of
    // the test's name, so two entries must still differ after that.
    const char* name;
    /** Writes the hostile file into the home folder and says how to launch with it. */
    std::function<LaunchSetUp (const juce::File& home)> prepare;
    /** The log line that says the input was handled; "%s" stands for the home folder. */
    const char* logged;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Launch.
// Without it a failure would show the bytes of the struct instead of the entry's name.
void PrintTo (const Launch& launch, std::ostream* os) { *os << launch.name; }

// Writes the text to the file and makes its full path the single argument of the launch.
LaunchSetUp openOnTheCommandLine (const juce::File& file, const juce::String& text)
{
    file.replaceWithText (text);
    return { { file.getFullPathName() }, {} };
}

/** A project in the folder "songs" whose legacy edit is named by the path given; an edit lies in the home folder. */
LaunchSetUp openNamingEditFile (const juce::File& home, const juce::String& projectName, const juce::String& editPath)
{
    // The edit file really exists, so a refusal cannot come from its being absent. It lies one
    // level above "songs", which makes "../edit.xml" in a project there point at it.
    home.getChildFile ("edit.xml").replaceWithText ("<EDIT/>");
    home.getChildFile ("songs").createDirectory();
    return openOnTheCommandLine (home.getChildFile ("songs").getChildFile (projectName),
                                 "<KalvoProject schemaVersion=\"4\" editFile=\"" + editPath
                                     + "\"><Nodes/></KalvoProject>");
}

// Leaves the command line empty and names the patch in an environment variable, so the application
// starts without a project to open.
LaunchSetUp importAfterStart (const juce::File& patch, const juce::String& text)
{
    patch.replaceWithText (text);
    return { {}, { { "KALVO_TEST_IMPORT_PATCH", patch.getFullPathName() } } };
}

// Each entry becomes one test with its own call of prepare. An expected text may be just part of a
// log line, which lets an entry leave out what it does not fix, such as a total.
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
          // The project is a regular file and the pipe is reached only by following its DTD, so a
          // check on the project file's own type would not catch this.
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
          // Here the expected line reports success: audio that cannot be read must not keep the
          // project that names it from loading.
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
          // The expected text stops before the total, which also depends on how many nodes the
          // open project holds already.
          return importAfterStart (home.getChildFile ("wide.klpatch"),
                                   "<KalvoPatch><Nodes>"
                                       + juce::String::repeatedString ("<CompositionNode type=\"0\"/>", 100000)
                                       + "</Nodes></KalvoPatch>");
      },
      "Refusing the patch %s/wide.klpatch: with its 100000 nodes the project would hold" },
    { "preferences file that is a pipe",
      [] (const juce::File& home)
      {
          // The expected text names the home folder twice, because the log must also say under
          // which name the pipe was kept.
          makePipe (appFile (home, "preferences.xml"));
          return LaunchSetUp {};
      },
      "Preferences file %s/.config/Kalvo/preferences.xml is damaged (the file is a named pipe, not a regular "
      "file); using the default preferences. The damaged file was kept as "
      "%s/.config/Kalvo/preferences.xml.damaged" },
    { "preferences file linked to an endless device",
      [] (const juce::File& home)
      {
          linkToEndlessDevice (appFile (home, "preferences.xml"));
          return LaunchSetUp {};
      },
      "Preferences file %s/.config/Kalvo/preferences.xml is damaged (the file is a device, not a regular file)" },
    { "recent files list that is a pipe",
      [] (const juce::File& home)
      {
          makePipe (appFile (home, "recent.txt"));
          return LaunchSetUp {};
      },
      "The recent files list %s/.config/Kalvo/recent.txt is not read: the file is a named pipe, not a regular file" },
    { "recovery note that is a pipe",
      [] (const juce::File& home)
      {
          // The recovery file is a proper empty project and just the note beside it is a pipe, so
          // this exercises the reading of the note. The variable supplies the answer about the
          // recovery, with nobody there to give it.
          appFile (home, "recovery/untitled.klv.recovery").replaceWithText (project ({}));
          makePipe (appFile (home, "recovery/untitled.klv.recovery.origin"));
          return LaunchSetUp { {}, { { "KALVO_RECOVERY_ANSWER", "discard" } } };
      },
      "Ignoring the recovery note %s/.config/Kalvo/recovery/untitled.klv.recovery.origin: the file is a named "
      "pipe, not a regular file" },
    { "recovery file that is a pipe",
      [] (const juce::File& home)
      {
          // No answer is supplied, unlike in the two entries whose recovery file is a regular one:
          // the file is expected to be ignored.
          makePipe (appFile (home, "recovery/untitled.klv.recovery"));
          return LaunchSetUp {};
      },
      "Ignoring the recovery file %s/.config/Kalvo/recovery/untitled.klv.recovery: the file is a named pipe" },
    { "crash report that is a pipe",
      [] (const juce::File& home)
      {
          // The log is expected to name the report with ".reported" before its extension, so the
          // name made here and the one in the expected text differ on purpose.
          makePipe (home.getChildFile ("crashes/crash_7_1700000000.txt"));
          return LaunchSetUp {};
      },
      "The crash report %s/crashes/crash_7_1700000000.reported.txt is not offered: the file is a named pipe" },
    { "crash report linked to an endless device",
      [] (const juce::File& home)
      {
          linkToEndlessDevice (home.getChildFile ("crashes/crash_7_1700000000.txt"));
          return LaunchSetUp {};
      },
      "The crash report %s/crashes/crash_7_1700000000.reported.txt is not offered: the file is a device" },
    { "crash report of 300 MB",
      [] (const juce::File& home)
      {
          // Sparse: it takes no room on the disk.
          const auto report = home.getChildFile ("crashes/crash_7_1700000000.txt");
          // The text has to be written first: the truncate that follows extends the file with zero
          // bytes to 314,572,800 bytes, which the log gives as 300.0 MB, and leaves this first
          // line at its start.
          report.replaceWithText ("Kalvo 1.3.2\n");
          ::truncate (report.getFullPathName().toRawUTF8(), 300 * 1024 * 1024);
          return LaunchSetUp {};
      },
      "The crash report %s/crashes/crash_7_1700000000.reported.txt is 300.0 MB: only its start and end are shown" },
    { "presets folder holding two links to itself",
      [] (const juce::File& home)
      {
          // Both links point back at the folder that holds them, so a scan that follows links
          // finds twice as many paths at each level: 1,024 of them ten levels down. A count of 1
          // shows that Pad.klp was met once.
          const auto presets = presetsFolder (home);
          presets.createSymbolicLink (presets.getChildFile ("a"), true);
          presets.createSymbolicLink (presets.getChildFile ("b"), true);
          presets.getChildFile ("Pad.klp").replaceWithText (
              "<KalvoPreset><Metadata name=\"Pad\" category=\"Pattern\"/><NodeState/></KalvoPreset>");
          return LaunchSetUp {};
      },
      "PresetManager: scanned 1 presets" },
    { "preset of 100,000 tags",
      [] (const juce::File& home)
      {
          // The tags run from tag0 to tag99999 and are all different, so dropping duplicates would
          // not make the list shorter.
          juce::StringArray tags;
          for (int i = 0; i < 100000; ++i)
              tags.add ("tag" + juce::String (i));
          presetsFolder (home)
              .getChildFile ("Flood.klp")
              .replaceWithText ("<KalvoPreset><Metadata name=\"Flood\" category=\"Pattern\" tags=\""
                                + tags.joinIntoString (",") + "\"/><NodeState/></KalvoPreset>");
          return LaunchSetUp {};
      },
      "PresetManager: cut the tags of %s/Documents/Kalvo/Presets/Flood.klp: it has 100000 tags; only the first 32 "
      "are read" },
    { "preset nested too deeply",
      [] (const juce::File& home)
      {
          // A depth of 1,000 is well over the 128 levels in the message but far below the 300,000
          // of the deep project, so the stated limit is tested rather than the stack.
          presetsFolder (home)
              .getChildFile ("Deep.klp")
              .replaceWithText ("<KalvoPreset><Metadata name=\"Deep\" category=\"Pattern\"/><NodeState>"
                                + juce::String::repeatedString ("<a>", 1000)
                                + juce::String::repeatedString ("</a>", 1000) + "</NodeState></KalvoPreset>");
          return LaunchSetUp {};
      },
      "PresetManager: left out %s/Documents/Kalvo/Presets/Deep.klp: its elements are nested deeper than 128 levels" },
    { "preset over the size limit",
      [] (const juce::File& home)
      {
          // Sparse: it takes no room on the disk.
          const auto huge = presetsFolder (home).getChildFile ("Huge.klp");
          // The file is then stretched to 65 MB, one more than the 64 MB allowed. What follows the
          // text is zero bytes, not XML, so the expected message must name the size and not a
          // parsing error.
          huge.replaceWithText ("<KalvoPreset><Metadata name=\"Huge\" category=\"Pattern\"/>");
          ::truncate (huge.getFullPathName().toRawUTF8(), 65 * 1024 * 1024);
          return LaunchSetUp {};
      },
      "PresetManager: left out %s/Documents/Kalvo/Presets/Huge.klp: the file is larger than 64.0 MB" },
    { "preset whose file name is not UTF-8",
      [] (const juce::File& home)
      {
          // Built as a std::string because a juce::String holds Unicode text and cannot carry a
          // lone 0xff byte, which never occurs in valid UTF-8. The hex escape ends at the dot; a
          // hex digit in that place would be taken into it.
          const auto path = presetsFolder (home).getFullPathName().toStdString() + "/Pad\xff.klp";
          const auto fd = ::open (path.c_str(), O_CREAT | O_WRONLY, 0600);
          const char text[] = "<KalvoPreset><Metadata name=\"Pad\" category=\"Pattern\"/><NodeState/></KalvoPreset>";
          // The size less one leaves out the literal's terminating zero, which would otherwise end
          // up in the file.
          juce::ignoreUnused (::write (fd, text, sizeof (text) - 1));
          ::close (fd);
          return LaunchSetUp {};
      },
      // Named as its bytes read in Windows-1252.
      "PresetManager: left out %s/Documents/Kalvo/Presets/Pad\u00ff.klp: its name is not valid UTF-8" },
    { "project naming an edit file above its folder",
      [] (const juce::File& home) { return openNamingEditFile (home, "climb.klv", "../edit.xml"); },
      "The project's edit file %s/edit.xml lies outside the project's folder %s/songs; it is not read" },
    { "project naming an edit file by an absolute path",
      [] (const juce::File& home)
      { return openNamingEditFile (home, "reach.klv", home.getChildFile ("edit.xml").getFullPathName()); },
      "The project's edit file %s/edit.xml lies outside the project's folder %s/songs; it is not read" },
    { "project naming an edit file through a link out of its folder",
      [] (const juce::File& home)
      {
          // The folder is needed now, before openNamingEditFile makes it, because the link goes
          // inside it. The target need not exist yet. The project then names a plain "edit.xml"
          // that seems to lie in its own folder; resolving the link shows that it does not.
          home.getChildFile ("songs").createDirectory();
          home.getChildFile ("edit.xml").createSymbolicLink (home.getChildFile ("songs/edit.xml"), true);
          return openNamingEditFile (home, "linked.klv", "edit.xml");
      },
      "The project's edit file %s/songs/edit.xml lies outside the project's folder %s/songs; it is not read" },
    { "recovery file nested too deeply",
      [] (const juce::File& home)
      {
          const auto recovery = home.getChildFile (".config/Kalvo/recovery/untitled.klv.recovery");
          recovery.getParentDirectory().createDirectory();
          recovery.replaceWithText (deepProject());
          // The answer asks for the recovery, so the application tries to load the nested file.
          // The log must then show that the file was kept under another name rather than lost.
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

    // The application's temporary files are directed into the home folder, so the disk check at
    // the end of the test covers them too.
    const auto temporary = home.getChildFile ("tmp");
    ASSERT_TRUE (temporary.createDirectory());
    const auto& launch = GetParam();
    const auto setUp = launch.prepare (home);

    // Filled before the launch, since a child receives its environment when it starts. It is
    // declared before the process object and so destroyed after it.
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> environment;
    environment.push_back (std::make_unique<ScopedEnvironmentVariable> ("TMPDIR", temporary.getFullPathName()));
    for (const auto& [name, value] : setUp.environment)
        environment.push_back (std::make_unique<ScopedEnvironmentVariable> (name, value));

    TestChildProcess app;
    ASSERT_TRUE (app.start (kalvo (setUp.args)));
    // The text is decoded as UTF-8 because one entry holds a character outside ASCII. Each "%s" is
    // replaced, not just the first, as the preferences entry with two of them needs.
    const auto expected = juce::String::fromUTF8 (launch.logged).replace ("%s", home.getFullPathName());
    ASSERT_TRUE (logContains (expected)) << log();
    // The log line alone would not show that the application survived what it had just reported.
    ASSERT_TRUE (app.isRunning()) << log();

    // Nothing huge was written on the way (links, such as those to /dev/zero, are not followed).
    for (const auto& f : home.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        EXPECT_LT (diskBytesOf (f), 64 * 1024 * 1024) << f.getFullPathName();

    expectAnswersThenEnd (app);
}

INSTANTIATE_TEST_SUITE_P (Launches, HostileInput, ::testing::ValuesIn (launches),
                          [] (const ::testing::TestParamInfo<Launch>& info)
                          {
                              // GoogleTest accepts only letters, digits and underscores here.
                              // Spaces are kept at first and then turned into underscores, so
                              // "project of 10,000 nodes" becomes "project_of_10000_nodes".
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

/** Where a storm test runs: here, inside a private network namespace where
    it may use the service's default port; or it ran again in one, whose
    outcome the outer run has reported; or no namespace can be made here. */
enum class StormRun
{
    here,
    reported,
    notPermitted
};

// The outer run is not in a private network, so it starts this test program again in one, limited
// to the test named. That inner run comes through here too, gets "here" and does the real work,
// while the outer run passes on its result. The name is a filter pattern and must match a single
// test.
StormRun runInOwnNetwork (const char* test)
{
    if (isInsidePrivateNetwork (stormNamespaceVariable))
        return StormRun::here;

    const auto run = runSelfInPrivateNetwork (juce::String ("KalvoProcessTest.") + test, stormNamespaceVariable, {},
                                              childProcessWaitMs * 2);

    if (! run.permitted)
        return StormRun::notPermitted;

    // These are EXPECTs because an ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE (run.networkReady) << "the loopback of a private network namespace did not come up";
    EXPECT_TRUE (run.passed) << run.output;
    // A filter that matches no test still ends in success, with 0 tests passed, and so does a test
    // that skips itself. Asking for the count shows that the inner test really ran.
    EXPECT_TRUE (run.output.contains ("[  PASSED  ] 1 test")) << run.output;

    // The figures the inner run measured.
    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.startsWith ("Figures: "))
            std::printf ("%s\n", line.toRawUTF8());

    return StormRun::reported;
}

/** A project whose OSC service listens on the storm port. */
juce::String listeningProject()
{
    return project ({}, "<OscService enabled=\"1\" receivePort=\"" + juce::String (stormPort)
                            + "\" sendHost=\"127.0.0.1\" sendPort=\"9001\"/>");
}

/** The process's resident memory, in MB. */
double residentMegabytes (int pid)
{
    // The kernel gives the figure in kB after the label: "VmRSS:  204800 kB" is cut to "204800
    // kB", read as 204800 and returned as 200 MB.
    for (const auto& line :
         juce::StringArray::fromLines (juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString()))
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024.0;

    // Reached when the process has gone or its status holds no such line, so 0 means "not known"
    // rather than "no memory".
    return 0.0;
}

// The address sanitizer holds freed memory in its quarantine and its own pools, so a sanitized
// build's resident memory says nothing of what Kalvo keeps.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool residentMemoryIsKalvos = false;
#else
constexpr bool residentMemoryIsKalvos = true;
#endif
} // namespace

// Sends 20,000 storm packets to the listening application, then one valid play command, and
// expects that command to be carried out, the drops to be logged and the shutdown to be clean.
TEST_F (KalvoProcessTest, AnOscStormLeavesTheApplicationActingOnAValidCommand)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    if (const auto where = runInOwnNetwork ("AnOscStorm*"); where != StormRun::here)
    {
        if (where == StormRun::notPermitted)
            GTEST_SKIP() << "unshare --net is not permitted here: the storm needs a private network namespace";
        // The inner run has done the whole test by now and its failures are already recorded, so
        // the outer run must not go on to the default port.
        return;
    }

    const auto song = home.getChildFile ("listening.klv");
    song.replaceWithText (listeningProject());

    TestChildProcess app;
    ASSERT_TRUE (app.start (kalvo ({ song.getFullPathName() })));
    ASSERT_TRUE (logContains ("Loaded project: " + song.getFullPathName())) << log();
    // The port must be open before the first packet goes out: UDP does not hold datagrams for a
    // receiver that starts later.
    ASSERT_TRUE (logContains ("OSC receiver listening on port " + juce::String (stormPort))) << log();

    juce::DatagramSocket sender;
    // Port 0 lets the system choose a free port to send from.
    ASSERT_TRUE (sender.bindToPort (0, "127.0.0.1"));

    for (const auto& packet : OscStorm (33).make (20000))
        sender.write ("127.0.0.1", stormPort, packet.getData(), (int) packet.getSize());

    ASSERT_TRUE (app.isRunning()) << log();
    // Shows that the storm itself started nothing, so a Play line found later can be put down to
    // the valid command.
    EXPECT_FALSE (log().contains ("] Play\n"));

    juce::ChildProcess play;
    ASSERT_TRUE (
        play.start (juce::StringArray { "oscsend", "127.0.0.1", juce::String (stormPort), "/transport/play" }));
    ASSERT_TRUE (play.waitForProcessToFinish (childProcessWaitMs));
    ASSERT_TRUE (logContains ("] Play\n")) << log();
    EXPECT_TRUE (log().contains ("OSC: dropped a packet of"));
    quitAndExpectCleanShutdown (app);
}

// Floods the application for a few seconds, has a second launch hand it a project, then sends one
// last play command. After that the log is counted: few commands acted on, few lines written, and
// Play the last of them.
TEST_F (KalvoProcessTest, AFloodOfTransportCommandsIsCoalescedAndLeavesTheWindowAnswering)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";

    if (const auto where = runInOwnNetwork ("AFloodOfTransportCommands*"); where != StormRun::here)
    {
        if (where == StormRun::notPermitted)
            GTEST_SKIP() << "unshare --net is not permitted here: the storm needs a private network namespace";
        return;
    }

    const auto song = home.getChildFile ("listening.klv");
    song.replaceWithText (listeningProject());

    TestChildProcess app; // ended when the test ends, whatever happens on the way
    ASSERT_TRUE (app.start (kalvo ({ song.getFullPathName() })));
    ASSERT_TRUE (logContains ("Loaded project: " + song.getFullPathName())) << log();
    ASSERT_TRUE (logContains ("OSC receiver listening on port " + juce::String (stormPort))) << log();
    const int pid = app.getProcessId();
    const auto residentBefore = residentMegabytes (pid);
    // Marks where the flood's part of the log begins; lines from the launch are not counted.
    const auto linesBefore = juce::StringArray::fromLines (log()).size();

    // Play and stop as fast as one sender goes, with control values and refused packets between,
    // for a few seconds.
    const juce::MemoryBlock packets[] = { oscPacket ("/transport/play"), oscPacket ("/mod/x", 0.5f),
                                          oscPacket ("/transport/stop"), juce::MemoryBlock ("garbage!", 8) };
    juce::DatagramSocket sender;
    ASSERT_TRUE (sender.bindToPort (0, "127.0.0.1"));
    const auto floodStarted = juce::Time::getMillisecondCounterHiRes();
    // Counts packets, not bytes: each write adds 1 if it sent something and 0 otherwise.
    int sent = 0;

    // Ends after 5 seconds or 2,000,000 packets, whichever comes first. Both are checked once per
    // round of four packets, so the count can pass its limit by up to three.
    while (juce::Time::getMillisecondCounterHiRes() - floodStarted < 5000.0 && sent < 2000000)
        for (const auto& packet : packets)
            sent += sender.write ("127.0.0.1", stormPort, packet.getData(), (int) packet.getSize()) > 0;

    const auto floodEnded = juce::Time::getMillisecondCounterHiRes();
    const auto floodSeconds = (floodEnded - floodStarted) / 1000.0;
    // Read before the probe project is opened, so that the memory needed to load it is not charged
    // to the flood.
    const auto residentAfter = residentMegabytes (pid);
    ASSERT_TRUE (app.isRunning()) << log();

    // The window answers; how soon after the flood is a figure, not a condition.
    // (The project it is handed stops the transport as it loads; it listens on the storm
    // port too, since a project without OSC settings switches OSC off.)
    const auto probe = home.getChildFile ("probe.klv");
    ASSERT_TRUE (probe.replaceWithText (listeningProject()));
    TestChildProcess second;
    ASSERT_TRUE (second.start (kalvo ({ probe.getFullPathName() })));
    ASSERT_TRUE (logContains ("Opening project from command line: " + probe.getFullPathName())) << log();
    // Includes the start of the second process and the wait for the log line, so it is an upper
    // bound on how long the window took.
    const auto answeredAfterMs = juce::Time::getMillisecondCounterHiRes() - floodEnded;
    ASSERT_TRUE (second.waitForExit (childProcessWaitMs));
    // The last command must wait for this: loading stops the transport, and a play sent earlier
    // could be undone by it.
    ASSERT_TRUE (logContains ("Loaded project: " + probe.getFullPathName())) << log();

    // A last command once the flood is over (its own last packets may have found the
    // socket's buffer full, as any sender's would then).
    juce::ChildProcess lastPlay;
    ASSERT_TRUE (
        lastPlay.start (juce::StringArray { "oscsend", "127.0.0.1", juce::String (stormPort), "/transport/play" }));
    ASSERT_TRUE (lastPlay.waitForProcessToFinish (childProcessWaitMs));

    int plays = 0, stops = 0;
    juce::String lastTransport;
    juce::StringArray lines;
    // Counts afresh from the whole log on each poll, hence the reset, and reports whether the
    // newest transport line is a Play. The limits below use the counts left by the last poll.
    const auto countTransport = [&]
    {
        plays = stops = 0;
        lines = juce::StringArray::fromLines (log());
        for (int i = linesBefore; i < lines.size(); ++i)
            if (lines[i].endsWith ("] Play") || lines[i].endsWith ("] Stop"))
            {
                lastTransport = lines[i].fromLastOccurrenceOf ("] ", false, false);
                ++(lastTransport == "Play" ? plays : stops);
            }
        return lastTransport == "Play";
    };

    // It is acted on.
    EXPECT_TRUE (waitUntil (countTransport, conditionWaitMs)) << lastTransport;

    // The line has to begin with "Figures: ", the prefix by which runInOwnNetwork picks it out of
    // the inner run's output and prints it again.
    std::printf ("Figures: %d packets in %.1f s; %d plays and %d stops acted on; resident %.0f -> %.0f MB; "
                 "%d log lines; the window answered %.0f ms after the flood\n",
                 sent, floodSeconds, plays, stops, residentBefore, residentAfter, lines.size() - linesBefore,
                 answeredAfterMs);

    // Transport commands were coalesced, the last one winning, and the log was not flooded.
    const auto mostActedOn = (int) (floodSeconds * 1000.0 / 100.0) + 10;
    // A small flood would keep the counts low without any coalescing, so a minimum is required
    // first. The limit allows one action per 100 ms and ten to spare: a flood of 5.0 s gives 50 +
    // 10 = 60.
    EXPECT_GT (sent, 10000);
    EXPECT_LE (plays + stops, mostActedOn);
    // Two lines for each permitted action and 100 for everything else: with a limit of 60, at most
    // 220 lines.
    EXPECT_LE (lines.size() - linesBefore, 2 * mostActedOn + 100) << log().getLastCharacters (4000);
    if (residentMemoryIsKalvos)
    {
        EXPECT_LT (residentAfter - residentBefore, 100.0);
    }

    ASSERT_TRUE (app.signal (SIGKILL));
    ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
}

// Opens an empty project, one of 10,000 nodes and another empty one in the same running process,
// and compares its resident memory after each.
TEST_F (KalvoProcessTest, ALargeProjectReplacedByASmallOneGivesItsMemoryBack)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run -a)";
    if (! residentMemoryIsKalvos)
        GTEST_SKIP() << "the address sanitizer keeps freed memory for itself";

    TestChildProcess app;
    ASSERT_TRUE (app.start (kalvo()));
    ASSERT_TRUE (logContains ("Main window created")) << log();
    const int pid = app.getProcessId();

    // Each opened as a second launch hands it over, once the one before has loaded.
    const auto openAndMeasure = [&] (const juce::File& file, const juce::String& text)
    {
        // The three files need different names: the log keeps its earlier lines, so a name used
        // twice would be found at once, before the second load had finished.
        EXPECT_TRUE (file.replaceWithText (text));
        TestChildProcess second;
        EXPECT_TRUE (second.start (kalvo ({ file.getFullPathName() })));
        EXPECT_TRUE (logContains ("Loaded project: " + file.getFullPathName())) << log();
        EXPECT_TRUE (second.waitForExit (childProcessWaitMs));
        return residentMegabytes (pid);
    };

    // The baseline is taken with an empty project loaded, the same state as the last measurement,
    // so what the first load itself allocates does not count as growth.
    const auto started = openAndMeasure (home.getChildFile ("first.klv"), project ({}));
    const auto wide = openAndMeasure (home.getChildFile ("wide.klv"), projectAtTheNodeCap());
    const auto small = openAndMeasure (home.getChildFile ("small.klv"), project ({}));
    std::printf ("resident memory: %.0f MB with an empty project, %.0f MB with 10,000 nodes, %.0f MB once a "
                 "small project replaced them\n",
                 started, wide, small);

    // Without a clear rise there would be nothing to give back, and the next check would mean
    // little.
    ASSERT_GT (wide - started, 100.0) << "the large project took too little to tell";
    // At least half of the rise must be returned: from 200 MB up to 600 MB, the small project has
    // to end below 400 MB.
    EXPECT_LT (small - started, (wide - started) / 2.0);

    ASSERT_TRUE (app.signal (SIGKILL));
    ASSERT_TRUE (app.waitForExit (childProcessWaitMs));
}
