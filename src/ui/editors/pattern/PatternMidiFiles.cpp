/*
 * Moves notes between a pattern's active state and MIDI files on disk. An import is read into a
 * local pattern first and copied across only once that has succeeded, so a refused file leaves the
 * target alone. The drag-out goes the other way: it picks a path in the temporary folder and hands
 * the pattern to the exporter.
 */
#include "ui/editors/pattern/PatternMidiFiles.h"

#include "composition/io/MidiExporter.h"
#include "composition/io/MidiImporter.h"
#include "composition/patterns/Pattern.h"

namespace kalvo::PatternMidiFiles
{

bool isMidiFile (const juce::File& file) { return file.hasFileExtension ("mid;midi"); }

bool importInto (Pattern& pattern, const juce::File& file, juce::String* refusal)
{
    if (! file.existsAsFile())
        return false;

    // The scratch pattern stands in for the active state: the other states' notes stay.
    const auto kept = MidiImporter::countNotesOutsideActiveState (pattern);
    Pattern scratch;
    if (! MidiImporter::importFileIntoPattern (scratch, file, { true, -1, kept }, refusal))
        return false;

    const auto& read = scratch.getActiveStateData();
    // Taken only after the file has been read, so slow disk work never holds the graph lock;
    // clearing, adding and resizing then count as one change.
    const CompositionNode::ScopedGraphLock sl (pattern);
    pattern.clearNotes();
    pattern.addNotes (read.notes);
    pattern.setLength (read.length);
    return true;
}

juce::File withMidiExtension (const juce::File& file)
{
    return file.hasFileExtension ("mid") ? file : file.withFileExtension ("mid");
}

juce::File dragFileLocation (const juce::String& nodeName, const juce::String& fallback)
{
    auto name = juce::File::createLegalFileName (nodeName);
    // Only the test trims: a name of nothing but spaces takes the fallback, while spaces around a
    // real name stay.
    if (name.trim().isEmpty())
        name = fallback;
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + ".mid");
}

juce::File writeDragFile (const Pattern& pattern, const juce::String& nodeName)
{
    if (pattern.copyNotes().empty())
        return {};

    const auto file = dragFileLocation (nodeName, "pattern");
    return MidiExporter::exportPatternAsMidi (pattern, file) ? file : juce::File();
}

} // namespace kalvo::PatternMidiFiles
