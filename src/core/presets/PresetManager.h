#pragma once

#include "core/presets/PresetInfo.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace kalvo
{

class CompositionNode;

/** The library of node presets: ".klp" files (root "KalvoPreset" with a
    "Metadata" child and the node's saved state as "NodeState") anywhere under
    the presets folder. It scans and sorts them (by category, case-sensitive,
    then by name ignoring case), answers category and text queries, saves a
    node as a preset, applies a preset to a node keeping the node's identity,
    place, wiring, kind and plug-in, imports, exports and deletes files and
    flips their favourite flag, and tells its listeners after a change.

    A preset applies only to a node of its own type name (its category) and,
    for plug-in nodes, of its own built-in type or hosted plug-in: any other
    node is refused with a message and left as it was.

    Preset files come from outside: they are read within bounds (size,
    nesting, no DOCTYPE) like project files, and at most maxTagsPerPreset tags
    of at most maxTagLength characters are taken from one. A scan logs every file
    it leaves out and every preset whose tags it cut, and keeps the list of them
    for the preset browser.

    Owned by the engine host. Message thread only; no locking. Listeners are
    called synchronously from the operation that changed the library.
*/
class PresetManager
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void presetsChanged() = 0;
    };

    /** Tags read from one preset: a musician tags with a handful. */
    static constexpr int maxTagsPerPreset = 32;
    static constexpr int maxTagLength = 40; // characters; a longer tag is cut
    /** Files a scan names in the log one by one; the rest are counted. */
    static constexpr int maxFilesLogged = 20;

    /** What reading a preset file did not take: why the file is left out of the
        library (the reader refused it), or what of its metadata was cut. */
    struct ReadNotes
    {
        juce::String refusal, cut;
    };

    /** A file the last scan left out of the library, with why. */
    struct LeftOut
    {
        juce::File file;
        juce::String reason;
    };

    /** Keeps the folder and creates it (with its parents) when missing; the library starts empty. */
    explicit PresetManager (const juce::File& presetsFolder);
    virtual ~PresetManager() = default;

    //==============================================================================
    /** Rebuilds the library from every ".klp" file under the folder; files
        without a readable name are left out, those the reader refused or cannot
        reach also logged and kept in getLeftOut. Tells nobody. */
    virtual void scanPresets();

    /** The files the last scan refused or could not reach. */
    const std::vector<LeftOut>& getLeftOut() const noexcept { return leftOut; }

    const std::vector<PresetInfo>& getPresets() const noexcept { return library; }
    int getNumPresets() const noexcept { return (int) library.size(); }
    const juce::File& getPresetsFolder() const noexcept { return folder; }

    /** Comma-separated tags as a preset keeps them: trimmed, no empty ones, the
        first maxTagsPerPreset, each cut to maxTagLength; cut says what was left
        out, empty when nothing was. */
    static juce::StringArray readTags (const juce::String& commaSeparated, juce::String& cut);

    /** The metadata of a file; only `file` is set when it is unreadable or not a
        preset. Notes, when given, say what was refused or cut. */
    static PresetInfo readPresetInfo (const juce::File& file, ReadNotes* notes = nullptr);
    /** The same for a preset's text (no file is set). */
    static PresetInfo readPresetInfoFromText (const juce::String& text);

    /** Every category once, sorted ignoring case. */
    juce::StringArray getCategories() const;

    /** Presets whose name, description, category or a tag contains the query,
        ignoring case, in library order; all of them for an empty query. */
    std::vector<PresetInfo> searchPresets (const juce::String& query) const;

    //==============================================================================
    /** Writes the node as a preset under its category's sub-folder (a free name:
        an existing file is never replaced), rescans and tells the listeners. */
    juce::Result savePreset (const CompositionNode& node, const PresetInfo& metadata, juce::File* savedFile = nullptr);

    /** Loads the preset's state onto the node. Refused, with the node left as
        it was, when the node is of another type or plug-in, or the file is not
        a readable preset. */
    juce::Result applyPresetToNode (const PresetInfo& preset, CompositionNode* node);

    /** Applies a preset's text (for the preset of a file, see applyPresetToNode). */
    juce::Result applyPresetTextToNode (const juce::String& presetText, const PresetInfo& preset,
                                        CompositionNode* node);

    /** Copies a ".klp" file into its category's sub-folder ("Imported" without one). */
    bool importPreset (const juce::File& source);
    bool exportPreset (const PresetInfo& preset, const juce::File& destination);
    /** Factory presets are never deleted. */
    bool deletePreset (const PresetInfo& preset);
    /** Sets the flag on the record, in the file and in the library. */
    void setFavorite (PresetInfo& preset, bool isFavorite);

    //==============================================================================
    /** A node's type name, which is also the category of its presets: "Pattern",
        "Transformer/Arpeggiator", "Quadrel", "Effect", "Plugin", ...; "Unknown"
        for no node. */
    static juce::String getNodeTypeName (const CompositionNode* node);

    /** Why the preset cannot go onto the node, or empty when it can. */
    static juce::String findMismatch (const PresetInfo& preset, const CompositionNode& node);

    void addListener (Listener* listener) { listeners.push_back (listener); }
    void removeListener (Listener* listener);

    static constexpr const char* presetFileExtension = ".klp";
    static constexpr const char* importedCategory = "Imported";

private:
    void notifyListeners();

    juce::File folder;
    std::vector<PresetInfo> library;
    std::vector<LeftOut> leftOut;
    std::vector<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace kalvo
