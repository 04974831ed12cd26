/*
 * Turns catalogue ids into node kinds, built-in plug-ins and menus, and numbers the scanned
 * plug-ins. Function-local static tables hold the built-in part; build joins them with the scanned
 * list into a menu tree, and flattenMenuToEntries walks such a tree into palette rows. Scanned
 * plug-ins carry no stored id: collectPluginLists and addPluginSubMenus each count through the
 * array they are given. An id therefore means the same plug-in in both only while the array keeps
 * its contents and order and the two counting conditions agree.
 */
#include "ui/main/NodeCatalogue.h"

#include "composition/nodes/NodeType.h"

#include <map>

namespace kalvo
{

namespace
{
/** A plug-in without audio is a MIDI effect only when it says so; any other is an effect. */
bool isMidiEffect (const juce::PluginDescription& d)
{
    // Having no audio channels is not enough: a plug-in with 0 inputs, 0 outputs and a category
    // without "MIDI" stays out of the instrument list and is listed with the effects.
    return ! d.isInstrument && d.numInputChannels == 0 && d.numOutputChannels == 0
           && d.category.containsIgnoreCase ("MIDI");
}

// The plain kinds are written out and the transformers are added from transformerMenus, so a
// transformer added there is found here without a second edit.
const std::map<int, NodeCatalogue::BuiltInKind>& builtInKinds()
{
    static const std::map<int, NodeCatalogue::BuiltInKind> kinds = []
    {
        std::map<int, NodeCatalogue::BuiltInKind> m {
            { NodeCatalogue::pattern, { NodeType::pattern, {}, "Pattern", "Added Pattern" } },
            { NodeCatalogue::generator, { NodeType::generator, {}, "Generator", "Added Generator" } },
            { NodeCatalogue::rhythm, { NodeType::rhythm, {}, "Rhythm", "Added Rhythm" } },
            { NodeCatalogue::waveform, { NodeType::waveform, {}, "Waveform", "Added Waveform" } },
            { NodeCatalogue::slicer, { NodeType::slicer, {}, "Slicer", "Added Slicer" } },
            { NodeCatalogue::sequencer, { NodeType::sequencer, {}, "Sequencer", "Added Sequencer" } },
            { NodeCatalogue::midiOutput, { NodeType::midiOutput, {}, "MIDI Output", "Added MIDI Output" } },
            { NodeCatalogue::groupInput, { NodeType::groupInput, {}, {}, "Added Group Input" } },
            { NodeCatalogue::groupOutput, { NodeType::groupOutput, {}, {}, "Added Group Output" } },
            { NodeCatalogue::midiInput, { NodeType::midiInput, {}, "MIDI Input", "Added MIDI Input" } },
            { NodeCatalogue::liveCode, { NodeType::liveCode, {}, "LiveCode", "Added LiveCode" } },
            { NodeCatalogue::granular, { NodeType::granular, {}, "Granular", "Added Granular" } },
            { NodeCatalogue::oscInput, { NodeType::oscInput, {}, "OSC Input", "Added OSC Input" } },
            { NodeCatalogue::oscOutput, { NodeType::oscOutput, {}, "OSC Output", "Added OSC Output" } },
            { NodeCatalogue::audioInput, { NodeType::audioInput, {}, "Audio Input", "Added Audio Input" } },
            { NodeCatalogue::midiSplitter, { NodeType::midiSplitter, {}, "MIDI Splitter", "Added MIDI Splitter" } },
            { NodeCatalogue::midiCCOut, { NodeType::midiCCOut, {}, "CC Out", "Added CC Out" } },
        };

        // The label serves as transformer type and name base alike: "Latch", id 34, becomes type
        // "Latch", base "Latch" and no status text. Rewording a menu label therefore changes the
        // type name too. Assigning by id replaces an entry that already exists, so transformer ids
        // must stay clear of the ids above.
        for (const auto& [menu, items] : NodeCatalogue::transformerMenus())
            for (const auto& [label, id] : items)
                m[id] = { NodeType::transformer, label, label, {} };

        return m;
    }();
    return kinds;
}

// The last member tells effects (true) from instruments (false). The map sorts by id, which would
// put 900 before 903, so the menu order comes from the two arrays below instead.
const std::map<int, NodeCatalogue::BuiltInPlugin>& builtInPlugins()
{
    static const std::map<int, NodeCatalogue::BuiltInPlugin> plugins {
        { 903, { "lirune", "Lirune", "Lirune (Vocal Synth)", false } },
        { 900, { "quadrel", "Quadrel", "Quadrel (4-Osc Synth)", false } },
        { 904, { "dromko", "Dromko", "Dromko (Drum Synth)", false } },
        { 901, { "marzel", "Marzel", "Marzel (Drum Sampler)", false } },
        { 902, { "tabora", "Tabora", "Tabora (Wavetable Synth)", false } },
        { 910, { "chorus", "Chorus", "Chorus", true } },
        { 911, { "compressor", "Compressor", "Compressor", true } },
        { 912, { "delay", "Delay", "Delay", true } },
        { 913, { "eq", "EQ", "EQ (4-Band)", true } },
        { 914, { "filter", "Multimode Filter", "Multimode Filter", true } },
        { 915, { "phaser", "Phaser", "Phaser", true } },
        { 916, { "reverb", "Reverb", "Reverb", true } },
        { 917, { "utility", "Utility", "Utility", true } },
    };
    return plugins;
}

// Menu order of the built-in instruments and effects.
constexpr int instrumentOrder[] = { 903, 900, 904, 901, 902 };
constexpr int effectOrder[] = { 910, 911, 912, 913, 914, 915, 916, 917 };
}

// The ids become the keys of builtInKinds, and the order of titles and items is the order in which
// build shows them.
const std::vector<std::pair<juce::String, std::vector<std::pair<juce::String, int>>>>& NodeCatalogue::transformerMenus()
{
    static const std::vector<std::pair<juce::String, std::vector<std::pair<juce::String, int>>>> menus {
        { "Chance",
          { { "Humanize", 11 },
            { "Markov Chain", 13 },
            { "Probability Gate", 10 },
            { "Random Transpose", 12 },
            { "Style Learner", 14 } } },
        { "Filter/Scale",
          { { "Note Filter", 40 },
            { "Velocity Scaler", 41 },
            { "Set MIDI Channel", 42 },
            { "MIDI Round Robin", 43 } } },
        { "Pitch", { { "Chord Generator", 22 }, { "Scale Quantizer", 21 }, { "Transpose", 20 } } },
        { "Rhythm",
          { { "Arpeggiator", 30 },
            { "Euclidean Rhythm", 31 },
            { "Note Delay", 32 },
            { "Gate Length", 33 },
            { "Latch", 34 },
            { "Strum", 35 } } },
    };
    return menus;
}

// The result points into a static map that does not change once built, so it stays valid while the
// program runs and the caller must not delete it.
const NodeCatalogue::BuiltInKind* NodeCatalogue::findBuiltInKind (int id)
{
    const auto& kinds = builtInKinds();
    auto it = kinds.find (id);
    return it != kinds.end() ? &it->second : nullptr;
}

const NodeCatalogue::BuiltInPlugin* NodeCatalogue::findBuiltInPlugin (int id)
{
    const auto& plugins = builtInPlugins();
    auto it = plugins.find (id);
    return it != plugins.end() ? &it->second : nullptr;
}

// Both lists count from zero in scan order. For a synth, a reverb and a MIDI effect, the
// instrument list holds the synth (1000) and the MIDI effect (1001), and the effect list holds the
// reverb (2000) and the MIDI effect again (2001).
CataloguePluginLists NodeCatalogue::collectPluginLists (const juce::Array<juce::PluginDescription>& known)
{
    CataloguePluginLists lists;
    int k = 0;

    for (const auto& d : known)
    {
        if (! d.isInstrument && ! isMidiEffect (d))
            continue;

        // k is still the index this plug-in is about to get in instrumentNames, so the id must be
        // formed before the increment.
        if (isMidiEffect (d))
            lists.midiEffectIds.insert (instrumentPlugins + k);

        // Names and formats are parallel arrays: both get an entry in the same pass, so one index
        // describes one plug-in.
        lists.instrumentNames.add (d.name);
        lists.instrumentFormats.add (d.pluginFormatName);
        ++k;
    }

    for (const auto& d : known)
        if (! d.isInstrument)
        {
            lists.effectNames.add (d.name);
            lists.effectFormats.add (d.pluginFormatName);
        }

    return lists;
}

void NodeCatalogue::addPluginSubMenus (juce::PopupMenu& menu, const juce::Array<juce::PluginDescription>& known,
                                       bool instrumentList, int firstId, bool midiEffectsOnly, bool instrumentsOnly)
{
    // Format, then maker, in code-point order; items by label ignoring case.
    std::map<juce::String, std::map<juce::String, std::vector<std::pair<int, juce::String>>>> grouped;
    int k = 0;

    for (const auto& d : known)
    {
        const auto midiEffect = isMidiEffect (d);
        // This must match the conditions in collectPluginLists, or the ids of the two drift apart.
        const auto counted = instrumentList ? (d.isInstrument || midiEffect) : ! d.isInstrument;

        if (! counted)
            continue;

        // The number is taken before the filter below. With midiEffectsOnly and a synth followed
        // by a MIDI effect, the synth uses up 1000 and the effect keeps 1001; counting after the
        // filter would give the effect the synth's id.
        const auto id = firstId + k++;

        if ((midiEffectsOnly && ! midiEffect) || (instrumentsOnly && midiEffect))
            continue;

        // The suffix marks MIDI effects where they stand among instruments; a list of MIDI effects
        // alone does without it.
        const auto label = instrumentList && midiEffect && ! midiEffectsOnly ? d.name + " (MIDI Effect)" : d.name;
        const auto maker = d.manufacturerName.isEmpty() ? juce::String ("Unknown") : d.manufacturerName;
        grouped[d.pluginFormatName][maker].push_back ({ id, label });
    }

    for (auto& [format, makers] : grouped)
    {
        // Each menu is filled before it is added, because addSubMenu takes the menu by value and
        // would not see items added afterwards.
        juce::PopupMenu formatMenu;

        for (auto& [maker, items] : makers)
        {
            // A stable sort keeps plug-ins with equal labels in scan order, so their ids still
            // ascend.
            std::stable_sort (items.begin(), items.end(),
                              [] (const auto& a, const auto& b) { return a.second.compareIgnoreCase (b.second) < 0; });
            juce::PopupMenu makerMenu;

            for (const auto& [id, label] : items)
                makerMenu.addItem (id, label);

            formatMenu.addSubMenu (maker, makerMenu);
        }

        menu.addSubMenu (format, formatMenu);
    }
}

juce::PopupMenu NodeCatalogue::build (const Options& options, const juce::Array<juce::PluginDescription>& known,
                                      const CataloguePluginLists&)
{
    juce::PopupMenu root;

    // These labels are separate from the name bases in builtInKinds: id 65 reads "MIDI CC Out"
    // here, while its name base is "CC Out".
    juce::PopupMenu sources;
    sources.addItem (generator, "Generator");
    sources.addItem (granular, "Granular");
    sources.addItem (liveCode, "LiveCode");
    sources.addItem (pattern, "Pattern");
    sources.addItem (rhythm, "Rhythm");
    sources.addItem (sequencer, "Sequencer");
    sources.addItem (slicer, "Slicer");
    sources.addItem (waveform, "Waveform");
    root.addSubMenu ("Sources", sources);

    juce::PopupMenu io;
    // Group input and output are offered inside a group that does not have one yet; outside a
    // group neither appears.
    if (options.insideGroup && ! options.groupHasInput)
        io.addItem (groupInput, "Group Input");
    if (options.insideGroup && ! options.groupHasOutput)
        io.addItem (groupOutput, "Group Output");
    io.addItem (audioInput, "Audio Input");
    io.addItem (midiInput, "MIDI Input");
    io.addItem (midiOutput, "MIDI Output");
    io.addItem (midiSplitter, "MIDI Splitter");
    io.addItem (midiCCOut, "MIDI CC Out");
    io.addItem (oscInput, "OSC Input");
    io.addItem (oscOutput, "OSC Output");
    root.addSubMenu ("I/O", io);

    juce::PopupMenu transformers;
    for (const auto& [title, items] : transformerMenus())
    {
        juce::PopupMenu sub;
        for (const auto& [label, id] : items)
            sub.addItem (id, label);
        transformers.addSubMenu (title, sub);
    }
    root.addSubMenu ("Transformers", transformers);

    const auto addBuiltIns = [] (juce::PopupMenu& menu, const auto& order)
    {
        juce::PopupMenu internal;
        // at throws std::out_of_range for an unknown id, so every id in an order array needs an
        // entry in builtInPlugins.
        for (auto id : order)
            internal.addItem (id, builtInPlugins().at (id).label);
        menu.addSubMenu ("Internal", internal);
        menu.addSeparator();
    };

    juce::PopupMenu instruments;
    addBuiltIns (instruments, instrumentOrder);
    // With both filters left off, MIDI effects appear here with their suffix, and once more under
    // "Effects" without it and with an id from 2000 up.
    addPluginSubMenus (instruments, known, true, instrumentPlugins);
    root.addSubMenu ("Instruments", instruments);

    juce::PopupMenu effects;
    addBuiltIns (effects, effectOrder);
    addPluginSubMenus (effects, known, false, effectPlugins);
    root.addSubMenu ("Effects", effects);

    if (options.offerGroupSelection)
    {
        root.addSeparator();
        root.addItem (groupSelection, "Group Selection");
    }

    return root;
}

std::vector<PaletteEntry> NodeCatalogue::flattenMenuToEntries (const juce::PopupMenu& menu, const juce::String& path)
{
    std::vector<PaletteEntry> entries;

    // The iterator stays on one level. Going down by recursion lets the path grow with each menu,
    // so "Chorus" ends up with the detail "Effects / Internal".
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // A disabled sub-menu is skipped together with everything in it.
        if (! item.isEnabled || item.isSeparator || item.isSectionHeader)
            continue;

        if (item.subMenu != nullptr)
        {
            // The empty path stands for the top level; joining it as well would start the detail
            // with " / ".
            const auto subPath = path.isEmpty() ? item.text : path + " / " + item.text;
            auto sub = flattenMenuToEntries (*item.subMenu, subPath);
            entries.insert (entries.end(), sub.begin(), sub.end());
        }
        else if (item.itemID > 0 && item.itemID != groupSelection)
        {
            entries.push_back ({ item.itemID, item.text, path });
        }
    }

    return entries;
}

} // namespace kalvo
