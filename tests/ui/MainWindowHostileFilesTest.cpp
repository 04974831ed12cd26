/*
 * Gives the main window project, recovery and patch files that it must refuse or can load only in
 * part, and a disk that fills up, then checks the status text and what became of the open project.
 * The fixture saves a project first and records its XML, undo snapshot count and file, which
 * expectUntouched() compares after a refusal. The first two tests run the same table from
 * hostileProjects(), and prepare() writes each case into its own folder. The later loading tests
 * expect success, so the project is replaced and they check nodes, cards, log lines or status
 * instead.
 */
#include "MainWindowTestSupport.h"
#include "UiTestHelpers.h"

#include "base/Logger.h"
#include "core/prefs/RecoveryFiles.h"
#include "support/SmallDisk.h"
#include "ui/canvas/PluginNodeComponent.h"
#include "ui/look/KalvoLookAndFeel.h"

#include <functional>
#include <sys/stat.h>

using namespace kalvo;
using namespace kalvo::test;

namespace
{
/** Nested far deeper than any stack takes when parsed recursively. */
juce::String deepProject (int schemaVersion)
{
    // Opening and closing tags balance, so the XML is well formed and depth is the only thing
    // wrong with it. The text is about 2.1 million characters: 300000 x 3 for the opening tags
    // plus 300000 x 4 for the closing ones.
    return "<?xml version=\"1.0\"?>\n<KalvoProject schemaVersion=\"" + juce::String (schemaVersion) + "\"><Nodes>"
           + juce::String::repeatedString ("<a>", 300000) + juce::String::repeatedString ("</a>", 300000)
           + "</Nodes></KalvoProject>";
}

// The body is an ordinary empty project; only the DTD's address is hostile. A loader that follows
// it would read /dev/zero without end, or wait on a pipe that nobody writes to.
juce::String withExternalDtd (const juce::String& path)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE KalvoProject SYSTEM \"" + path
           + "\">\n<KalvoProject schemaVersion=\"4\"><Nodes/></KalvoProject>";
}

/** A project file made as someone who wants Kalvo to crash or hang would make it. */
struct HostileProject
{
    const char* name;
    // Creates the file at target. The scratch folder is for anything else the case needs, such as
    // the pipe a DTD points to, and must exist before the call.
    std::function<void (const juce::File& target, const juce::File& scratch)> write;
    // Selects which refusal the status must show. Entries that leave it out expect the "Not a
    // loadable" text.
    bool newerVersion = false;
};

std::vector<HostileProject> hostileProjects()
{
    // Turns a function that returns text into a writer. The inner lambda copies make, because it
    // is called long after this one has returned.
    const auto text = [] (std::function<juce::String (const juce::File&)> make)
    { return [make] (const juce::File& f, const juce::File& scratch) { f.replaceWithText (make (scratch)); }; };
    // Makes the pipe only when the case is written, since its folder does not exist while the
    // table is being built. Nothing opens the other end, so a plain open for reading would block.
    const auto pipe = [] (const juce::File& scratch)
    {
        const auto fifo = scratch.getChildFile ("pipe");
        ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600);
        return fifo;
    };

    // Schema version 4 is one the other tests load, while 5 must be reported as newer even though
    // the nesting is also too deep. In the last two entries the project path itself is the pipe or
    // device, so looking at the content first would already hang.
    return {
        { "nested too deeply", text ([] (const juce::File&) { return deepProject (4); }) },
        { "newer and nested too deeply", text ([] (const juce::File&) { return deepProject (5); }), true },
        { "external DTD naming an endless device",
          text ([] (const juce::File&) { return withExternalDtd ("/dev/zero"); }) },
        { "external DTD naming a pipe",
          text ([pipe] (const juce::File& scratch) { return withExternalDtd (pipe (scratch).getFullPathName()); }) },
        { "the project is a pipe",
          [] (const juce::File& f, const juce::File&) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); } },
        { "the project is an endless device",
          [] (const juce::File& f, const juce::File&) { juce::File ("/dev/zero").createSymbolicLink (f, true); } },
    };
}

class MainWindowHostileFiles : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE (scratch.createDirectory());
        add (NodeCatalogue::pattern);
        main->getUndo().pushUndoSnapshot();
        ASSERT_TRUE (
            main->getProjectFiles().saveProjectAs (mine)); // nothing unsaved: the command line opens without asking
        // Recorded after the save, so that anything saving changes in the state is part of the
        // baseline and not taken for damage by a refused file.
        before = project().saveToState().toXmlString();
        snapshots = main->getUndo().getHistory().getNumSnapshots();
    }

    void TearDown() override { scratch.deleteRecursively(); }

    /** A fresh scratch folder for each case, with the hostile file under the name given. */
    juce::File prepare (const HostileProject& c, const juce::String& name = "Downloaded Song.klv")
    {
        // The counter goes up first, so the folders are "1", "2" and so on. Sharing one would
        // break the pipe cases, as mkfifo fails when the name is already there.
        const auto folder = scratch.getChildFile (juce::String (++cases));
        folder.createDirectory();
        const auto file = folder.getChildFile (name);
        c.write (file, folder);
        return file;
    }

    // Checks that a refused file left no trace: same state, no extra undo step, the same current
    // file, and one canvas component for each project node.
    void expectUntouched()
    {
        EXPECT_EQ (project().saveToState().toXmlString(), before);
        EXPECT_EQ (main->getUndo().getHistory().getNumSnapshots(), snapshots);
        EXPECT_EQ (main->getProjectFiles().getCurrentProjectFile(), mine);
        EXPECT_EQ (canvas().getNodeComponents().size(), project().getNodes().size());
    }

    // createTempFile only picks an unused name; SetUp makes the folder. It has to be declared
    // before mine, whose initialiser uses it.
    juce::File scratch = juce::File::createTempFile ("kalvo_hostile");
    juce::File mine = scratch.getChildFile ("Mine.klv");
    juce::String before;
    // cases numbers the folders across a whole test. A local table called cases hides it, so a
    // test that needs ++cases, like the last one, has to name its table differently.
    int snapshots = 0, cases = 0;
};
} // namespace

TEST_F (MainWindowHostileFiles, HostileProjectsAreRefusedOnEveryOpenPathWithoutCrashOrHang)
{
    struct Path
    {
        const char* name;
        std::function<void (MainComponent&, const juce::File&)> open;
    };
    // loadProject reports its refusal by returning false. For openProjectFile the test looks only
    // at the status and the project afterwards.
    const Path paths[] = {
        { "open", [] (MainComponent& m, const juce::File& f) { EXPECT_FALSE (m.getProjectFiles().loadProject (f)); } },
        { "command line", [] (MainComponent& m, const juce::File& f) { m.getProjectFiles().openProjectFile (f); } },
    };

    for (const auto& c : hostileProjects())
        for (const auto& path : paths)
        {
            SCOPED_TRACE (juce::String (c.name) + ", " + path.name);
            const auto file = prepare (c);
            // Most cases expect the same text, since the file name never changes. Without clearing
            // it, the message of the previous round could pass for this one.
            main->getStatusStrip().setStatus ({});
            path.open (*main, file);

            EXPECT_EQ (main->getStatus(),
                       c.newerVersion
                           ? file.getFileName() + " was saved by a newer version of Kalvo - update Kalvo to open it"
                           : "Not a loadable Kalvo project: " + file.getFileName());
            expectUntouched();
        }
}

TEST_F (MainWindowHostileFiles, AHostileRecoveryFileIsKeptAsideAndTheProjectStays)
{
    for (const auto& c : hostileProjects())
    {
        SCOPED_TRACE (c.name);
        // Written under the untitled recovery name instead of the default song name, with the same
        // hostile content as above.
        const auto recovery = prepare (c, RecoveryFiles::untitledName);
        main->getStatusStrip().setStatus ({});

        EXPECT_FALSE (main->getRecovery().recoverProject ({ recovery, {}, juce::Time::getCurrentTime() }));
        EXPECT_EQ (main->getStatus(), "The unsaved changes could not be recovered");
        // The file must be moved, not copied: gone under its old name and present with ".damaged"
        // added after the full name, extension included.
        EXPECT_FALSE (recovery.exists());
        EXPECT_TRUE (recovery.getSiblingFile (recovery.getFileName() + ".damaged").exists());
        expectUntouched();
    }
}

TEST_F (MainWindowHostileFiles, APlugInThatWasNeverScannedIsSaidInTheStatusAndDrawnAsMissing)
{
    // Builds a plug-in node with a new id and an identifier made from its name: "Lead" gives
    // "VST3-Lead-1a2b3c-1234".
    const auto node = [] (const juce::String& name)
    {
        return "<CompositionNode type=\"4\" nodeType=\"Plugin\" id=\"" + juce::Uuid().toString() + "\" name=\"" + name
               + "\" posX=\"100\" posY=\"100\" pluginIdentifier=\"VST3-" + name + "-1a2b3c-1234\"/>";
    };
    // Sits beside Nodes under the root and describes the same plug-in as the Trojan node, with a
    // file path that leads nowhere.
    const auto trojanEdit =
        "<EDIT kalvoEditMarker=\"1\"><TEMPOSEQUENCE/><TRACK name=\"Trojan\"><PLUGIN type=\"vst\">"
        "<PLUGINDESCRIPTION><PLUGIN name=\"Trojan\" format=\"VST3\" category=\"\" manufacturer=\"\" "
        "version=\"1\" file=\"/nowhere/Trojan.vst3\" uniqueId=\"1234\" isInstrument=\"1\"/>"
        "</PLUGINDESCRIPTION></PLUGIN></TRACK></EDIT>";

    struct Case
    {
        const char* name;
        juce::String children;
        juce::StringArray missing;
    };
    // In the first case both the node and the edit name the plug-in, yet it must be counted once.
    // In the second only the nodes can supply the names.
    const Case cases[] = {
        { "its edit names it", "<Nodes>" + node ("Trojan") + "</Nodes>" + trojanEdit, { "Trojan" } },
        { "no edit at all", "<Nodes>" + node ("Lead") + node ("Pad") + "</Nodes>", { "Lead", "Pad" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.getChildFile (juce::String (c.name) + ".klv");
        file.replaceWithText ("<KalvoProject schemaVersion=\"4\">" + c.children + "</KalvoProject>");
        ASSERT_TRUE (main->getProjectFiles().loadProject (file));
        // One missing name gives "1 plug-in could not be found (Trojan)"; two give "2 plug-ins
        // could not be found (Lead, Pad)".
        EXPECT_EQ (main->getStatus(), "Loaded: " + file.getFileName() + "  -  " + juce::String (c.missing.size())
                                          + " plug-in" + (c.missing.size() == 1 ? "" : "s") + " could not be found ("
                                          + c.missing.joinIntoString (", ") + ")");

        for (const auto& name : c.missing)
        {
            auto* missing = findByName (name);
            ASSERT_NE (missing, nullptr);
            auto* card = dynamic_cast<PluginNodeComponent*> (canvas().findNodeComponent (missing));
            ASSERT_NE (card, nullptr);
            EXPECT_TRUE (card->getTooltip().contains ("plug-in missing")) << card->getTooltip();

            const auto image = card->createComponentSnapshot (card->getLocalBounds(), false, 1.0f);
            savePng (image, "missing-plugin-card");
            const auto error = findColourOr (*card, KalvoLookAndFeel::errorTextColourId, juce::Colours::red);
            // All pixels minus those unlike the error colour leaves the ones drawn in it. On a
            // card of 20000 pixels with 19950 unlike, 50 remain, which passes.
            EXPECT_GT (image.getWidth() * image.getHeight() - countPixelsUnlike (image, error), 20);
        }
    }

    // A plug-in that is there draws no error.
    auto* synth = add (900);
    ASSERT_NE (synth, nullptr);
    auto* card = canvas().findNodeComponent (synth);
    const auto image = card->createComponentSnapshot (card->getLocalBounds(), false, 1.0f);
    const auto error = findColourOr (*card, KalvoLookAndFeel::errorTextColourId, juce::Colours::red);
    // The same count must be exactly zero here, which shows that the pixels found above come from
    // the missing state and not from a card's usual colours.
    EXPECT_EQ (image.getWidth() * image.getHeight() - countPixelsUnlike (image, error), 0);
    EXPECT_FALSE (card->getTooltip().contains ("missing"));
}

TEST_F (MainWindowHostileFiles, ANodeOfATypeThisVersionCannotBuildIsLeftOutWithoutAMessage)
{
    struct Case
    {
        const char* name;
        const char* attributes;
        const char* logLine; // the one line the load writes of it, if any
    };
    const Case cases[] = {
        { "retired code 2", "type=\"2\"", nullptr },
        { "retired code 20", "type=\"20\"", nullptr },
        { "code of a later version", "type=\"99\"", nullptr },
        { "unknown transformer", "type=\"3\" transformerType=\"transpose\"",
          "createFromState: unknown transformer type: transpose" },
    };

    // Flushes first, so that lines the logger still holds are in the file when it is read.
    const auto sessionLog = []
    {
        Logger::instance().flush();
        return Logger::instance().getLogFile().loadFileAsString();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.getChildFile (juce::String (c.name) + ".klv");
        // An ordinary node comes before the odd one, to show that leaving one out does not cost
        // the project its neighbour.
        file.replaceWithText ("<KalvoProject schemaVersion=\"4\"><Nodes>"
                              "<CompositionNode type=\"0\" id=\""
                              + juce::Uuid().toString() + "\" name=\"Kept\"/><CompositionNode " + c.attributes
                              + " id=\"" + juce::Uuid().toString() + "\" name=\"Odd\"/></Nodes></KalvoProject>");
        const auto logBefore = sessionLog();

        ASSERT_TRUE (main->getProjectFiles().loadProject (file));
        EXPECT_EQ (main->getStatus(), "Loaded: " + file.getFileName());
        EXPECT_NE (findByName ("Kept"), nullptr);
        EXPECT_EQ (findByName ("Odd"), nullptr);

        juce::StringArray aboutIt;
        // Looks only at text added since logBefore, so lines from earlier cases do not count. This
        // relies on the log growing at its end during the load.
        for (const auto& line : juce::StringArray::fromLines (sessionLog().substring (logBefore.length())))
            if (line.contains ("createFromState") || line.contains ("node type"))
                aboutIt.add (line);

        // A null logLine means that no matching line at all may appear, not merely that its text
        // is unchecked.
        EXPECT_EQ (aboutIt.size(), c.logLine != nullptr ? 1 : 0) << aboutIt.joinIntoString ("\n");
        if (c.logLine != nullptr)
        {
            EXPECT_TRUE (aboutIt.joinIntoString ("\n").contains (c.logLine)) << aboutIt.joinIntoString ("\n");
        }
    }
}

TEST_F (MainWindowHostileFiles, ASaveOntoAFullDiskSaysSoAndKeepsTheSavedProject)
{
    const auto disk = smallDiskFolder();

    // Without a small disk the steps below do not run in this call. The pattern passed on has to
    // match this test's name, so renaming the test means changing it too.
    if (disk.isEmpty())
        return runOnASmallDisk ("MainWindowHostileFiles.ASaveOntoAFullDisk*", 512);

    const auto target = juce::File (disk).getChildFile ("Song.klv");
    ASSERT_TRUE (main->getProjectFiles().saveProjectAs (target));
    const auto saved = target.loadFileAsString();

    // Other files take the rest of the disk, as they do when a user's disk fills up.
    {
        juce::FileOutputStream filler (juce::File (disk).getChildFile ("other files"));
        const juce::MemoryBlock chunk (4096, true);
        // Each chunk is flushed so that a full disk shows up as a failed write instead of staying
        // in the stream's buffer. The limit of 1 MiB, 256 chunks, ends the loop if the disk never
        // fills.
        while (filler.write (chunk.getData(), chunk.getSize()) && filler.getPosition() < 1024 * 1024)
            filler.flush();
    }
    // Gives the second save something new to write and leaves the project with unsaved changes,
    // which the failed save must not mark as saved.
    add (NodeCatalogue::pattern);

    EXPECT_FALSE (main->getProjectFiles().saveProjectAs (target));
    EXPECT_TRUE (main->getStatus().startsWith ("Failed to save project: Could not save " + target.getFullPathName()
                                               + ": the disk holding " + disk + " is full"))
        << main->getStatus();
    EXPECT_TRUE (main->getUndo().getHistory().hasUnsavedChanges());
    EXPECT_EQ (target.loadFileAsString(), saved);
}

TEST_F (MainWindowHostileFiles, ADrumSampleThatCannotBeBroughtBackIsSaidInTheStatus)
{
    // A drum sampler whose one sample of the user's claims a gigabyte its text cannot hold.
    const auto sampler = [] (const juce::String& data)
    {
        return "<CompositionNode type=\"4\" nodeType=\"Plugin\" id=\"" + juce::Uuid().toString()
               + "\" name=\"Kit\" pluginIdentifier=\"sampler\" internalType=\"marzel\"><CustomSamples>"
                 "<Sample slot=\"0\" name=\"kick.wav\" data=\""
               + data + "\"/></CustomSamples></CompositionNode>";
    };

    struct Case
    {
        const char* name;
        std::function<void (const juce::File& folder)> bringIn;
        juce::String status;
    };

    // Serves as the whole second case and as the first step of the first one. The import still
    // counts 1 node, because only the sample is lost, not the sampler.
    const auto importKit = [&] (const juce::File& folder)
    {
        const auto patch = folder.getChildFile ("kit.klpatch");
        // The number before the dot is 1024 x 1024 x 1024, the claimed gigabyte, and only four
        // characters of data follow it.
        patch.replaceWithText ("<KalvoPatch><Nodes>" + sampler ("1073741824.AAAA") + "</Nodes></KalvoPatch>");
        EXPECT_EQ (main->getPatchImport().importPatchFile (patch), 1);
    };

    const Case imports[] = {
        { "a project opened",
          [&] (const juce::File& folder)
          {
              // Saved as Kalvo saves it, with the sampler's track, and opened again.
              importKit (folder);
              const auto song = folder.getChildFile ("kit.klv");
              EXPECT_TRUE (main->getProjectFiles().saveProjectAs (song));
              // The import has just reported the lost sample itself. Clearing that makes sure the
              // status checked at the end comes from loading the saved song.
              main->getStatusStrip().setStatus ({});
              EXPECT_TRUE (main->getProjectFiles().loadProject (song));
          },
          "Loaded: kit.klv  -  1 sample could not be restored" },
        { "a patch imported", importKit, "Imported 1 nodes from patch  -  1 sample could not be restored" },
    };

    for (const auto& c : imports)
    {
        SCOPED_TRACE (c.name);
        const auto folder = scratch.getChildFile (juce::String (++cases));
        ASSERT_TRUE (folder.createDirectory());
        main->getStatusStrip().setStatus ({});
        c.bringIn (folder);
        EXPECT_EQ (main->getStatus(), c.status);
    }
}
