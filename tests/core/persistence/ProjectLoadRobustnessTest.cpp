/*
 * Writes damaged or extreme project files and loads them over an open project, expecting one of
 * two results. Either the load is refused with a reason and the open project stays as it was, or
 * it succeeds with numbers bounded and unusable data left out. The fixture owns the open project
 * and a snapshot of it; the refused cases come from a parameter table and are checked against that
 * snapshot. The other tests load XML and then inspect nodes, edit and log, calling
 * reconnectNodesAfterLoad first where they look at restored nodes.
 */
#include "ProjectFixtures.h"

#include "base/Logger.h"
#include "core/persistence/ProjectDocumentReader.h"
#include "support/MdaLv2.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

// Both arguments are pasted in unescaped, so callers must pass well-formed attributes and
// elements. Schema version 4 is the newest the reader accepts, as the "newer schema" case shows,
// so a refusal of this text comes from what the caller added.
juce::String project (const juce::String& attributes, const juce::String& children = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KalvoProject schemaVersion=\"4\" " + attributes + ">"
           + children + "</KalvoProject>";
}

// The id is made anew on each call, so two nodes in one file do not collide. Attributes in extra
// follow type and id and must not repeat them, since a duplicate attribute is not well-formed XML.
juce::String nodeXml (int type, const juce::String& extra = {}, const juce::String& children = {})
{
    return "<CompositionNode type=\"" + juce::String (type) + "\" id=\"" + juce::Uuid().toString() + "\" " + extra + ">"
           + children + "</CompositionNode>";
}

/** A real saved project, to damage. */
juce::String savedProjectText (const juce::File& folder)
{
    // The project is filled by FullProject before it is saved, so the text has the form the
    // application itself writes. Both seed files stay in the given folder.
    ManualClockProject p;
    test::FullProject full (p, test::writeSineWav (folder.getChildFile ("seed.wav"), 330.0));
    const auto file = folder.getChildFile ("seed.klv");
    p.project->saveToFile (file);
    return file.loadFileAsString();
}

// Flushing comes first so that lines the logger still holds are in the file when it is read. The
// result is the whole log file, not just the lines added since the last call.
juce::String logText()
{
    Logger::instance().flush();
    return Logger::instance().getLogFile().loadFileAsString();
}

// One way to spoil a file. The write function fills target and may use scratch for helper files;
// reason is a fragment that the load's message must contain. The name also becomes part of the
// test's name, so it must be unique and hold just letters, digits and spaces.
struct RefusedCase
{
    const char* name;
    std::function<void (const juce::File& target, const juce::File& scratch)> write;
    const char* reason;
};

struct ProjectLoadRobustnessTest : public ::testing::Test
{
    // The project gets nodes, a tempo and a key of its own, so a refused load that reset or
    // replaced them would show up. The snapshot must come after these edits, or every later
    // comparison would fail.
    ProjectLoadRobustnessTest()
    {
        auto& proj = *open.project;
        proj.addNode (std::make_unique<MixerNode>());
        proj.addNode (std::make_unique<Pattern>());
        proj.setTempo (97.0);
        proj.setMasterKey (5, "Lydian");
        before = proj.saveToState();
        editBefore = proj.getEdit();
    }

    // Compares by content and then by address. A load that threw the edit away and built an equal
    // one would pass the first check and fail the second.
    void expectUntouched (const char* name)
    {
        EXPECT_TRUE (open.project->saveToState().isEquivalentTo (before))
            << name << ": " << test::firstDifference (before, open.project->saveToState());
        EXPECT_EQ (open.project->getEdit(), editBefore) << name;
    }

    // Order matters here: file is initialised from store.folder, so store must be declared first.
    // It is also destroyed after the open project, whose folder therefore outlasts it.
    test::ScopedSampleStore store;
    juce::File file = store.folder.getChildFile ("damaged.klv");
    ManualClockProject open;
    juce::ValueTree before;
    // Not owned and used for its address alone, to tell whether the edit was swapped.
    const engine::Edit* editBefore = nullptr;
};

/** Writes what make gives, made only when the case runs: the table is built where the suite registers it. */
std::function<void (const juce::File&, const juce::File&)> text (std::function<juce::String()> make)
{
    // make is captured by copy because the parameter is gone by the time a case runs.
    return [make] (const juce::File& f, const juce::File&) { f.replaceWithText (make()); };
}

// Several cases go just past or well past a limit that the expected message names: 5000 outputs
// against 4096 connections, or schema version 5 against 4.
const RefusedCase refusedCases[] = {
    { "empty", text ([] { return juce::String (""); }), "Not a readable XML document" },
    { "not XML", text ([] { return juce::String ("this is a shopping list, not a project"); }),
      "Not a readable XML document" },
    { "wrong root", text ([] { return juce::String ("<KalvoPreset><Metadata name=\"x\"/></KalvoPreset>"); }),
      "root <KalvoPreset>" },
    { "newer schema", text ([] { return juce::String ("<KalvoProject schemaVersion=\"5\"><Nodes/></KalvoProject>"); }),
      "schema version 5 newer than supported 4" },
    { "truncated",
      [] (const juce::File& f, const juce::File& scratch)
      {
          // Half of the text ends before the root element is closed, which makes it malformed
          // whatever the project holds.
          const auto whole = savedProjectText (scratch);
          f.replaceWithText (whole.substring (0, whole.length() / 2));
      },
      "Not a readable XML document" },
    { "entity declarations",
      text (
          []
          {
              // Expanded, b would be just 4 times 10, or 40 characters. The refusal is therefore
              // for the DOCTYPE itself and does not depend on how large the expansion gets.
              return juce::String (
                  "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                  "<KalvoProject schemaVersion=\"4\" projectDetails=\"&b;\"/>");
          }),
      "DOCTYPE" },
    { "deep nesting",
      text (
          []
          {
              // Each opened element is closed again, so the text is well-formed and depth is the
              // thing left to refuse.
              return juce::String (project ("", "<Nodes>" + juce::String::repeatedString ("<a>", 200000)
                                                    + juce::String::repeatedString ("</a>", 200000) + "</Nodes>"));
          }),
      "nested deeper than" },
    { "too many nodes",
      text (
          []
          {
              return juce::String (project (
                  "", "<Nodes>" + juce::String::repeatedString ("<CompositionNode type=\"5\"/>", 10001) + "</Nodes>"));
          }),
      "10001 nodes" },
    { "too many connections",
      text (
          []
          {
              // All 5000 outputs sit in a single node, so the node count stays at one and the
              // connection limit is what stops the load.
              return juce::String (project (
                  "", "<Nodes>"
                          + nodeXml (0, {},
                                     "<Connections>"
                                         + juce::String::repeatedString (
                                             "<Output targetId=\"x\" sourcePort=\"0\" targetPort=\"0\"/>", 5000)
                                         + "</Connections>")
                          + "</Nodes>"));
          }),
      "more than 4096 connections" },
    { "oversized song document",
      text (
          []
          {
              return juce::String (project ("", "<Nodes/><SongDocument><Clips>"
                                                    + juce::String::repeatedString ("<Clip/>", 10001)
                                                    + "</Clips></SongDocument>"));
          }),
      "oversized Song document" },
    { "unsupported song document",
      text ([] { return juce::String (project ("", "<Nodes/><SongDocument schemaVersion=\"2\"/>")); }),
      "unsupported Song document version" },
    { "huge file",
      [] (const juce::File& f, const juce::File&)
      {
          // Sparse: the size is checked before anything is read.
          juce::FileOutputStream out (f);
          // Seeking to 314572800 and writing one byte gives a file of 314572801 bytes. The product
          // still fits in an int.
          out.setPosition (300 * 1024 * 1024);
          out.writeByte ('>');
      },
      "larger than" },
    { "missing", [] (const juce::File& f, const juce::File&) { f.deleteFile(); }, "does not exist" },
};

// The fixture already derives from testing::Test, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DamagedProjectFile : public ProjectLoadRobustnessTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P (DamagedProjectFile, IsRefusedWithAReasonAndTheOpenProjectStays)
{
    const auto& c = GetParam();
    c.write (file, store.folder);
    juce::String reason;

    EXPECT_FALSE (open.project->loadFromFile (file, &reason));
    EXPECT_TRUE (reason.contains (c.reason)) << reason;
    // The log has to hold the reason up to its first " (", so bracketed detail may differ between
    // the two. A reason without brackets is compared whole.
    EXPECT_TRUE (logText().contains (reason.upToFirstOccurrenceOf (" (", false, false)));
    expectUntouched (c.name);
}

// GoogleTest allows no spaces in parameter names, so "too many nodes" becomes too_many_nodes.
INSTANTIATE_TEST_SUITE_P (Kinds, DamagedProjectFile, ::testing::ValuesIn (refusedCases),
                          [] (const auto& info)
                          { return juce::String (info.param.name).replaceCharacter (' ', '_').toStdString(); });

TEST_F (ProjectLoadRobustnessTest, NumbersThatAreNotFiniteOrFarOutOfRangeLoadBounded)
{
    // The nodes carry bad numbers too, so positions are checked along with the project's own
    // attributes.
    const auto nodes = "<Nodes>" + nodeXml (0, "posX=\"nan\" posY=\"-inf\" ratioNum=\"1e300\"")
                       + nodeXml (5, "outputBus=\"inf\"") + "</Nodes>";

    struct Case
    {
        const char* attributes;
        double tempo;
        int root;
        float zoom;
    };
    // The two rows show different rules. A value that is not finite falls back to the default, so
    // an infinite key root gives 0 and not 11. A finite value beyond the range goes to the nearest
    // limit: tempo 1e308 gives 999, root 1e12 gives 11 and zoom 1e30 gives 100.
    const Case cases[] = {
        { "tempo=\"nan\" masterKeyRoot=\"inf\" canvasCentreX=\"nan\" canvasCentreY=\"inf\" canvasZoom=\"-inf\" "
          "conductorEnergy=\"nan\" tempoDriftLow=\"nan\" tempoDriftHigh=\"inf\" metronomeGain=\"inf\"",
          120.0, 0, 1.0f },
        { "tempo=\"1e308\" masterKeyRoot=\"1e12\" canvasCentreX=\"1e30\" canvasZoom=\"1e30\" "
          "conductorHarmonicRhythmBars=\"1e30\" conductorProgressionTemplate=\"-1e12\" tempoDriftLow=\"-1e308\" "
          "tempoDriftHigh=\"1e308\"",
          999.0, 11, 100.0f },
    };

    for (const auto& c : cases)
    {
        file.replaceWithText (project (c.attributes, nodes));
        juce::String reason;
        ASSERT_TRUE (open.project->loadFromFile (file, &reason)) << reason;
        open.project->reconnectNodesAfterLoad();

        auto& proj = *open.project;
        EXPECT_DOUBLE_EQ (proj.getTempo(), c.tempo);
        EXPECT_EQ (proj.getMasterKeyRoot(), c.root);
        EXPECT_FLOAT_EQ (proj.getCanvasView().zoom, c.zoom);
        EXPECT_TRUE (std::isfinite (proj.getCanvasView().centreX));
        // Neither a range of non-finite ends nor one from -1e308 to 1e308 may switch tempo drift
        // on.
        EXPECT_FALSE (proj.getTempoDriftRange().isActive());
        EXPECT_TRUE (std::isfinite (proj.getConductor().energy.load()));
        EXPECT_TRUE (std::isfinite (proj.getConductor().harmonicRhythmBars.load()));

        // Two, not four: the loaded nodes replace the mixer and pattern added by the fixture, and
        // the second pass replaces those of the first.
        ASSERT_EQ (proj.getNodes().size(), 2u);
        EXPECT_TRUE (std::isfinite (proj.getNodes()[0]->posX));
        EXPECT_TRUE (std::isfinite (proj.getNodes()[0]->posY));

        const auto again = proj.saveToState();
        // A gain that is not a number, like a missing one, reads as the default;
        // the metronome's own gain is saved.
        EXPECT_DOUBLE_EQ ((double) again["metronomeGain"], 0.75);
        EXPECT_TRUE (logText().contains ("is out of range"));
    }
}

TEST_F (ProjectLoadRobustnessTest, SampleNamesAndHashesCannotClimbOutOfTheirFolders)
{
    // A random name keeps a file left in /tmp by another run from being taken for one written
    // here.
    const auto evilName = "kalvo_evil_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    const auto evilTarget = juce::File ("/tmp").getChildFile (evilName + ".wav");

    // Four bytes are enough, as the test looks at where the sample lands and not at its sound.
    juce::MemoryBlock bytes ("RIFF", 4);
    const auto marzel = nodeXml (4, "nodeType=\"Plugin\" pluginIdentifier=\"sampler\" internalType=\"marzel\"",
                                 "<CustomSamples><Sample slot=\"0\" name=\"../../../../../../tmp/" + evilName
                                     + "\" data=\"" + bytes.toBase64Encoding() + "\"/></CustomSamples>");
    // The second route: here the climbing path is in the sound's hash and extension, not in a
    // sample's name.
    const auto edit = "<EDIT kalvoEditMarker=\"1\"><TEMPOSEQUENCE/><TRACK name=\"Marzel\"><PLUGIN type=\"sampler\">"
                      "<SOUND source=\"\" sampleHash=\"../../../../tmp/"
                      + evilName + "\" sampleExt=\"/../../../../tmp/x\"/></PLUGIN></TRACK></EDIT>";

    file.replaceWithText (project ("", "<Nodes>" + marzel + "</Nodes>" + edit));
    juce::String reason;
    ASSERT_TRUE (open.project->loadFromFile (file, &reason)) << reason;
    open.project->reconnectNodesAfterLoad();

    auto* node = open.project->getNodes().front()->asPluginNode();
    ASSERT_NE (node, nullptr);
    ASSERT_EQ (node->customSamples.size(), 1u);
    // Of the whole path, just the last part is kept as the name.
    EXPECT_EQ (node->customSamples[0].name, evilName);
    EXPECT_FALSE (evilTarget.exists());
    EXPECT_FALSE (juce::File ("/tmp").getChildFile (evilName).exists());
    // The hash must not have led to any file in the sample store either.
    EXPECT_EQ (store.folder.getChildFile ("store").findChildFiles (juce::File::findFiles, true).size(), 0);

    // The slot's sample was written inside the drum sampler's own folder.
    auto* sampler = dynamic_cast<engine::SamplerPlugin*> (node->getPlugin());
    ASSERT_NE (sampler, nullptr);
    const auto samplesFolder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvo_marzel_samples");
    EXPECT_TRUE (sampler->getSoundFile (0).isAChildOf (samplesFolder)) << sampler->getSoundFile (0).getFullPathName();
    EXPECT_EQ (sampler->getSoundFile (0).getFileNameWithoutExtension(), evilName);
}

TEST_F (ProjectLoadRobustnessTest, ASamplerSoundNamingADeviceOrPipeStaysSilent)
{
    // Reading either would never end or never return. The pipe is the test's own: what
    // "/dev/stdin" is depends on how the test was started (a regular file, at times).
    const auto pipe = store.folder.getChildFile ("sound.wav");
    // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here.
    // If the load did open it, the test would hang instead of failing.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& source : { juce::String ("/dev/zero"), pipe.getFullPathName() })
    {
        const auto edit = juce::String ("<EDIT kalvoEditMarker=\"1\"><TEMPOSEQUENCE/><TRACK name=\"Kit\">"
                                        "<PLUGIN type=\"sampler\"><SOUND source=\"")
                          + source + "\" name=\"x\"/></PLUGIN></TRACK></EDIT>";
        file.replaceWithText (project ("", "<Nodes/>" + edit));
        ASSERT_TRUE (open.project->loadFromFile (file)) << source;

        auto* track = open.project->getEdit()->findAudioTrackNamed ("Kit");
        ASSERT_NE (track, nullptr);
        auto* sampler = track->pluginList.getPluginsOfType<engine::SamplerPlugin>().getFirst();
        ASSERT_NE (sampler, nullptr);
        // The sound may stay in the sampler, but with no media behind it.
        EXPECT_TRUE (sampler->getSoundMedia (0).isEmpty()) << source;
    }
}

TEST_F (ProjectLoadRobustnessTest, AProjectCannotLoadAPluginBinaryOfItsChoosing)
{
    // A file naming a plug-in that the user never installed and scanned.
    const auto binary = store.folder.getChildFile ("not-a-plugin.vst3");
    // The file does exist, so a missing file cannot be the reason the plug-in is left unloaded.
    binary.replaceWithText ("not a plug-in");
    const auto description =
        "<PLUGINDESCRIPTION><PLUGIN name=\"Trojan\" format=\"VST3\" category=\"\" manufacturer=\"\" "
        "version=\"1\" file=\""
        + binary.getFullPathName() + "\" uniqueId=\"1234\" isInstrument=\"1\"/></PLUGINDESCRIPTION>";
    const auto edit = "<EDIT kalvoEditMarker=\"1\"><TEMPOSEQUENCE/><TRACK name=\"Trojan\"><PLUGIN type=\"vst\">"
                      + description + "</PLUGIN></TRACK></EDIT>";

    file.replaceWithText (project ("", "<Nodes/>" + edit));
    ASSERT_TRUE (open.project->loadFromFile (file));

    auto* track = open.project->getEdit()->findAudioTrackNamed ("Trojan");
    ASSERT_NE (track, nullptr);
    // The plug-in keeps its place on the track as an ExternalPlugin, without a path and without an
    // instance. The load as a whole still succeeds.
    auto* plugin = dynamic_cast<engine::ExternalPlugin*> (track->pluginList.getPlugins().getFirst().get());
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->getPluginDescription().fileOrIdentifier.isEmpty());
    EXPECT_EQ (plugin->getAudioPluginInstance(), nullptr);
    EXPECT_TRUE (logText().contains ("is not among the known plug-ins"));
}

TEST_F (ProjectLoadRobustnessTest, EmbeddedDataThatLiesAboutItsSizeIsNeitherAllocatedNorWritten)
{
    // JUCE's own base64 form is used: the byte count, a dot, then the digits. The callers choose a
    // count that does not fit the digits.
    const auto marzel = [] (const juce::String& data)
    {
        return nodeXml (4, "nodeType=\"Plugin\" pluginIdentifier=\"sampler\" internalType=\"marzel\"",
                        "<CustomSamples><Sample slot=\"0\" name=\"kick.wav\" data=\"" + data + "\"/></CustomSamples>");
    };
    const auto edit = "<EDIT kalvoEditMarker=\"1\"><TEMPOSEQUENCE/><TRACK name=\"Marzel\"><PLUGIN type=\"sampler\"/>"
                      "</TRACK></EDIT>";

    struct Case
    {
        const char* name;
        juce::String text;
        const char* logged;
    };
    // Each digit carries 6 bits, so the four in AAAA hold 24 bits, or 3 bytes, against a claim of
    // 1073741824. The third case makes its claim through a slicer node's embedded audio instead of
    // a sample slot.
    const Case cases[] = {
        { "a sample of negative size", project ("", "<Nodes>" + marzel ("-1.AAAA") + "</Nodes>" + edit),
          "could not be decoded: it claims a negative size (-1 bytes)" },
        { "a gigabyte in four digits", project ("", "<Nodes>" + marzel ("1073741824.AAAA") + "</Nodes>" + edit),
          "could not be decoded: it claims 1073741824 bytes, but its text holds at most 3" },
        { "embedded audio of 2 GB",
          project ("",
                   "<Nodes>"
                       + nodeXml (8, "nodeType=\"Slicer\" embeddedAudio=\"2147483647.UklGRg\" "
                                     "embeddedAudioName=\"loop\" audioFile=\"/nowhere/loop.wav\" sampleExt=\".wav\" "
                                     "sampleHash=\""
                                         + juce::String::repeatedString ("ab", 32) + "\"")
                       + "</Nodes>"),
          "the embedded audio 'loop' is not restored: it claims 2147483647 bytes" },
    };

    // This folder lies in the system's temporary directory, outside the fixture's own store.
    const auto samples =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kalvo_marzel_samples");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.replaceWithText (c.text);
        juce::String reason;
        ASSERT_TRUE (open.project->loadFromFile (file, &reason)) << reason;
        open.project->reconnectNodesAfterLoad();
        EXPECT_TRUE (logText().contains (c.logged));

        // Nothing found there may reach 1 MiB, far below the gigabyte claimed. If the folder does
        // not exist, the loop has nothing to check.
        for (const auto& f : samples.findChildFiles (juce::File::findFiles, true))
            EXPECT_LT (f.getSize(), 1024 * 1024) << f.getFullPathName();
    }
}

TEST_F (ProjectLoadRobustnessTest, AHostedPluginsStateThatLiesAboutItsSizeIsLeftOut)
{
    // A second project with its own engine writes the file, so the open one meets the plug-in's
    // state for the first time on loading.
    ManualClockProject source;

    KALVO_REQUIRE_MDA_LV2 (test::addKnownLv2Plugin (*source.engine, "MDA JX10"));

    ASSERT_NE (source.project->loadPluginAsNode ("MDA JX10", "LV2"), nullptr);
    ASSERT_TRUE (source.project->saveToFile (file));

    // The saved state's size, made far larger than the text that follows it.
    auto text = file.loadFileAsString();
    const auto at = text.indexOf ("state=\"");
    // Without a saved state there would be no size to change.
    ASSERT_GE (at, 0);
    const auto dot = text.indexOfChar (at, '.');
    // The old count is cut out and the text is kept from the dot on, so state="1200.abc" becomes
    // state="999999999.abc" and the digits stay as saved.
    text = text.substring (0, at) + "state=\"999999999" + text.substring (dot);
    file.replaceWithText (text);

    // The open project's engine must know the plug-in as well, or the load could stop at an
    // unknown plug-in before its state matters.
    ASSERT_TRUE (test::addKnownLv2Plugin (*open.engine, "MDA JX10"));
    ASSERT_TRUE (open.project->loadFromFile (file));
    open.project->reconnectNodesAfterLoad();
    EXPECT_TRUE (logText().contains ("MDA JX10: its saved state is not restored: it claims 999999999 bytes"));
}

} // namespace
} // namespace kalvo
