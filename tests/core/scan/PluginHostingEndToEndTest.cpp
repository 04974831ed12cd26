/*
 * Takes the test plug-ins through their whole life in a host, once each as VST3, LV2 and CLAP:
 * scanned, loaded as a node, played from a pattern, saved and reopened. HostingRig supplies a
 * project whose engine scans through the worker process, and its scan has to succeed first,
 * because plug-ins are then loaded by name and format from the list it fills. The last test goes
 * the other way and opens an edit that names a plug-in the engine has not scanned, which must stay
 * unloaded.
 */
#include "ScanTestHelpers.h"
#include "support/ProjectTestHelpers.h"

#include "composition/plugins/MixerNode.h"
#include "composition/patterns/Pattern.h"
#include "composition/plugins/PluginNode.h"
#include "core/host/KalvoEngine.h"
#include "engine/plugins/ExternalPlugin.h"
#include "hosting/CLAPPluginFormat.h"
#include "hosting/DLLHandleCache.h"

using namespace kalvo;
using namespace kalvo::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double noteSeconds = 0.5; // beat 1 at 120 BPM

struct HostedCase
{
    const char* format;
    const char* pluginName;
    const char* parameterName;
};

juce::File clapFolder() { return juce::File (KALVO_TEST_PLUGIN_DIR).getChildFile ("clap"); }

/** A project whose engine scans as Kalvo does: the CLAP format, the out-of-process
    scanner, and the test CLAP module on CLAP_PATH. */
struct HostingRig
{
    HostingRig() : clapPath ("CLAP_PATH", clapFolder().getFullPathName())
    {
        project = std::make_unique<ManualClockProject>();
        auto& plugins = project->engine->getPluginManager();
        // The format manager takes ownership of the format. CLAP has to be added here for format()
        // to find it by name.
        plugins.pluginFormatManager.addFormat (new juce::CLAPPluginFormat());
        KalvoEngine::installPluginScanner (*project->engine, getBinary ("Kalvo"), {});
    }

    juce::AudioPluginFormat* format (const juce::String& name)
    {
        for (auto* f : project->engine->getPluginManager().pluginFormatManager.getFormats())
            if (f->getName() == name)
                return f;

        return nullptr;
    }

    /** Scans the test plug-in's files of a format, as the "Plugins" dialog does. */
    bool scan (const juce::String& formatName, const juce::String& pluginName)
    {
        auto* f = format (formatName);
        auto& list = project->engine->getPluginManager().knownPluginList;
        juce::StringArray files;

        auto searchPath = f->getDefaultLocationsToSearch();

        // The LV2 test bundle lies outside the default locations, so the folder that holds it is
        // put at the front of the search path.
        if (formatName == "LV2")
            searchPath.add (juce::File (KALVO_TEST_LV2_INSTRUMENT).getParentDirectory(), 0);

        // The VST3 bundle is known by path and needs no search. For the other formats the search
        // may turn up whatever is installed on the machine, so only entries with "kalvo" in them,
        // in upper or lower case, are kept.
        if (formatName == "VST3")
            files.add (getTestInstrumentVst3().getFullPathName());
        else
            for (const auto& file : f->searchPathsForPlugins (searchPath, true, false))
                if (file.containsIgnoreCase ("kalvo"))
                    files.add (file);

        for (const auto& file : files)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            list.scanAndAddFile (file, true, found, *f);
        }

        list.scanFinished();

        // Both fields are compared, because the VST3 and the LV2 build share the name
        // "KalvoTestInstrument".
        for (const auto& d : list.getTypes())
            if (d.name == pluginName && d.pluginFormatName == formatName)
                return true;

        ADD_FAILURE() << "scanned " << files.joinIntoString (", ") << " and found " << list.getNumTypes();
        return false;
    }

    // Declared before the project, so CLAP_PATH is set before the engine is created and is
    // restored only after the engine is gone.
    ScopedEnvironmentVariable clapPath;
    std::unique_ptr<ManualClockProject> project;
};

// Gives null when no parameter has exactly this name, so callers check the result before using it.
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (64) == name)
            return p;

    return nullptr;
}
} // namespace

class PluginHostingEndToEnd : public ::testing::TestWithParam<HostedCase>
{
};

TEST_P (PluginHostingEndToEnd, ScannedLoadedAsANodeHeardAndItsStateRestored)
{
    const auto& c = GetParam();
    HostingRig rig;
    ASSERT_TRUE (rig.scan (c.format, c.pluginName)) << sessionLog();

    auto& project = *rig.project->project;
    auto* mixer = project.addNode (std::make_unique<MixerNode>());
    auto pattern = std::make_unique<Pattern>();
    // Removes whatever notes a new pattern may hold, so that the one added below is the only cause
    // of sound.
    pattern->clearNotes();
    Note note;
    note.start = 1.0;
    note.duration = 0.5;
    note.pitch = 60;
    note.velocity = 1.0f;
    pattern->addNote (note);
    auto* source = project.addNode (std::move (pattern));

    auto* node = dynamic_cast<PluginNode*> (project.loadPluginAsNode (c.pluginName, c.format));
    ASSERT_NE (node, nullptr) << sessionLog();
    auto* external = dynamic_cast<engine::ExternalPlugin*> (node->getPlugin());
    ASSERT_NE (external, nullptr);
    auto* instance = external->getAudioPluginInstance();
    ASSERT_NE (instance, nullptr) << external->getLoadError();

    project.connectNodes (source, 0, node, 0);
    project.connectNodes (node, 0, mixer, 0);

    const auto out = renderProject (*rig.project, 1.2);
    // Leaves 20 ms on either side of the note's start at 0.5 s: near silence up to 0.48 s, then a
    // clear signal somewhere between 0.52 and 0.9 s. This shows that the plug-in is heard and that
    // it is the note that makes it sound.
    EXPECT_LT (peakBetween (out, 0.0, noteSeconds - 0.02), 1.0e-4f);
    EXPECT_GT (peakBetween (out, noteSeconds + 0.02, 0.9), 0.01f);

    // The plug-in's state travels in the saved edit and comes back.
    auto* parameter = parameterNamed (*instance, c.parameterName);
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (0.3f);
    renderProject (*rig.project, 0.05); // a processing plug-in takes host values in its next block
    // Writes the plug-in's present state into the edit's tree. The XML below is made from that
    // tree, so without this step it could miss the value of 0.3 just set.
    external->flushPluginStateToValueTree();

    juce::TemporaryFile editFile (".xml");
    ASSERT_TRUE (editFile.getFile().replaceWithText (project.getEdit()->toXmlString()));
    juce::String error;
    // Opened in the same engine, whose list already knows the plug-in from the scan. In an engine
    // that had not scanned it, the plug-in would stay unloaded, as the last test shows.
    auto reopened = engine::Edit::loadFromFile (*rig.project->engine, editFile.getFile(), error);
    ASSERT_NE (reopened, nullptr) << error;

    engine::ExternalPlugin* restored = nullptr;
    // The project has a single external plug-in, but its track is not known in advance, so all
    // audio tracks are searched.
    for (auto* track : reopened->getAudioTracks())
        if (auto* p = track->pluginList.findFirstPluginOfType<engine::ExternalPlugin>())
            restored = p;

    ASSERT_NE (restored, nullptr);
    ASSERT_NE (restored->getAudioPluginInstance(), nullptr) << restored->getLoadError();
    engine::test::renderEdit (*reopened, 0.05); // some formats report restored values from processing
    auto* restoredParameter = parameterNamed (*restored->getAudioPluginInstance(), c.parameterName);
    ASSERT_NE (restoredParameter, nullptr);
    // The restored value may arrive only once messages have been handled. The wait ends as soon as
    // the value is within 0.02 of 0.3; if it never gets there, the check below fails and shows the
    // value that was found.
    pumpUntil ([&] { return std::abs (restoredParameter->getValue() - 0.3f) <= 0.02f; });
    EXPECT_NEAR (restoredParameter->getValue(), 0.3f, 0.02f);
}

// The format becomes the suffix of the test's name, so a failure shows at once which plug-in
// format it concerns.
INSTANTIATE_TEST_SUITE_P (Formats, PluginHostingEndToEnd,
                          ::testing::Values (HostedCase { "VST3", "KalvoTestInstrument", "Level" },
                                             HostedCase { "LV2", "KalvoTestInstrument", "Level" },
                                             HostedCase { "CLAP", "Kalvo Test Synth", "Level" }),
                          [] (const auto& info) { return juce::String (info.param.format).toStdString(); });

TEST (PluginHosting, AProjectNamingAnUnscannedPluginLeavesItUnboundAndLoadsNothing)
{
    HostingRig rig;
    auto& engine = *rig.project->engine;

    // A saved edit names the test CLAP synth by identity and file; the scan never listed it.
    juce::CLAPPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> described;
    const auto module = clapFolder().getChildFile ("KalvoTestClap.clap");
    juce::PluginDescription synth;
    synth.name = "Kalvo Test Synth";
    synth.pluginFormatName = "CLAP";
    synth.fileOrIdentifier = module.getFullPathName();
    synth.uniqueId = 12345;

    auto edit = engine::Edit::createEmpty (engine);
    auto* track = edit->insertNewAudioTrack();
    // The plug-in's entry is written by hand as a tree and put straight into the track's state, so
    // preparing the saved edit does not need the plug-in itself.
    juce::ValueTree state (engine::Plugin::pluginTag);
    state.setProperty (engine::Plugin::typeProperty, engine::ExternalPlugin::xmlTypeName, nullptr);
    engine::ExternalPlugin::writeDescription (state, synth);
    track->state.appendChild (state, nullptr);
    const auto saved = edit->toXmlString();
    edit.reset();

    // Counted just before the edit is opened. The same count afterwards shows that no CLAP module
    // was left loaded by opening it.
    const auto modulesBefore = juce::juce_clap_helpers::DLLHandleCache::getInstance()->getNumHandles();
    juce::String error;
    auto opened = engine::Edit::createFromXml (engine, saved, error);
    ASSERT_NE (opened, nullptr) << error;

    // The entry is still in the track as an ExternalPlugin. It has no instance, and its load error
    // gives the name, format and file, so the user can tell what is missing.
    auto* unbound = opened->getAudioTracks()[0]->pluginList.findFirstPluginOfType<engine::ExternalPlugin>();
    ASSERT_NE (unbound, nullptr);
    EXPECT_EQ (unbound->getAudioPluginInstance(), nullptr);
    EXPECT_TRUE (unbound->getLoadError().contains ("\"Kalvo Test Synth\" (CLAP, " + module.getFullPathName()
                                                   + ") is not among the scanned plug-ins"));
    EXPECT_TRUE (sessionLog().contains ("Plug-in left unloaded"));
    EXPECT_EQ (juce::juce_clap_helpers::DLLHandleCache::getInstance()->getNumHandles(), modulesBefore);
}
