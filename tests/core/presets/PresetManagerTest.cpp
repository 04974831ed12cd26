/*
 * Exercises the preset library on a temporary folder: scanning, searching, saving, applying,
 * importing, exporting and deleting. Most tests write preset files or save a node, then read them
 * back through the manager and compare the result with a live node or with the files on disk.
 * Tests that apply a preset check both what it brings, such as notes, plug-in state and gain, and
 * what the target must keep, such as its id, wiring and output pairs. The last test edits a saved
 * file by hand to feed the reader false sample sizes.
 */
#include "ProjectFixtures.h"

#include "audio/dromko/DromkoPlugin.h"
#include "audio/lirune/LirunePlugin.h"
#include "audio/presets/InternalPluginHelpers.h"
#include "audio/tabora/TaboraPlugin.h"
#include "base/Logger.h"
#include "core/host/KalvoEngine.h"
#include "core/presets/PresetManager.h"
#include "support/PresetTestHelpers.h"
#include "support/MdaLv2.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace kalvo
{
namespace
{

using test::ManualClockProject;

struct PresetManagerTest : public ::testing::Test
{
    // The body runs before the members are destroyed, so the manager still exists while its folder
    // is removed. Deleting the root also takes away what tests put beside the library, such as
    // downloads and exports.
    ~PresetManagerTest() override { root.deleteRecursively(); }

    /** A preset file with only metadata and a small node state. */
    juce::File writePreset (const juce::String& path, const juce::String& name, const juce::String& category,
                            const juce::String& extra = {})
    {
        return test::writeMetadataPreset (folder, path, name, category, extra);
    }

    // Keeps the manager's own order, so a test can compare sorting as well as content.
    juce::StringArray names() const
    {
        juce::StringArray result;

        for (const auto& p : manager.getPresets())
            result.add (p.name);

        return result;
    }

    // Declaration order matters: folder is built from root, and the manager receives the finished
    // folder. None of the members creates the directory except the manager, which the scan test
    // checks first.
    juce::File root = juce::File::createTempFile ("kalvo_presets");
    juce::File folder = root.getChildFile ("Documents/Kalvo/Presets");
    PresetManager manager { folder };
};

struct CountingListener : public PresetManager::Listener
{
    void presetsChanged() override { ++changes; }
    int changes = 0;
};

TEST_F (PresetManagerTest, ScanListsNamedPresetsByCategoryThenNameIgnoringCase)
{
    EXPECT_TRUE (folder.isDirectory());

    // The category comes from the metadata and not from the folder: a.klp lies in sub but is
    // listed under Pattern. The scan therefore has to go into subfolders too.
    writePreset ("b.klp", "bright", "Pattern");
    writePreset ("sub/a.klp", "Airy", "Pattern");
    writePreset ("c.klp", "low", "arp");
    writePreset ("d.klp", "Wide", "Zeta");
    // These four must be left out of the list without stopping the scan: an empty name, no
    // metadata, XML that is cut off, and a valid text under another extension.
    writePreset ("nameless.klp", "", "Pattern");
    folder.getChildFile ("nometa.klp").replaceWithText ("<KalvoPreset><NodeState/></KalvoPreset>");
    folder.getChildFile ("broken.klp").replaceWithText ("<KalvoPreset><Metadata name=");
    folder.getChildFile ("notes.txt").replaceWithText ("<KalvoPreset><Metadata name=\"txt\"/></KalvoPreset>");

    manager.scanPresets();

    // Capital categories before small ones; within one, A before b.
    EXPECT_EQ (names(), juce::StringArray ({ "Airy", "bright", "Wide", "low" }));
    // The category list sorts without regard to case, so arp comes first here, although its preset
    // comes last in the list above.
    EXPECT_EQ (manager.getCategories(), juce::StringArray ({ "arp", "Pattern", "Zeta" }));
}

TEST_F (PresetManagerTest, SearchFindsNameDescriptionCategoryAndTagsIgnoringCase)
{
    // Tags are split at commas and trimmed, and blank ones are dropped, which leaves two. The
    // space inside "dark bass" stays.
    writePreset ("1.klp", "Pluck", "Plugin", "tags=\" warm, dark bass ,,\"");
    writePreset ("2.klp", "Lead", "Plugin", "description=\"A BRIGHT lead\"");
    writePreset ("3.klp", "Groove", "Rhythm");
    manager.scanPresets();

    // Index 1 is Pluck because Lead sorts before it within the same category.
    ASSERT_EQ (manager.getPresets()[1].tags, juce::StringArray ({ "warm", "dark bass" }));

    const auto found = [this] (const char* query)
    {
        juce::StringArray result;

        for (const auto& p : manager.searchPresets (query))
            result.add (p.name);

        return result;
    };

    // Matches are made on parts of a text: BASS is found inside the tag "dark bass", and bright
    // inside a description. An empty query returns the whole list.
    EXPECT_EQ (found ("BASS"), juce::StringArray ("Pluck"));
    EXPECT_EQ (found ("bright"), juce::StringArray ("Lead"));
    EXPECT_EQ (found ("rhyth"), juce::StringArray ("Groove"));
    EXPECT_EQ (found ("").size(), 3);
    EXPECT_TRUE (found ("nothing").isEmpty());
}

TEST_F (PresetManagerTest, ASavedPresetIsFoundAndAppliesToAMatchingNodeKeepingItsPlace)
{
    ManualClockProject p;
    auto* source = dynamic_cast<Pattern*> (p.project->addNode (std::make_unique<Pattern>()));
    auto* target = dynamic_cast<Pattern*> (p.project->addNode (std::make_unique<Pattern>()));
    auto* mixer = p.project->addNode (std::make_unique<MixerNode>());

    // Empties the pattern first, so the preset holds exactly the one note added below and the
    // count after applying is certain.
    source->clearNotes();
    Note note;
    note.pitch = 72;
    note.start = 1.5;
    source->addNote (note);
    // Source and target get different positions, and the target gets its own name and a cable, so
    // anything the preset wrongly carries over becomes visible.
    source->posX = 400.0f;
    p.project->connectNodes (target, 0, mixer, 0);
    target->posX = 50.0f;
    target->displayName = "Mine";

    CountingListener listener;
    manager.addListener (&listener);

    PresetInfo meta;
    meta.name = "Offbeat";
    meta.tags = { "sparse", "high" };
    juce::File saved;
    // No category is given, so it is derived from the node's type and also names the subfolder.
    // Saving updates the list by itself: the search below works without a scan, and listeners hear
    // of it once.
    ASSERT_TRUE (manager.savePreset (*source, meta, &saved).wasOk());
    EXPECT_EQ (saved.getParentDirectory().getFileName(), "Pattern");
    EXPECT_EQ (listener.changes, 1);

    const auto found = manager.searchPresets ("SPARSE");
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (found[0].category, "Pattern");
    EXPECT_EQ (found[0].nodeType, (int) NodeType::pattern);

    // The id is noted before applying, because connections refer to nodes by id and a changed one
    // would break the cable to the mixer.
    const auto id = target->getId();
    ASSERT_TRUE (manager.applyPresetToNode (found[0], target).wasOk());

    EXPECT_EQ (target->getId(), id);
    EXPECT_EQ (target->displayName, "Mine");
    EXPECT_FLOAT_EQ (target->posX, 50.0f);
    ASSERT_EQ (target->outputConnections.size(), 1u); // its own wiring, never the preset's
    EXPECT_EQ (target->outputConnections[0].targetId, mixer->getId());
    ASSERT_EQ (target->getActiveStateData().notes.size(), 1u);
    EXPECT_EQ (target->getActiveStateData().notes[0].pitch, 72);

    // The manager belongs to the fixture and outlives this local listener, so it must not keep the
    // pointer.
    manager.removeListener (&listener);
}

TEST_F (PresetManagerTest, TagsAreReadUpToTheirBoundsAndWhatIsCutIsSaid)
{
    juce::StringArray forty;
    for (int i = 0; i < 40; ++i)
        forty.add ("t" + juce::String (i));

    const auto longTag = juce::String::repeatedString ("x", 100);

    struct Case
    {
        juce::String tags;
        int kept;
        juce::String cut;
    };

    // Blank tags are dropped without a note, since nothing is lost. Real losses are reported: 40
    // tags leave 32, and a tag of 100 characters is shortened to 40 but still counts, so two
    // remain in the last row.
    const Case cases[] = {
        { " soft , ,wide,", 2, "" },
        { forty.joinIntoString (","), PresetManager::maxTagsPerPreset, "it has 40 tags; only the first 32 are read" },
        { "soft," + longTag, 2, "a tag longer than 40 characters was cut" },
    };

    for (const auto& c : cases)
    {
        const auto file = writePreset ("p.klp", "P", "Pattern", "tags=\"" + c.tags + "\"");
        // Fresh notes for each round, so a message from an earlier case cannot be taken for this
        // one's.
        PresetManager::ReadNotes notes;
        const auto info = PresetManager::readPresetInfo (file, &notes);
        EXPECT_EQ (info.tags.size(), c.kept) << c.tags;
        EXPECT_EQ (notes.cut, c.cut) << c.tags;
        EXPECT_TRUE (notes.refusal.isEmpty());

        for (const auto& tag : info.tags)
            EXPECT_LE (tag.length(), PresetManager::maxTagLength);
    }

    // What a preset is saved with is what it is read with.
    Pattern pattern;
    PresetInfo meta;
    meta.name = "Tagged";
    // All forty are passed in, but reading the file back gives 32 with no note of a cut. The limit
    // is therefore applied before writing.
    meta.tags = forty;
    juce::File saved;
    ASSERT_TRUE (manager.savePreset (pattern, meta, &saved).wasOk());
    PresetManager::ReadNotes notes;
    EXPECT_EQ (PresetManager::readPresetInfo (saved, &notes).tags.size(), PresetManager::maxTagsPerPreset);
    EXPECT_TRUE (notes.cut.isEmpty());
}

TEST_F (PresetManagerTest, APresetTheLibraryWouldNotReadBackIsNotWritten)
{
    Pattern pattern;
    // 80 * 1024 * 1024 one-byte characters make the node's state alone 80 MB, past the limit of 64
    // MB for reading. The size has to be checked before anything reaches the disk, which is why no
    // file may be found afterwards.
    pattern.displayName = juce::String::repeatedString ("x", 80 * 1024 * 1024);
    PresetInfo meta;
    meta.name = "Huge";

    const auto result = manager.savePreset (pattern, meta);

    EXPECT_TRUE (result.getErrorMessage().startsWith ("The preset Huge cannot be saved: it would be 80.0 MB, larger "
                                                      "than the 64.0 MB Kalvo opens"))
        << result.getErrorMessage();
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, true, "*.klp").isEmpty());
    EXPECT_EQ (manager.getNumPresets(), 0);
}

TEST_F (PresetManagerTest, APresetOfAnotherKindOrPluginIsRefusedAndChangesNothing)
{
    ManualClockProject p;
    auto& proj = *p.project;
    auto* pattern = proj.addNode (std::make_unique<Pattern>());
    auto* quadrel = dynamic_cast<PluginNode*> (proj.loadInternalPluginAsNode ("quadrel"));
    auto* reverb = dynamic_cast<PluginNode*> (proj.loadInternalEffectAsNode ("reverb"));
    auto* delay = dynamic_cast<PluginNode*> (proj.loadInternalEffectAsNode ("delay"));
    auto* arpeggiator = proj.addNode (test::makeTransformer ("Arpeggiator"));
    auto* humanize = proj.addNode (test::makeTransformer ("Humanize"));

    PresetInfo meta;
    meta.name = "Saved";
    juce::File patternPreset, quadrelPreset, reverbPreset, arpPreset;
    ASSERT_TRUE (manager.savePreset (*pattern, meta, &patternPreset).wasOk());
    ASSERT_TRUE (manager.savePreset (*quadrel, meta, &quadrelPreset).wasOk());
    ASSERT_TRUE (manager.savePreset (*reverb, meta, &reverbPreset).wasOk());
    ASSERT_TRUE (manager.savePreset (*arpeggiator, meta, &arpPreset).wasOk());

    struct Case
    {
        juce::File preset;
        CompositionNode* node;
        const char* message;
    };
    // Each pair fails for its own reason: two different kinds of node in both directions, two
    // effects, and two transformers. Reverb and delay share the type name Effect, so comparing
    // type names is not enough and the internal type has to decide. Transformers carry their kind
    // in the type name itself.
    const Case cases[] = {
        { patternPreset, quadrel, "Preset type mismatch  -  select a Pattern node" },
        { quadrelPreset, pattern, "Preset type mismatch  -  select a Quadrel node" },
        { reverbPreset, delay, "Preset is for reverb" }, // both read "Effect"
        { arpPreset, humanize, "Preset type mismatch  -  select a Transformer/Arpeggiator node" },
    };

    for (const auto& c : cases)
    {
        // A full snapshot is compared after the refusal, so the check for a match must come before
        // the first change to the node. Applying some values and then failing would show here.
        const auto before = c.node->saveState();
        const auto result = manager.applyPresetToNode (PresetManager::readPresetInfo (c.preset), c.node);

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.message)) << result.getErrorMessage();
        EXPECT_TRUE (c.node->saveState().isEquivalentTo (before)) << c.message;
    }

    // A reverb preset was refused on this node, so it must still be a delay and not a
    // half-converted effect.
    EXPECT_TRUE (delay->effect);
    EXPECT_EQ (delay->internalType, "delay");
}

TEST_F (PresetManagerTest, AHostedPluginPresetBringsItsPluginStateGainAndPan)
{
    ManualClockProject p;

    // The plug-in has to be known to the engine before the two loads below can find it by name.
    KALVO_REQUIRE_MDA_LV2 (test::addKnownLv2Plugin (*p.engine, "MDA JX10"));

    auto* a = dynamic_cast<PluginNode*> (p.project->loadPluginAsNode ("MDA JX10", "LV2"));
    auto* b = dynamic_cast<PluginNode*> (p.project->loadPluginAsNode ("MDA JX10", "LV2"));
    ASSERT_TRUE (a != nullptr && b != nullptr);

    auto* instanceA = dynamic_cast<engine::ExternalPlugin*> (a->getPlugin())->getAudioPluginInstance();
    // Fetched before the preset is applied and read after it, so this test relies on the preset
    // being loaded into the existing instance and not into a replacement.
    auto* instanceB = dynamic_cast<engine::ExternalPlugin*> (b->getPlugin())->getAudioPluginInstance();
    test::setHostedParameter (*instanceA, 3, 0.8125f);
    a->setNodeGainDb (-7.0f);
    a->setNodePan (0.5f);

    PresetInfo meta;
    meta.name = "Brass";
    juce::File saved;
    ASSERT_TRUE (manager.savePreset (*a, meta, &saved).wasOk());
    ASSERT_TRUE (manager.applyPresetToNode (PresetManager::readPresetInfo (saved), b).wasOk());

    // The small tolerance leaves room for rounding on the way through the plug-in's own state.
    EXPECT_NEAR (instanceB->getParameters()[3]->getValue(), 0.8125f, 1.0e-4f);
    EXPECT_FLOAT_EQ (b->getNodeGainDb(), -7.0f);
    // The gain is checked on the track as well as on the node, because a stored value that does
    // not reach the volume plug-in would not be heard.
    EXPECT_FLOAT_EQ (b->getTrack()->getVolumePlugin()->getVolumeDb(), -7.0f);
    EXPECT_FLOAT_EQ (b->getNodePan(), 0.5f);
}

TEST_F (PresetManagerTest, ABuiltInInstrumentPresetSoundsInTheNodeItIsAppliedTo)
{
    ManualClockProject p;
    // The built-in types must be registered before nodes of these types are loaded below.
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);

    // One row per instrument: its type, the child of the node state that holds its sound, and a
    // function that gives it one of two clearly different sounds.
    struct Case
    {
        const char* type;
        const char* patch;
        std::function<void (engine::Plugin&, int variant)> shape;
    };
    const Case cases[] = {
        { "quadrel", "QuadrelPatch",
          [] (engine::Plugin& plugin, int variant)
          { dynamic_cast<engine::FourOscPlugin&> (plugin).filterFreqValue = variant == 0 ? 101.0f : 5000.0f; } },
        { "tabora", "TaboraPatch",
          [] (engine::Plugin& plugin, int variant)
          { InternalPluginHelpers::applyTaboraPreset (dynamic_cast<TaboraPlugin&> (plugin), variant == 0 ? 3 : 1); } },
        { "lirune", "LirunePatch",
          [] (engine::Plugin& plugin, int variant) {
              InternalPluginHelpers::applyLirunePreset (dynamic_cast<LirunePlugin&> (plugin), variant == 0 ? 6 : 2, 0);
          } },
        { "dromko", "DromkoPatch",
          [] (engine::Plugin& plugin, int variant) {
              InternalPluginHelpers::applyDromkoKitPreset (dynamic_cast<DromkoPlugin&> (plugin), variant == 0 ? 4 : 1);
          } },
    };

    for (const auto& c : cases)
    {
        auto* source = dynamic_cast<PluginNode*> (p.project->loadInternalPluginAsNode (c.type));
        auto* target = dynamic_cast<PluginNode*> (p.project->loadInternalPluginAsNode (c.type));
        ASSERT_TRUE (source != nullptr && target != nullptr) << c.type;
        c.shape (*source->getPlugin(), 0);
        c.shape (*target->getPlugin(), 1);
        // Saves the node's state afresh on each call, so it shows the sound the plug-in has at
        // that moment.
        const auto livePatch = [&] (PluginNode& node) { return node.saveState().getChildWithName (c.patch); };
        // Without this the final comparison could pass with nothing applied. It also catches a
        // wrong patch name, since two missing children would count as equivalent.
        ASSERT_FALSE (livePatch (*target).isEquivalentTo (livePatch (*source))) << c.type;
        // Held for comparison, so that a preset applied by swapping in a new plug-in is noticed.
        const auto plugin = target->getPlugin();

        PresetInfo meta;
        meta.name = juce::String ("Sound of ") + c.type;
        juce::File saved;
        ASSERT_TRUE (manager.savePreset (*source, meta, &saved).wasOk()) << c.type;
        ASSERT_TRUE (manager.applyPresetToNode (PresetManager::readPresetInfo (saved), target).wasOk()) << c.type;

        EXPECT_EQ (target->getPlugin(), plugin) << c.type; // the same live plug-in, now with the preset's sound
        EXPECT_TRUE (livePatch (*target).isEquivalentTo (livePatch (*source))) << c.type;
    }
}

TEST_F (PresetManagerTest, APluginNodeKeepsItsOwnOutputPairsThroughAPreset)
{
    ManualClockProject p;
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);

    using Pairs = std::map<int, int>;
    struct Case
    {
        const char* name;
        Pairs node, preset;
    };
    // Output pairs belong to the project a node sits in, so the target's map must come through
    // unchanged in each combination. In the second row the target has no routing and must not gain
    // 1 to 3 from the preset; in the third, a preset without routing must not clear 2 to 1.
    const Case cases[] = {
        { "both routed", { { 1, 2 } }, { { 1, 3 }, { 2, 4 } } },
        { "only the preset's node routed", {}, { { 1, 3 } } },
        { "only this node routed", { { 2, 1 } }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* source = dynamic_cast<PluginNode*> (p.project->loadInternalPluginAsNode ("dromko"));
        auto* target = dynamic_cast<PluginNode*> (p.project->loadInternalPluginAsNode ("dromko"));
        ASSERT_TRUE (source != nullptr && target != nullptr);

        for (const auto& [pair, bus] : c.preset)
            p.project->setNodeOutputRouting (source, pair, bus);

        for (const auto& [pair, bus] : c.node)
            p.project->setNodeOutputRouting (target, pair, bus);

        PresetInfo meta;
        meta.name = "Routed kit";
        juce::File saved;
        ASSERT_TRUE (manager.savePreset (*source, meta, &saved).wasOk());
        ASSERT_TRUE (manager.applyPresetToNode (PresetManager::readPresetInfo (saved), target).wasOk());

        EXPECT_EQ (target->pairOutputs, c.node);
        // Saving and applying must leave the source's routing alone as well.
        EXPECT_EQ (source->pairOutputs, c.preset);
    }
}

TEST_F (PresetManagerTest, ImportFilesIntoTheirCategoryWithFreeNames)
{
    const auto outside = root.getChildFile ("Downloads");
    outside.createDirectory();
    const auto bass = outside.getChildFile ("Bass.klp");
    // The slash in the category is removed, so "../Plugin" becomes the single folder name
    // "..Plugin" inside the library and cannot lead up and out of it.
    bass.replaceWithText ("<KalvoPreset><Metadata name=\"Bass\" category=\"../Plugin\"/><NodeState/></KalvoPreset>");
    const auto bare = outside.getChildFile ("Bare.klp");
    bare.replaceWithText ("<KalvoPreset><NodeState/></KalvoPreset>");
    const auto dots = outside.getChildFile ("Dots.klp");
    // A category of just ".." would still name the parent folder, so it is replaced by Imported,
    // the same folder a preset without metadata goes to.
    dots.replaceWithText ("<KalvoPreset><Metadata name=\"Dots\" category=\"..\"/><NodeState/></KalvoPreset>");
    const auto other = outside.getChildFile ("Other.klp");
    other.replaceWithText ("<KalvoProject/>");

    // Importing the same file again does not overwrite the earlier copy: the second becomes "Bass
    // 2" and the third "Bass 3".
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (manager.importPreset (bass));

    EXPECT_TRUE (folder.getChildFile ("..Plugin/Bass.klp").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("..Plugin/Bass 2.klp").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("..Plugin/Bass 3.klp").existsAsFile());
    EXPECT_TRUE (manager.importPreset (bare));
    EXPECT_TRUE (folder.getChildFile ("Imported/Bare.klp").existsAsFile());
    EXPECT_TRUE (manager.importPreset (dots));
    EXPECT_TRUE (folder.getChildFile ("Imported/Dots.klp").existsAsFile());
    // A different root element and a file that does not exist are both refused by returning false.
    EXPECT_FALSE (manager.importPreset (other));
    EXPECT_FALSE (manager.importPreset (outside.getChildFile ("missing.klp")));
}

TEST_F (PresetManagerTest, FavouritesAreWrittenAndFactoryPresetsStay)
{
    const auto mine = writePreset ("mine.klp", "Mine", "Pattern");
    const auto factory = writePreset ("factory.klp", "Factory", "Pattern", "isFactory=\"1\"");
    manager.scanPresets();

    // This is a copy of the list entry. setFavorite has to update three places, each checked
    // below: the copy passed in, the manager's own entry and the file.
    auto info = manager.getPresets()[1];
    ASSERT_EQ (info.name, "Mine");
    manager.setFavorite (info, true);
    EXPECT_TRUE (info.favorite);
    EXPECT_TRUE (manager.getPresets()[1].favorite);
    EXPECT_TRUE (PresetManager::readPresetInfo (mine).favorite);

    // Factory sorts before Mine, so index 0 is the factory preset. Its deletion is refused and its
    // file stays, which also keeps index 1 pointing at Mine for the next call.
    EXPECT_FALSE (manager.deletePreset (manager.getPresets()[0]));
    EXPECT_TRUE (factory.existsAsFile());
    EXPECT_TRUE (manager.deletePreset (manager.getPresets()[1]));
    EXPECT_FALSE (mine.existsAsFile());
    EXPECT_EQ (manager.getNumPresets(), 1);

    const auto exported = root.getChildFile ("out.klp");
    EXPECT_TRUE (manager.exportPreset (manager.getPresets()[0], exported));
    EXPECT_EQ (PresetManager::readPresetInfo (exported).name, "Factory");
}

TEST_F (PresetManagerTest, NodeTypeNames)
{
    MixerNode mixer;
    PluginNode marzel, effect, hosted, tabora;
    marzel.internalType = "marzel";
    effect.effect = true;
    tabora.internalType = "tabora";

    // A null node has a name too. Of the internal instruments here, marzel has a name of its own
    // while tabora shares Plugin with a node that has no internal type, and the effect flag gives
    // Effect.
    EXPECT_EQ (PresetManager::getNodeTypeName (nullptr), "Unknown");
    EXPECT_EQ (PresetManager::getNodeTypeName (&mixer), "Mixer");
    EXPECT_EQ (PresetManager::getNodeTypeName (&marzel), "Marzel");
    EXPECT_EQ (PresetManager::getNodeTypeName (&effect), "Effect");
    EXPECT_EQ (PresetManager::getNodeTypeName (&hosted), "Plugin");
    EXPECT_EQ (PresetManager::getNodeTypeName (&tabora), "Plugin");
    EXPECT_EQ (PresetManager::getNodeTypeName (test::makeTransformer ("Strum").get()), "Transformer/Strum");
}

} // namespace
} // namespace kalvo

namespace kalvo
{
namespace
{
TEST_F (PresetManagerTest, ADrumSamplerPresetWhoseSampleLiesAboutItsSizeAppliesWithoutIt)
{
    ManualClockProject p;
    KalvoEngine::registerBuiltInPluginTypes (*p.engine);
    auto* kit = dynamic_cast<PluginNode*> (p.project->loadInternalPluginAsNode ("marzel"));
    ASSERT_NE (kit, nullptr);
    const auto sample = test::writeSineWav (root.getChildFile ("kick.wav"), 60.0, 0.1);
    kit->setCustomSample (0, sample);

    PresetInfo meta;
    meta.name = "Kit";
    juce::File saved;
    ASSERT_TRUE (manager.savePreset (*kit, meta, &saved).wasOk());

    // Presets now name the sample by its hash in the store; older ones held its bytes as
    // text, and that text is what can lie about its size.
    juce::MemoryBlock bytes;
    // The sample's real bytes go into the text below, so the claimed size is the part that is
    // false.
    ASSERT_TRUE (sample.loadFileAsData (bytes));
    auto text = saved.loadFileAsString();
    const auto hashAt = text.indexOf ("sampleHash=\"");
    ASSERT_GE (hashAt, 0);
    // Searching from the hash onwards fixes the order of the two attributes, since the edit below
    // replaces everything from the start of the first to the end of the second.
    const auto extAt = text.indexOf (hashAt, "sampleExt=\"");
    ASSERT_GT (extAt, hashAt);
    // sampleExt=" is 11 characters long, so the search starts inside the value and finds its
    // closing quote. Adding 1 steps past that quote.
    const auto extEnd = text.indexOfChar (extAt + 11, '"') + 1;
    // JUCE's own Base64 text for a MemoryBlock begins with the byte count in decimal and a dot,
    // followed by the encoded data. That count is what the cases replace.
    text = text.substring (0, hashAt) + "data=\"" + bytes.toBase64Encoding() + "\"" + text.substring (extEnd);
    const auto data = text.indexOf ("data=\"");
    ASSERT_GE (data, 0);
    // Starts at the dot after the count and runs to the end of the file, so putting another number
    // in front of it leaves the encoded data as it was.
    const auto rest = text.substring (text.indexOfChar (data, '.'));

    struct Case
    {
        const char* size;
        const char* logged;
    };
    const Case cases[] = {
        { "-1", "it claims a negative size (-1 bytes)" },
        { "1073741824", "it claims 1073741824 bytes, but its text holds at most" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        saved.replaceWithText (text.substring (0, data) + "data=\"" + c.size + rest);
        // One unusable sample does not make the whole preset fail: applying still succeeds, and
        // the reason goes to the log.
        EXPECT_TRUE (manager.applyPresetToNode (PresetManager::readPresetInfo (saved), kit).wasOk());
        // The log is flushed before its file is read, so a message still waiting to be written is
        // not missed. The two expected texts differ, so one round's entry cannot satisfy the
        // other's check.
        Logger::instance().flush();
        EXPECT_TRUE (Logger::instance().getLogFile().loadFileAsString().contains (c.logged));
    }
}
} // namespace
} // namespace kalvo
