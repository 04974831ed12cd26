/*
 * Tests plug-in scanning from the worker's message protocol up to the scanner that a
 * KnownPluginList calls. A ScanCoordinator launches a worker process, sends it requests with ids
 * and reads back FOUND messages; KalvoPluginScanner sits above it and decides what a crash, a hang
 * or an empty answer means for later scans. Many checks read the session log, because the choice
 * between a worker and this process, or between a retry and a skip, shows only there. Tests that
 * set an environment variable do so before a worker starts, since a child process takes its
 * environment at launch.
 */
#include "ScanTestHelpers.h"
#include "core/scan/ScanCoordinator.h"
#include "core/scan/ScanWorker.h"
#include "support/HostileXml.h"
#include "platform/ChildProcesses.h"
#include "support/MdaLv2.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <unistd.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
// LV2 plug-ins are identified by URI, so this goes where a VST3 request has a file path.
constexpr const char* jx10Uri = "http://drobilla.net/plugins/mda/JX10";

/** A format that records what it was asked, for routing tests. */
struct RecordingFormat : public juce::AudioPluginFormat
{
    explicit RecordingFormat (juce::String formatName) : name (std::move (formatName)) {}

    juce::String getName() const override { return name; }
    // Reports no plug-ins and only notes the file. An entry in scanned therefore means that the
    // scan was done in this process and not handed to a worker.
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String& file) override
    {
        scanned.add (file);
    }
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback) override {}
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

    juce::String name;
    juce::StringArray scanned;
};

/** A coordinator with a connected worker that said "READY". */
std::unique_ptr<ScanCoordinator> launchWorker()
{
    auto coordinator = std::make_unique<ScanCoordinator> (getBinary ("Kalvo"), 30000);

    // Gives null both when the process cannot be launched and when it starts but does not report
    // in time. Callers assert on the pointer and print the session log, which is where the cause
    // is to be found.
    if (! coordinator->launch() || ! waitUntil ([&] { return coordinator->readyReceived.load(); }, childProcessWaitMs))
        return {};

    return coordinator;
}
} // namespace

TEST (ScanWorkerProcess, ListsDebiansMdaPluginsOverItsProtocol)
{
    if (! test::mdaLv2Installed())
        GTEST_SKIP() << "mda-lv2 is not installed";

    auto worker = launchWorker();
    ASSERT_NE (worker, nullptr) << sessionLog();

    // A wait can be called off through this flag. It stays false, so the waits below end with a
    // reply or at their time limit.
    std::atomic<bool> noAbort { false };
    // The caller picks the id, and waitForReply must be given the same one to get the matching
    // answer.
    ASSERT_TRUE (worker->sendScanRequest ("LV2", jx10Uri, 4242));
    juce::OwnedArray<juce::PluginDescription> found;
    ASSERT_TRUE (worker->waitForReply (4242, found, noAbort, childProcessWaitMs));
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "MDA JX10");
    EXPECT_EQ (found[0]->pluginFormatName, "LV2");
    EXPECT_TRUE (found[0]->isInstrument);

    // Format names are exact: an unknown one is answered, with nothing.
    ASSERT_TRUE (worker->sendScanRequest ("lv2", jx10Uri, 7));
    juce::OwnedArray<juce::PluginDescription> none;
    EXPECT_TRUE (worker->waitForReply (7, none, noAbort, childProcessWaitMs));
    EXPECT_TRUE (none.isEmpty());

    // A request without an id is answered with id 0.
    ASSERT_TRUE (worker->sendMessageToWorker (toScanMessage (*juce::parseXML ("<SCAN type=\"LV2\" file=\"x\"/>"))));
    juce::OwnedArray<juce::PluginDescription> unnamed;
    EXPECT_TRUE (worker->waitForReply (0, unnamed, noAbort, childProcessWaitMs));
    // The same worker has now answered a real plug-in, an unknown format and a request without an
    // id, and the connection is still up.
    EXPECT_FALSE (worker->connectionLost);
}

TEST (ScanWorkerLog, StartsAgainOnceItHasGrownBeyondItsLimit)
{
    const auto log = ScanCoordinator::getWorkerLogFile();
    log.getParentDirectory().createDirectory();

    // One byte for each character brings the file exactly to the limit. The limit itself still
    // counts as within bounds, so the next line is appended and takes the file past it; only the
    // append after that starts the log again.
    log.replaceWithText (juce::String::repeatedString ("x", (int) scanWorkerLogMaxBytes));
    appendScanWorkerLog ("kept");
    EXPECT_GT (log.getSize(), scanWorkerLogMaxBytes);
    EXPECT_TRUE (log.loadFileAsString().endsWith ("] kept\n"));

    appendScanWorkerLog ("fresh start");
    const auto text = log.loadFileAsString();
    // The limit's worth of x characters and the "kept" line are gone; what is left is no more than
    // the fresh entry.
    EXPECT_LT (text.length(), 200);
    EXPECT_TRUE (text.contains ("  [pid " + juce::String ((int) ::getpid()) + "] fresh start"));
}

TEST (ScanWorkerProcess, TwoPendingRepliesAreTakenByTheirIds)
{
    auto worker = launchWorker();
    ASSERT_NE (worker, nullptr) << sessionLog();
    std::atomic<bool> noAbort { false };

    const auto instrument = getTestInstrumentVst3().getFullPathName();
    ASSERT_TRUE (worker->sendScanRequest ("VST3", instrument, 1));
    ASSERT_TRUE (worker->sendScanRequest ("VST3", "/nonexistent/None.vst3", 2));

    juce::OwnedArray<juce::PluginDescription> second, first;
    // Asks for the second reply first. If the answer to request 1 has already arrived, it has to
    // be held for the next call and neither dropped nor handed out as the answer to request 2.
    ASSERT_TRUE (worker->waitForReply (2, second, noAbort, childProcessWaitMs));
    ASSERT_TRUE (worker->waitForReply (1, first, noAbort, childProcessWaitMs));
    EXPECT_TRUE (second.isEmpty());
    ASSERT_EQ (first.size(), 1);
    EXPECT_EQ (first[0]->name, "KalvoTestInstrument");
    EXPECT_TRUE (first[0]->isInstrument);
}

TEST (PluginScanner, FaultyBundlesAreSkippedWithAReasonUntilTheirFilesChange)
{
    juce::TemporaryFile store (".xml");
    // Shared between the scanner, which records failures, and the test, which looks them up and
    // releases them.
    auto failures = std::make_shared<ScanFailureList> (store.getFile());
    juce::KnownPluginList list;
    list.setCustomScanner (std::make_unique<KalvoPluginScanner> (fastScannerOptions (failures)));
    juce::VST3PluginFormat vst3;

    const auto abortBundle = getTestVst3Bundle ("KalvoTestAbort");
    const auto hangBundle = getTestVst3Bundle ("KalvoTestHang");
    const auto brokenBundle = getTestVst3Bundle ("KalvoTestBrokenFactory");

    // First scan: each is skipped, and the reason is kept; this process goes on.
    for (const auto& bundle : { abortBundle, hangBundle, brokenBundle })
        EXPECT_TRUE (scanFile (list, vst3, bundle).isEmpty()) << bundle.getFileName();

    // Only the crash reaches JUCE's own blacklist. The hang is remembered in the failure list
    // alone, which is enough for the scanner to skip it later.
    EXPECT_TRUE (list.getBlacklistedFiles().contains (abortBundle.getFullPathName()));
    EXPECT_FALSE (list.getBlacklistedFiles().contains (hangBundle.getFullPathName()));
    EXPECT_TRUE (failures->findUnchangedFailure (abortBundle.getFullPathName()).contains ("crashed"));
    EXPECT_TRUE (failures->findUnchangedFailure (hangBundle.getFullPathName()).contains ("hangs"));
    EXPECT_TRUE (failures->findUnchangedFailure (brokenBundle.getFullPathName()).contains ("offers no plug-in"));

    // A rescan leaves them alone: no worker is started and nothing waits.
    const auto launchesBefore = countInSessionLog ("[scan] launched scan worker");
    const auto start = juce::Time::getMillisecondCounter();

    for (const auto& bundle : { abortBundle, hangBundle, brokenBundle })
        EXPECT_TRUE (scanFile (list, vst3, bundle).isEmpty());

    // Less than any wait of the scanner's (a loaded machine adds time, never that much).
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) fastScannerOptions().retryReplyTimeoutMs);
    // An unchanged launch count proves that the skips were decided from the stored reasons, since
    // trying a bundle again would have needed a worker.
    EXPECT_EQ (countInSessionLog ("[scan] launched scan worker"), launchesBefore);
    EXPECT_TRUE (sessionLog().contains ("[scan] skipping '" + hangBundle.getFullPathName()));

    // The list is kept across runs.
    ScanFailureList reread (store.getFile());
    // A second list built from the same file sees the three failures, so they had been written to
    // disk by the time the scans were done.
    EXPECT_EQ (reread.size(), 3);

    // Once the files change they are tried again (and fail again).
    for (const auto& bundle : { abortBundle, hangBundle, brokenBundle })
        ASSERT_TRUE (getBundleModule (bundle).setLastModificationTime (juce::Time::getCurrentTime()));

    // Has to clear both records. KnownPluginList refuses a blacklisted file before it asks the
    // scanner, so the crashing bundle would not be tried again if only the failure list forgot it.
    failures->releaseChangedFiles (list);
    EXPECT_FALSE (list.getBlacklistedFiles().contains (abortBundle.getFullPathName()));
    EXPECT_EQ (failures->size(), 0);

    EXPECT_TRUE (scanFile (list, vst3, abortBundle).isEmpty());
    EXPECT_TRUE (list.getBlacklistedFiles().contains (abortBundle.getFullPathName()));
    EXPECT_GT (countInSessionLog ("[scan] launched scan worker"), launchesBefore);
}

TEST (ScanFailureList, AStoredListTheXmlParserCannotSafelyReadIsIgnored)
{
    // A well-formed entry to place in the hostile documents. A size of 0 then means that the
    // document was refused, not that it had nothing to offer.
    const auto failure = "<File path=\"/x.vst3\" reason=\"crashed\" time=\"1\" size=\"1\"/>";

    for (const auto& document : hostileXmlDocuments ("ScanFailures", {}, failure))
    {
        SCOPED_TRACE (document.name);
        juce::TemporaryFile store (".xml");
        ASSERT_TRUE (store.getFile().replaceWithText (document.text));
        // Starts at -1 so that a load that never finished cannot pass for an empty list. The
        // pointer and the file are captured by value, so the call does not depend on this loop's
        // variables if it is still running when the time limit passes.
        auto size = std::make_shared<int> (-1);
        ASSERT_TRUE (returnsWithin (childProcessWaitMs,
                                    [file = store.getFile(), size] { *size = ScanFailureList (file).size(); }));
        EXPECT_EQ (*size, 0);
    }
}

TEST (PluginScanner, AGoodPluginIsListedWithItsDetails)
{
    juce::KnownPluginList list;
    list.setCustomScanner (std::make_unique<KalvoPluginScanner> (fastScannerOptions()));
    juce::VST3PluginFormat vst3;

    const auto found = scanFile (list, vst3, getTestInstrumentVst3());
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "KalvoTestInstrument");
    EXPECT_EQ (found[0]->manufacturerName, "Kalvo Tests");
    EXPECT_EQ (list.getNumTypes(), 1);
}

TEST (PluginScanner, AWorkerThatNeverComesUpBlacklistsNothingAndIsNotRetriedInThePass)
{
    ScopedEnvironmentVariable noConnect ("KALVO_SCAN_FAKE_NO_CONNECT", "");
    juce::KnownPluginList list;
    auto scanner = std::make_unique<KalvoPluginScanner> (fastScannerOptions());
    // The list takes ownership of the scanner, so a plain pointer is kept for calling it directly.
    // It is valid for as long as the list holds that scanner.
    auto* raw = scanner.get();
    list.setCustomScanner (std::move (scanner));
    juce::VST3PluginFormat vst3;

    juce::OwnedArray<juce::PluginDescription> found;
    const auto instrument = getTestInstrumentVst3().getFullPathName();
    // Returning true matters here: KnownPluginList blacklists a file when its scanner returns
    // false. A worker that does not start says nothing about the plug-in, so the plug-in must not
    // be blamed.
    EXPECT_TRUE (raw->findPluginTypesFor (vst3, found, instrument));
    EXPECT_TRUE (sessionLog().contains ("[scan] worker never became ready"));
    EXPECT_TRUE (sessionLog().contains ("[scan] launch probe: starting "));

    // The scanner has given up on workers after the first call. The next two must return sooner
    // than a single retry wait, and the notice is logged once over all three calls.
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (raw->findPluginTypesFor (vst3, found, instrument));
    EXPECT_TRUE (raw->findPluginTypesFor (vst3, found, instrument));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) fastScannerOptions().retryReplyTimeoutMs);
    EXPECT_TRUE (found.isEmpty());
    EXPECT_EQ (countInSessionLog ("worker unavailable for the rest of this scan"), 1);
    EXPECT_TRUE (list.getBlacklistedFiles().isEmpty());
}

TEST (PluginScanner, WaveShellFilesAreScannedInThisProcessOnlyWhenAsked)
{
    struct Case
    {
        const char* formatName;
        const char* path;
        bool routeInProcess;
        bool expectInProcess;
    };

    // The rows fix the rule for scanning in this process: the option is on, the format is VST3,
    // and the file name, in upper or lower case, begins with WaveShell. A folder of that name does
    // not count, as "/WaveShell/Other.vst3" shows, and neither does a VST file.
    const Case cases[] = {
        { "VST3", "/plugins/WaveShell1-VST3 14.0.vst3", true, true },
        { "VST3", "/plugins/waveshell-vst3.vst3", true, true },
        { "VST3", "/plugins/WaveShell1-VST3 14.0.vst3", false, false },
        { "VST", "/plugins/WaveShell1-VST 14.0.so", true, false },
        { "VST3", "/WaveShell/Other.vst3", true, false },
        { "LV2", "urn:some:plugin", true, false }, // LV2 goes to the worker too
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        auto options = fastScannerOptions();
        options.routeWaveShellInProcess = c.routeInProcess;
        options.workerExecutable = juce::File ("/nonexistent/Kalvo"); // the worker route fails at once
        KalvoPluginScanner scanner (options);
        RecordingFormat format (c.formatName);
        juce::OwnedArray<juce::PluginDescription> found;

        // True even on the rows where the worker cannot be launched, so none of these files would
        // be blacklisted. What differs between the rows is only whether the recording format was
        // called.
        EXPECT_TRUE (scanner.findPluginTypesFor (format, found, c.path));
        EXPECT_EQ (format.scanned.contains (c.path), c.expectInProcess);
    }

    EXPECT_TRUE (sessionLog().contains ("[scan] cannot launch scan worker: /nonexistent/Kalvo is not a file"));
}

TEST (PluginScanner, InstrumentsAreRecognisedByCategoryOrChannels)
{
    struct Case
    {
        const char* category;
        int inputs, outputs;
        bool instrument;
        const char* categoryAfter;
    };

    // A category naming an instrument or a generator is enough, whatever the channels are.
    // Otherwise a plug-in with outputs but no inputs counts as an instrument, and its category is
    // replaced: "Delay" with 0 in and 2 out becomes "Instrument". With 0 in and 0 out there is
    // nothing to play, so "Analyser" stays as it is.
    const Case cases[] = {
        { "Instrument|Synth", 2, 2, true, "Instrument|Synth" },
        { "Generator", 2, 2, true, "Generator" },
        { "Delay", 0, 2, true, "Instrument" },
        { "Delay", 2, 2, false, "Delay" },
        { "Analyser", 0, 0, false, "Analyser" },
    };

    juce::OwnedArray<juce::PluginDescription> list;

    for (const auto& c : cases)
    {
        auto* d = list.add (new juce::PluginDescription());
        d->category = c.category;
        d->numInputChannels = c.inputs;
        d->numOutputChannels = c.outputs;
    }

    // Changes the descriptions in place and keeps their order, so entry i of the list can be
    // compared with case i below.
    setPluginCategoryFromType (list);

    for (int i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i]->isInstrument, cases[i].instrument) << cases[i].category;
        EXPECT_EQ (list[i]->category, cases[i].categoryAfter);
    }
}

TEST (ScanCoordinator, TheLaunchProbeTellsWhatHappensWhenTheWorkerStarts)
{
    const auto worker = ScanCoordinator::runLaunchProbe (getBinary ("Kalvo"));
    // At least three lines are needed before the fixed positions are read: what was started, how
    // it ended, and then the probe's findings.
    ASSERT_GE (worker.size(), 3);
    EXPECT_EQ (worker[0], "starting " + getBinary ("Kalvo").getFullPathName());
    EXPECT_EQ (worker[1], "exit code 0");
    EXPECT_TRUE (worker.contains ("  the worker binary starts and runs"));

    const auto folder = ScanCoordinator::runLaunchProbe (juce::File ("/tmp"));
    // A folder is turned down before anything is launched, so the report has no exit code, only
    // the path and the reason.
    ASSERT_EQ (folder.size(), 2);
    EXPECT_EQ (folder[1], "that path is not a file - nothing can be started from it");

    // A program that starts and ends properly but prints nothing. The probe must tell this apart
    // from a worker that reached its own startup code.
    const auto silent = ScanCoordinator::runLaunchProbe (juce::File ("/bin/true"));
    EXPECT_EQ (silent[silent.size() - 1], "no output - the binary never reached its own startup");
}

TEST (ScanCoordinator, AWorkerMessageTheXmlParserCannotSafelyReadIsDroppedUnparsed)
{
    // The name holds a numeric character reference, which keeps the message in plain ASCII. It
    // reads back as the letter with code 228, the UTF-8 bytes C3 A4 that the last check expects.
    const std::string found = "<FOUND id=\"7\"><PLUGIN name=\"Gain &#228;\" format=\"CLAP\"/></FOUND>";

    struct Case
    {
        std::string bytes;
        bool reads;
    };

    // The rows that read are plain ASCII, with or without an XML declaration. Processing
    // instructions, raw non-ASCII bytes, an embedded null, an empty message, very deep nesting and
    // a DOCTYPE are each turned down. The row with the null gives its length of 16 explicitly,
    // because a string built from the literal alone would stop before that byte.
    const Case cases[] = {
        { found, true },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + found, true },
        { "<FOUND id=\"7\"><?x?>b</FOUND>", false },
        { "<FOUND>\"<G a=><?_?>\"<", false },
        { "<?xml version=\"1.0\"?><FOUND><?pi?> text</FOUND>", false },
        { "<FOUND id=\"7\"><PLUGIN name=\"G\xc3\xa4in\"/></FOUND>", false },
        { std::string ("<FOUND id=\"7\"/>\0", 16), false },
        { "", false },
        // A worker running plug-in code may send what would exhaust a parser's stack or name a file.
        { "<FOUND id=\"7\">" + juce::String::repeatedString ("<a>", 200000).toStdString() + "</FOUND>", false },
        { "<!DOCTYPE FOUND SYSTEM \"/dev/zero\"><FOUND id=\"7\"/>", false },
    };

    for (const auto& c : cases)
    {
        // Takes a pointer and a length, so a null byte inside the message is seen as content and
        // does not end it early.
        const auto xml = ScanCoordinator::parseWorkerMessage (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (xml != nullptr, c.reads) << c.bytes;

        if (xml != nullptr)
        {
            // Only the accepted rows get here. Both carry the same FOUND element, so one set of
            // expectations serves them.
            juce::OwnedArray<juce::PluginDescription> list;
            ScanCoordinator::readFoundReply (*xml, list);
            ASSERT_EQ (list.size(), 1);
            EXPECT_EQ (list[0]->name, juce::String::fromUTF8 ("Gain \xc3\xa4"));
        }
    }
}

TEST (ScanCoordinator, AFoundReplyKeepsOnlyTheDescriptionsThatRead)
{
    struct Case
    {
        const char* reply;
        const char* names; // of the descriptions kept, in order
    };
    // Only PLUGIN elements directly below the root are kept, in the order they were sent. A
    // misspelt tag or stray text is passed over without losing its neighbours, and a PLUGIN inside
    // a nested FOUND is not picked up.
    const Case cases[] = {
        { "<FOUND id=\"7\"><PLUGIN name=\"Gain\" format=\"VST3\"/></FOUND>", "'Gain'" },
        { "<FOUND id=\"7\"><PLUGIN name=\"A\"/><PLUGN name=\"B\"/><PLUGIN name=\"C\"/></FOUND>", "'A', 'C'" },
        { "<FOUND id=\"7\">half a PLUGIN name=<PLUGIN name=\"A\"/></FOUND>", "'A'" },
        { "<FOUND id=\"7\"><FOUND><PLUGIN name=\"Nested\"/></FOUND></FOUND>", "" },
        { "<FOUND id=\"7\"/>", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reply);
        const std::string bytes (c.reply);
        const auto xml = ScanCoordinator::parseWorkerMessage (bytes.data(), bytes.size());
        // These messages all parse, so whatever is missing from the names was left out by
        // readFoundReply and not by the parser.
        ASSERT_NE (xml, nullptr);

        juce::OwnedArray<juce::PluginDescription> list;
        ScanCoordinator::readFoundReply (*xml, list);
        juce::StringArray names;

        for (const auto* d : list)
            names.add ("'" + d->name + "'");

        EXPECT_EQ (names.joinIntoString (", "), juce::String (c.names));
    }
}

namespace
{
/** What this process's session log gained while the call ran. */
juce::String logDuring (const std::function<void()>& call)
{
    // Flushes before reading, so that lines still waiting in the logger are in the file. The
    // result is the text past the earlier length, which relies on the log only growing while the
    // call runs.
    const auto ownLog = []
    {
        Logger::instance().flush();
        return Logger::instance().getLogFile().loadFileAsString();
    };
    const auto before = ownLog().length();
    call();
    return ownLog().substring (before);
}

/** The children of this process that a scan left behind, running or as zombies. */
std::vector<int> leftOverChildren (const std::vector<int>& before)
{
    // Children that were already running when the snapshot was taken are not counted against the
    // scan.
    return ChildProcesses::startedBetween (before, ChildProcesses::list());
}

/** An LV2 bundle of one plug-in with one audio output port of the given index. */
void writeLv2Bundle (const juce::File& folder, const juce::String& uri, const juce::String& portIndex)
{
    folder.createDirectory();
    folder.getChildFile ("manifest.ttl")
        .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                          "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n<"
                          + uri + "> a lv2:Plugin ; lv2:binary <none.so> ; rdfs:seeAlso <plugin.ttl> .\n");
    folder.getChildFile ("plugin.ttl")
        .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                          "@prefix doap: <http://usefulinc.com/ns/doap#> .\n<"
                          + uri
                          + "> a lv2:Plugin ; doap:name \"Broken\" ;\n  lv2:port [ a lv2:OutputPort , "
                            "lv2:AudioPort ; lv2:index "
                          + portIndex
                          + " ; lv2:symbol \"out\" ; "
                            "lv2:name \"Out\" ] .\n");
}
} // namespace

TEST (PluginScanner, AnLv2BundleWhosePortsLilvCannotReadIsAListedFailureWithItsReason)
{
    // The worker finds LV2 bundles in the user's own folder too.
    juce::TemporaryFile tempHome;
    // The temporary path is used as a folder and serves as HOME for the workers launched later in
    // this test.
    const auto home = tempHome.getFile();
    ScopedEnvironmentVariable homeVariable ("HOME", home.getFullPathName());

    struct Case
    {
        const char* index;
        const char* reason;
    };
    // lilv would size its port table by these: 4 GB of entries for -7, more for the other.
    const Case cases[] = {
        { "-7", "it gives a port the index -7" },
        { "99999999999", "it gives a port the index 99999999999" },
        { "1", "" },
    };

    auto failures = std::make_shared<ScanFailureList>();
    juce::KnownPluginList list;
    list.setCustomScanner (std::make_unique<KalvoPluginScanner> (fastScannerOptions (failures)));
    RecordingFormat lv2 ("LV2");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        // Keeps only the digits, so "-7" gives the URI "urn:kalvo:test:port7" and the folder
        // "port7.lv2". The minus sign survives only in the port index written to the bundle.
        const auto uri = "urn:kalvo:test:port" + juce::String (c.index).retainCharacters ("0123456789");
        writeLv2Bundle (home.getChildFile (".lv2").getChildFile (uri.fromLastOccurrenceOf (":", false, false) + ".lv2"),
                        uri, c.index);

        juce::OwnedArray<juce::PluginDescription> found;
        list.scanAndAddFile (uri, true, found, lv2);
        list.scanFinished();
        EXPECT_TRUE (lv2.scanned.isEmpty()); // never read in this process

        if (juce::String (c.reason).isEmpty())
        {
            // A sound index is read as any other description is.
            EXPECT_FALSE (failures->findReason (uri).contains ("port"));
            continue;
        }

        EXPECT_TRUE (found.isEmpty());
        // Compares the beginning only, as more text may follow the index in the reason.
        EXPECT_TRUE (failures->findReason (uri).startsWith (c.reason)) << failures->findReason (uri);
        EXPECT_FALSE (list.getBlacklistedFiles().contains (uri)); // the worker answered: nothing crashed
    }

    EXPECT_TRUE (sessionLog().contains ("[scan] 'urn:kalvo:test:port7' is skipped by later scans until the file "
                                        "changes: it gives a port the index -7"));
    // The path has become a folder with bundles in it, so it is removed with its contents.
    home.deleteRecursively();
}

TEST (PluginScanner, EveryWorkerEndsAndIsWaitedForWhateverThePluginDid)
{
    juce::VST3PluginFormat vst3;
    // Taken once, before the first scan, so a worker left over from an early bundle would also
    // show up in the later checks.
    const auto before = ChildProcesses::list();

    for (const auto& bundle : { getTestVst3Bundle ("KalvoTestAbort"), getTestVst3Bundle ("KalvoTestHang"),
                                getTestVst3Bundle ("KalvoTestBrokenFactory"), getTestInstrumentVst3() })
    {
        SCOPED_TRACE (bundle.getFileName());
        juce::KnownPluginList list;
        list.setCustomScanner (std::make_unique<KalvoPluginScanner> (fastScannerOptions()));

        const auto log = logDuring ([&] { scanFile (list, vst3, bundle); });
        // The list and its scanner are still alive at this point. The worker must therefore have
        // ended and been waited for by the end of the scan, without help from the scanner's
        // destructor.
        EXPECT_EQ (leftOverChildren (before), std::vector<int>());
        EXPECT_TRUE (log.contains ("[scan] scan worker ")) << log;
    }
}

TEST (PluginScanner, AHangingPluginIsLoggedAsWhatHappensToIt)
{
    juce::VST3PluginFormat vst3;
    const auto hang = getTestVst3Bundle ("KalvoTestHang").getFullPathName();

    struct Case
    {
        bool keepsFailures;
        const char* said;
        const char* notSaid;
    };
    // What happens to a hanging plug-in depends on whether the scanner was given a failure list.
    // With one, later scans skip it until its file changes; without one, there is nowhere to
    // remember it and it is left for another try. Each row also rules out the other row's wording,
    // so the log cannot claim both.
    const Case cases[] = {
        { true, "is skipped by later scans until the file changes", "left un-blacklisted for retry" },
        { false, "did not complete (no crash); left un-blacklisted for retry", "skipped by later scans" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.said);
        juce::KnownPluginList list;
        list.setCustomScanner (std::make_unique<KalvoPluginScanner> (
            fastScannerOptions (c.keepsFailures ? std::make_shared<ScanFailureList>() : nullptr)));

        const auto log = logDuring ([&] { scanFile (list, vst3, juce::File (hang)); });
        // The path has to come directly before the message, which ties the outcome to this plug-in
        // and not to some other line of the log.
        EXPECT_TRUE (log.contains ("'" + hang + "' " + c.said)) << log;
        EXPECT_FALSE (log.contains (c.notSaid)) << log;
    }
}
