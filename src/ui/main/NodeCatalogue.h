#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

namespace kalvo
{

/** One row of the node palette: the id handed back when it is chosen, a label
    and a second line (the catalogue path, or a node summary). */
struct PaletteEntry
{
    int id = 0;
    juce::String label, detail;
};

/** The scanned plug-ins as the catalogue numbers them: instrument list entry k
    has id 1000 + k (instruments and MIDI effects: plug-ins without audio whose
    category contains "MIDI"), effect list entry k 2000 + k
    (everything that is not an instrument). */
struct CataloguePluginLists
{
    juce::StringArray instrumentNames, instrumentFormats, effectNames, effectFormats;
    std::set<int> midiEffectIds;
};

/** Everything a user can add to the graph, as a tree of menus with catalogue ids:
    1..65 built-in node types, 900..904 built-in instruments, 910..917 built-in
    effects, 1000 + k and 2000 + k plug-ins, 9000 "Group Selection" (9100 "Scan for
    Plugins..." belongs to the toolbar's selectors).
    Only kinds the application can build are listed. Message thread. */
class NodeCatalogue
{
public:
    enum Ids
    {
        pattern = 1,
        generator = 2,
        rhythm = 3,
        waveform = 4,
        slicer = 5,
        sequencer = 6,
        midiOutput = 7,
        groupInput = 8,
        groupOutput = 9,
        midiInput = 55,
        liveCode = 56,
        granular = 57,
        oscInput = 58,
        oscOutput = 59,
        audioInput = 60,
        midiSplitter = 64,
        midiCCOut = 65,
        firstInstrument = 900,
        firstEffect = 910,
        instrumentPlugins = 1000,
        effectPlugins = 2000,
        groupSelection = 9000,
        scanForPlugins = 9100 // the toolbar selectors' last item
    };

    struct Options
    {
        bool insideGroup = false;
        bool groupHasInput = false, groupHasOutput = false;
        bool offerGroupSelection = false;
    };

    /** A built-in kind behind a catalogue id: its type code (3 with a transformer
        name for transformers), the name base of new nodes and the status text. */
    struct BuiltInKind
    {
        int typeCode = -1;
        juce::String transformerType, nameBase, statusText;
    };

    /** A built-in instrument (900..904) or effect (910..917): the project's type
        id, the name base and the label of the catalogue. */
    struct BuiltInPlugin
    {
        juce::String type, nameBase, label;
        bool effect = false;
    };

    static CataloguePluginLists collectPluginLists (const juce::Array<juce::PluginDescription>& known);

    static juce::PopupMenu build (const Options&, const juce::Array<juce::PluginDescription>& known,
                                  const CataloguePluginLists& lists);

    /** The palette rows of a menu: every enabled plain item with an id above 0 and
        other than "Group Selection", its detail the path of menus above it. */
    static std::vector<PaletteEntry> flattenMenuToEntries (const juce::PopupMenu&, const juce::String& path);

    /** Null for an id that is not a built-in node kind. */
    static const BuiltInKind* findBuiltInKind (int id);
    static const BuiltInPlugin* findBuiltInPlugin (int id);
    /** The transformer kinds of the "Transformers" menu, by sub-menu, as (label, id). */
    static const std::vector<std::pair<juce::String, std::vector<std::pair<juce::String, int>>>>& transformerMenus();

    /** Plug-ins of one list grouped by format, then maker ("Unknown" when none), into a menu. */
    static void addPluginSubMenus (juce::PopupMenu& menu, const juce::Array<juce::PluginDescription>& known,
                                   bool instrumentList, int firstId, bool midiEffectsOnly = false,
                                   bool instrumentsOnly = false);
};

} // namespace kalvo
