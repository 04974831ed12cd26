#pragma once

#include "ui/main/NodeCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace kalvo
{

/** The searchable pick list over the canvas: "Add node" lists the catalogue,
    "Find in graph" the nodes the canvas shows. Typing narrows the list (every
    word must occur in label or detail), Up and Down move, Enter or a double
    click chooses; the palette closes its call-out box and hands (id, findMode)
    to onChoose asynchronously. It knows nothing of nodes. Message thread. */
class NodePalette : public juce::Component, public juce::ListBoxModel, public juce::KeyListener
{
public:
    using Entry = PaletteEntry;
    using ChooseCallback = std::function<void (int id, bool findMode)>;

    NodePalette (std::vector<Entry> addEntries, std::vector<Entry> findEntries, int mode, ChooseCallback onChoose);
    ~NodePalette() override;

    /** 0 add, anything else find; the query stays. */
    void setMode (int mode);
    bool isFindMode() const noexcept { return findMode; }
    void refilter();
    void activate();
    /** Dismisses the enclosing call-out box, when there is one. */
    void close();

    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    juce::ListBox& getList() noexcept { return list; }
    int getNumVisibleRows() const noexcept { return (int) visibleRows.size(); }
    const Entry* getVisibleEntry (int row) const;
    juce::String getFooterCountText() const;
    juce::String getFooterHintText() const;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;

    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

private:
    const std::vector<Entry>& currentEntries() const noexcept { return findMode ? findEntries : addEntries; }
    bool handleNavigationKey (const juce::KeyPress&);
    juce::Colour dimText() const;

    std::vector<Entry> addEntries, findEntries;
    std::vector<size_t> visibleRows;
    ChooseCallback onChoose;
    juce::TextButton addButton { "Add node" }, findButton { "Find in graph" };
    juce::TextEditor searchBox;
    juce::ListBox list;
    bool findMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodePalette)
};

} // namespace kalvo
