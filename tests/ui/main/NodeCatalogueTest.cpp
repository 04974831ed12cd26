/*
 * Checks the catalogue of nodes that can be added and the palette that searches it. Known plug-ins
 * are sorted into instrument and effect lists, a menu is built from these and the built-in kinds,
 * and the menu is flattened into entries with an id, a label and a path. The palette tests use a
 * small fixed list of such entries, and cover filtering, footer texts, keys and the delayed
 * hand-over of the chosen id. An id means the same thing throughout, so the numbering of the lists
 * has to agree with that of the menu.
 */
#include "ui/main/NodeCatalogue.h"
#include "support/KeyEvents.h"
#include "support/MessageLoopWaits.h"
#include "ui/main/NodePalette.h"

#include <gtest/gtest.h>

using namespace kalvo;

namespace
{
// The category matters only for plug-ins without audio channels, where it decides whether they
// count as MIDI effects.
juce::PluginDescription plugin (const juce::String& name, bool instrument, int ins, int outs,
                                const juce::String& maker = "Acme", const juce::String& format = "VST3",
                                const juce::String& category = {})
{
    juce::PluginDescription d;
    d.name = name;
    d.category = category;
    d.isInstrument = instrument;
    d.numInputChannels = ins;
    d.numOutputChannels = outs;
    d.manufacturerName = maker;
    d.pluginFormatName = format;
    return d;
}

// Collects, builds and flattens in one go. The lists must come from the same array that build
// receives, because plug-in ids are positions in those lists.
std::vector<PaletteEntry> entriesFor (const NodeCatalogue::Options& options,
                                      const juce::Array<juce::PluginDescription>& known = {})
{
    const auto lists = NodeCatalogue::collectPluginLists (known);
    return NodeCatalogue::flattenMenuToEntries (NodeCatalogue::build (options, known, lists), {});
}

// Returns the first entry with exactly this label, or null. The pointer leads into the vector, so
// callers keep the vector in a local variable while they use it.
const PaletteEntry* find (const std::vector<PaletteEntry>& entries, const juce::String& label)
{
    for (const auto& e : entries)
        if (e.label == label)
            return &e;
    return nullptr;
}
}

TEST (NodeCatalogue, ListsEveryBuildableKindWithItsMenuPath)
{
    const auto top = entriesFor ({});
    // 8 sources, 7 I/O, 18 transformers, 5 instruments, 8 effects.
    EXPECT_EQ (top.size(), 46u);
    EXPECT_EQ (find (top, "Group Input"), nullptr);

    ASSERT_NE (find (top, "Humanize"), nullptr);
    EXPECT_EQ (find (top, "Humanize")->detail, "Transformers / Chance");
    EXPECT_EQ (find (top, "Quadrel (4-Osc Synth)")->id, 900);
    EXPECT_EQ (find (top, "EQ (4-Band)")->detail, "Effects / Internal");
    EXPECT_EQ (find (top, "MIDI CC Out")->id, NodeCatalogue::midiCCOut);

    // Inside a group two more entries appear, 46 + 2 = 48. Once the group has an input, Group
    // Input is not offered while Group Output still is.
    NodeCatalogue::Options inGroup;
    inGroup.insideGroup = true;
    EXPECT_EQ (entriesFor (inGroup).size(), 48u);
    inGroup.groupHasInput = true;
    const auto withInput = entriesFor (inGroup);
    EXPECT_EQ (find (withInput, "Group Input"), nullptr);
    EXPECT_NE (find (withInput, "Group Output"), nullptr);

    // "Group Selection" is in the menu but never in the palette.
    NodeCatalogue::Options grouping;
    grouping.offerGroupSelection = true;
    EXPECT_EQ (entriesFor (grouping).size(), 46u);
}

TEST (NodeCatalogue, SourcesListTheNoteAndSampleSourcesInNameOrderWithTheirKinds)
{
    // Joining label and id into one string checks the order, the names and the ids together, and
    // an extra or missing source fails as well.
    juce::StringArray sources;
    for (const auto& e : entriesFor ({}))
        if (e.detail == "Sources")
            sources.add (e.label + "=" + juce::String (e.id));

    EXPECT_EQ (sources.joinIntoString (","),
               "Generator=2,Granular=57,LiveCode=56,Pattern=1,Rhythm=3,Sequencer=6,Slicer=5,Waveform=4");

    // The menu id and the type code are separate numberings: Waveform has id 4 in the menu and
    // type code 7.
    struct Case
    {
        int id, typeCode;
        const char *nameBase, *status;
    };

    const Case cases[] = {
        { NodeCatalogue::waveform, 7, "Waveform", "Added Waveform" },
        { NodeCatalogue::slicer, 8, "Slicer", "Added Slicer" },
        { NodeCatalogue::granular, 16, "Granular", "Added Granular" },
    };

    for (const auto& c : cases)
    {
        // The kind is found by menu id, and the null check must come before its fields are read.
        const auto* kind = NodeCatalogue::findBuiltInKind (c.id);
        ASSERT_NE (kind, nullptr) << c.nameBase;
        EXPECT_EQ (kind->typeCode, c.typeCode) << c.nameBase;
        EXPECT_EQ (kind->nameBase, c.nameBase);
        EXPECT_EQ (kind->statusText, c.status);
    }
}

TEST (NodeCatalogue, NumbersPluginsAsInstrumentAndEffectListsAndGroupsThemByFormatAndMaker)
{
    // C has no audio and says it is MIDI: a MIDI effect. E has no audio either but does not
    // say so: an effect only.
    const juce::Array<juce::PluginDescription> known { plugin ("A", true, 0, 2), plugin ("B", false, 2, 2),
                                                       plugin ("C", false, 0, 0, "Acme", "VST3", "Fx|midi"),
                                                       plugin ("D", true, 0, 2),
                                                       plugin ("E", false, 0, 0, "Acme", "VST3", "Fx") };
    const auto lists = NodeCatalogue::collectPluginLists (known);

    // C has no audio and a category that says MIDI, so it stands in both lists.
    EXPECT_EQ (lists.instrumentNames.joinIntoString (","), "A,C,D");
    EXPECT_EQ (lists.effectNames.joinIntoString (","), "B,C,E");
    // This is C's id in the instrument list, where it comes second: 1000 + 1.
    EXPECT_EQ (lists.midiEffectIds, (std::set<int> { 1001 }));

    // A plug-in's id is its position in the sorted list, added to 1000 for instruments and 2000
    // for effects. D is third among the instruments and gets 1002, E third among the effects and
    // gets 2002. Another plug-in earlier in the alphabet would shift those after it.
    const auto entries = entriesFor ({}, known);
    EXPECT_EQ (find (entries, "A")->id, 1000);
    // C is offered twice, and only the label tells the two entries apart: this one is in the
    // instrument numbering, the plain "C" below in the effect numbering.
    EXPECT_EQ (find (entries, "C (MIDI Effect)")->id, 1001);
    EXPECT_EQ (find (entries, "D")->id, 1002);
    EXPECT_EQ (find (entries, "B")->id, 2000);
    EXPECT_EQ (find (entries, "C")->id, 2001);
    EXPECT_EQ (find (entries, "E")->id, 2002);
    EXPECT_EQ (find (entries, "E (MIDI Effect)"), nullptr);
    EXPECT_EQ (find (entries, "E")->detail, "Effects / VST3 / Acme");
    EXPECT_EQ (find (entries, "B")->detail, "Effects / VST3 / Acme");

    // Makers sort with capitals before small letters, so Unknown and Zeta come before acme. An
    // empty maker is shown and sorted as Unknown. Within acme, Alpha comes before beta although it
    // was given second.
    const juce::Array<juce::PluginDescription> makers { plugin ("beta", true, 0, 2, "acme"),
                                                        plugin ("Alpha", true, 0, 2, "acme"),
                                                        plugin ("Zed", true, 0, 2, "Zeta"),
                                                        plugin ("Lone", true, 0, 2, "") };
    juce::StringArray order;
    // Built-in kinds have ids below 1000, so the test on the id leaves only plug-ins. The last
    // part of the path is the maker.
    for (const auto& e : entriesFor ({}, makers))
        if (e.id >= 1000)
            order.add (e.label + "@" + e.detail.fromLastOccurrenceOf (" / ", false, false));

    EXPECT_EQ (order.joinIntoString (","), "Lone@Unknown,Zed@Zeta,Alpha@acme,beta@acme");
}

//==============================================================================
namespace
{
// The order is that of neither label nor id, so the tests show that the palette keeps the order it
// is given.
std::vector<PaletteEntry> paletteEntries()
{
    return { { 7, "MIDI Output", "I/O" },
             { 65, "MIDI CC Out", "I/O" },
             { 11, "Humanize", "Transformers / Chance" },
             { 1, "Pattern", "Sources" } };
}
}

TEST (NodePalette, EveryWordMustOccurInLabelOrDetail)
{
    // The words are matched on their own and without regard to case: "midi" and "out" both occur
    // in "MIDI Output". "chance" occurs only in the path of Humanize.
    struct Case
    {
        const char* query;
        const char* labels;
    };

    const Case cases[] = {
        { "", "MIDI Output,MIDI CC Out,Humanize,Pattern" },
        { "   ", "MIDI Output,MIDI CC Out,Humanize,Pattern" },
        { "  midi   out  ", "MIDI Output,MIDI CC Out" },
        { "chance", "Humanize" },
        { "PATT", "Pattern" },
        { "zzz", "" },
    };

    NodePalette palette (paletteEntries(), {}, 0, {});

    for (const auto& c : cases)
    {
        // The false keeps the text box from sending a change message, so the filter has to be run
        // by hand.
        palette.getSearchBox().setText (c.query, false);
        palette.refilter();
        juce::StringArray labels;
        for (int r = 0; r < palette.getNumVisibleRows(); ++r)
            labels.add (palette.getVisibleEntry (r)->label);

        EXPECT_EQ (labels.joinIntoString (","), c.labels) << "query '" << c.query << "'";
        // The first match is selected after each filtering, so Enter has something to act on. With
        // no match nothing is selected, which the list reports as -1.
        EXPECT_EQ (palette.getList().getSelectedRow(), labels.isEmpty() ? -1 : 0) << c.query;
    }
}

TEST (NodePalette, FooterCountsAndHintsFollowModeAndWidth)
{
    // The second list holds the nodes that already exist, which mode 1 searches instead of the
    // choices.
    NodePalette palette (paletteEntries(), { { 1, "Mixer", "Mixer / 0 inputs / 0 connections" } }, 0, {});

    EXPECT_EQ (palette.getFooterCountText(), "4 choices");
    // 419 and 420 lie on either side of the width at which the longer hint is shown.
    palette.setSize (419, 300);
    EXPECT_EQ (palette.getFooterHintText(), "Enter add   |   Esc close");
    palette.setSize (420, 300);
    EXPECT_EQ (palette.getFooterHintText(), "Up / Down select   |   Enter add   |   Esc close");

    // The count follows the list of the current mode, and its noun is singular for one and plural
    // for zero.
    palette.setMode (1);
    EXPECT_EQ (palette.getFooterCountText(), "1 node");
    palette.getSearchBox().setText ("nothing", false);
    palette.refilter();
    EXPECT_EQ (palette.getFooterCountText(), "0 nodes");
}

TEST (NodePalette, UpAndDownStayInsideTheListAndEnterHandsTheIdOnLater)
{
    int chosen = 0;
    // Starts as true so that the false passed on in mode 0 is seen to come from the callback.
    bool chosenFind = true;
    NodePalette palette (paletteEntries(), {}, 0, [&] (int id, bool find) { chosen = id, chosenFind = find; });

    const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey);
    // The key counts as handled even at the top row, where the selection cannot move.
    EXPECT_TRUE (palette.keyPressed (up, nullptr));
    EXPECT_EQ (palette.getList().getSelectedRow(), 0);
    // Six steps in a list of four rows stop at the last one, row 3, without wrapping round.
    for (int i = 0; i < 6; ++i)
        palette.keyPressed (down, nullptr);
    EXPECT_EQ (palette.getList().getSelectedRow(), 3);

    EXPECT_FALSE (palette.keyPressed (test::x11Key ('a'), nullptr)); // typing goes to the search box
    // This overload is the component's own, while the one with a second argument is the key
    // listener's. Here a plain letter is taken and one with Ctrl is refused.
    EXPECT_FALSE (palette.keyPressed (test::x11Key ('a', juce::ModifierKeys::ctrlModifier)));
    EXPECT_TRUE (palette.keyPressed (test::x11Key ('a')));

    // Row 3 is Pattern, whose id is 1. The callback runs from the message queue, so the id is
    // still 0 until the queue is flushed.
    palette.activate();
    EXPECT_EQ (chosen, 0); // asynchronously
    test::flushMessages();
    EXPECT_EQ (chosen, 1);
    EXPECT_FALSE (chosenFind);
}
