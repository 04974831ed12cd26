#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace kalvo
{

class Transformer;

/** The controls a transformer kind shows in its editor: knob rows and combo
    rows in the kind's order, each with how it reads and writes the node. Every
    accessor takes the node afresh (the panel looks it up by id for each edit)
    and writes through the node's own setters, which clamp and take the graph
    lock where the clock thread walks what they change. */
struct TransformerControls
{
    struct Knob
    {
        juce::String caption, tooltip, parameterId;
        double minimum = 0.0, maximum = 1.0, step = 0.01, defaultValue = 0.0;
        std::function<double (const Transformer&)> read;
        std::function<void (Transformer&, double)> write;
        /** A linked knob's write may move its partners' values; the panel shows them again. */
        bool linked = false;
        /** Formats the readout; empty for the knob's plain number. */
        std::function<juce::String (double)> format;
    };

    struct Combo
    {
        juce::String caption;
        int preferredWidth = 130;
        /** Item texts in order, ids from 1; a text starting with "#" is a section heading. */
        juce::StringArray items;
        /** The id to show for the node's value, 0 for none. */
        std::function<int (const Transformer&)> selectedId;
        /** Writes a choice (id from 1, with its text). */
        std::function<void (Transformer&, int id, const juce::String& text)> write;
    };

    /** Knobs and combos in the kind's row order. */
    struct Row
    {
        int knob = -1, combo = -1;
    };

    std::vector<Knob> knobs;
    std::vector<Combo> combos;
    std::vector<Row> rows;
    bool euclideanStrip = false;
    bool clearButton = false, loadButton = false, modelStatus = false;

    /** The set for that node's kind; empty for a kind without controls (Latch). */
    static TransformerControls forNode (const Transformer& node);
};

} // namespace kalvo
