/*
 * Turns the control set that TransformerControls gives for the bound node into live widgets. The
 * widget vectors run parallel to the vectors in controls, so one index names both a widget and its
 * spec, and the callbacks capture that index. An edit looks the node up again, writes through the
 * spec and then calls onNodeChanged, with false for a knob and true for the rest. Binding another
 * node tears everything down and builds it anew. The layout in resized and the sum in
 * getPreferredHeight use the same row sizes and must change together.
 */
#include "ui/editors/transformer/TransformerEditorPanel.h"

#include "composition/style/StyleLearner.h"
#include "composition/transformers/EuclideanRhythm.h"
#include "composition/transformers/MarkovChain.h"
#include "core/project/KalvoProject.h"
#include "ui/editors/notes/ComboItems.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"

namespace kalvo
{

TransformerEditorPanel::TransformerEditorPanel (CompositionNode* node) : NodeEditorPanel (node)
{
    enableToggle.setTitle ("Enable Transformer");
    enableToggle.setColour (juce::ToggleButton::textColourId, KalvoTheme::text());
    enableToggle.setColour (juce::ToggleButton::tickColourId, KalvoTheme::accent());
    enableToggle.onClick = [this]
    {
        // Looked up at each click, not captured, so a node that has gone is skipped.
        if (auto* t = getTransformer())
            t->enabled = enableToggle.getToggleState();
        if (onNodeChanged)
            onNodeChanged (true);
    };
    addAndMakeVisible (enableToggle);
    rebuildControls();
}

// Knob registrations hold on to the knobs, so they are dropped here while the knobs still exist.
TransformerEditorPanel::~TransformerEditorPanel() { clearControls(); }

Transformer* TransformerEditorPanel::getTransformer() const { return kindCast<Transformer> (getNode()); }

void TransformerEditorPanel::setNode (CompositionNode* node)
{
    // The base must take the node first, because rebuildControls reads it back through getNode.
    NodeEditorPanel::setNode (node);
    rebuildControls();
}

void TransformerEditorPanel::clearControls()
{
    // Comes before knobs.clear(), since the registrations were made with references to those
    // knobs.
    clearParameterKnobs();
    modelStatusLabel.reset();
    clearButton.reset();
    loadButton.reset();
    euclideanStrip.reset();
    combos.clear();
    knobs.clear();
    captions.clear();
    // Emptied along with the widgets, so no index can pair a widget with the spec of the previous
    // kind.
    controls = {};
    pruneAutomationHooks();
}

void TransformerEditorPanel::rebuildControls()
{
    clearControls();
    auto* t = getTransformer();

    // Without a transformer only the toggle remains.
    if (t == nullptr)
        return;

    enableToggle.setToggleState (t->enabled.load(), juce::dontSendNotification);
    controls = TransformerControls::forNode (*t);

    if (controls.euclideanStrip)
    {
        // The strip gets a lookup instead of a pointer, so it finds the current node at each call
        // and gets null for another kind.
        euclideanStrip = std::make_unique<EuclideanStrip> ([this] { return kindCast<EuclideanRhythm> (getNode()); });
        addAndMakeVisible (*euclideanStrip);
    }

    for (size_t i = 0; i < controls.knobs.size(); ++i)
    {
        const auto& spec = controls.knobs[i];
        auto knob = std::make_unique<ParamKnob> (spec.caption, spec.tooltip);
        if (spec.parameterId.isNotEmpty())
            registerParameterKnob (*knob, ":" + spec.parameterId);
        // The range goes in before the value, because a slider clamps what it is given to its
        // present range.
        knob->setRange (spec.minimum, spec.maximum, spec.step, spec.defaultValue, spec.tooltip);
        knob->setValueReadout (true, spec.format);
        knob->getSlider().setValue (spec.read (*t), juce::dontSendNotification);
        knob->getSlider().setTitle (spec.caption);
        // Attached after the first value is set. The index stays valid because knobs and specs are
        // only replaced together.
        knob->getSlider().onValueChange = [this, i] { knobChanged (i); };
        setupSliderReadout (knob->getSlider(), spec.caption, {}, 2);
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
    }

    for (size_t i = 0; i < controls.combos.size(); ++i)
    {
        const auto& spec = controls.combos[i];
        auto caption = std::make_unique<juce::Label> (juce::String(), spec.caption);
        caption->setColour (juce::Label::textColourId, KalvoTheme::text());
        caption->setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
        caption->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*caption);
        captions.push_back (std::move (caption));

        auto combo = std::make_unique<juce::ComboBox>();
        combo->setTitle (spec.caption);
        // Items must exist before the selection below, as a combo box can only select an id it
        // holds.
        ComboItems::fill (*combo, spec.items);
        // Shown without a notification: opening the panel writes and reports nothing;
        // a value that matches no item shows no selection.
        combo->setSelectedId (spec.selectedId (*t), juce::dontSendNotification);
        combo->onChange = [this, i] { comboChanged (i); };
        addAndMakeVisible (*combo);
        combos.push_back (std::move (combo));
    }

    if (controls.loadButton)
    {
        loadButton = std::make_unique<juce::TextButton> ("Load from Node...");
        loadButton->setTitle ("Load from Node");
        loadButton->onClick = [this] { showSourceMenu(); };
        addAndMakeVisible (*loadButton);
    }

    if (controls.clearButton)
    {
        clearButton = std::make_unique<juce::TextButton> ("Clear Model");
        clearButton->setTitle ("Clear Model");
        clearButton->onClick = [this] { clearModel(); };
        addAndMakeVisible (*clearButton);
    }

    if (controls.modelStatus)
    {
        modelStatusLabel = std::make_unique<juce::Label>();
        modelStatusLabel->setTitle ("Model Status");
        modelStatusLabel->setColour (juce::Label::textColourId, KalvoTheme::text().withAlpha (0.6f));
        modelStatusLabel->setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
        addAndMakeVisible (*modelStatusLabel);
        // Fills the label at once instead of leaving it blank until the next periodic refresh.
        refreshModelStatus();
    }

    // New children have empty bounds, and a rebuild does not change the panel's own size, so the
    // layout has to be asked for.
    resized();
}

void TransformerEditorPanel::knobChanged (size_t index)
{
    auto* t = getTransformer();

    // Checking against knobs also covers controls.knobs, which has the same length.
    if (t == nullptr || index >= knobs.size())
        return;

    const auto& spec = controls.knobs[index];
    spec.write (*t, knobs[index]->getSlider().getValue());

    // The write may have moved linked partners, so they are read back from the node. With knobs 0
    // and 1 linked, turning 0 rereads only 1. No notification is sent, or each partner would write
    // its value back and start the round again.
    if (spec.linked)
        for (size_t i = 0; i < knobs.size(); ++i)
            if (i != index && controls.knobs[i].linked)
                knobs[i]->getSlider().setValue (controls.knobs[i].read (*t), juce::dontSendNotification);

    if (onNodeChanged)
        onNodeChanged (false);
}

void TransformerEditorPanel::comboChanged (size_t index)
{
    auto* t = getTransformer();

    if (t == nullptr || index >= combos.size())
        return;

    const auto id = combos[index]->getSelectedId();

    if (id <= 0)
        return; // nothing chosen: the node keeps its value

    controls.combos[index].write (*t, id, combos[index]->getText());
    if (onNodeChanged)
        onNodeChanged (true);
}

std::vector<LearningSources::Source> TransformerEditorPanel::findLearningSources() const
{
    return project != nullptr ? LearningSources::find (*project) : std::vector<LearningSources::Source> {};
}

void TransformerEditorPanel::learnFromSource (const juce::Uuid& sourceId)
{
    auto* learner = kindCast<StyleLearner> (getNode());
    const auto* source = project != nullptr ? project->findNode (sourceId) : nullptr;

    if (learner == nullptr || source == nullptr)
        return;

    // The notes are taken from the source at this moment, not when the menu was opened.
    learner->learnFromNotes (LearningSources::notesOf (*source));
    // This text stays until refreshModelStatus next replaces it with the context count.
    if (modelStatusLabel != nullptr)
        modelStatusLabel->setText ("Learned from " + LearningSources::displayNameOf (*source),
                                   juce::dontSendNotification);
    if (onNodeChanged)
        onNodeChanged (true);
}

void TransformerEditorPanel::showSourceMenu()
{
    if (project == nullptr)
        return;

    const auto sources = findLearningSources();
    juce::PopupMenu menu;

    for (size_t i = 0; i < sources.size(); ++i)
        menu.addItem ((int) i + 1, sources[i].text);

    if (sources.empty())
        menu.addItem (-1, "(No patterns or rhythms with data)", false);

    // The menu returns at once and its callback runs later, when the panel may be deleted; the
    // safe pointer is null by then. The list is captured by value so that results match the items
    // shown: result 2 takes sources[1], whose id is then looked up again in the project.
    juce::Component::SafePointer<TransformerEditorPanel> safe (this);
    menu.showMenuAsync (popupOptionsFor (loadButton.get()),
                        [safe, sources] (int result)
                        {
                            if (safe != nullptr && result > 0 && result <= (int) sources.size())
                                safe->learnFromSource (sources[(size_t) result - 1].id);
                        });
}

void TransformerEditorPanel::clearModel()
{
    auto* node = getNode();

    if (auto* markov = kindCast<MarkovChain> (node))
    {
        markov->clearLearned(); // under the graph lock
    }
    else if (auto* learner = kindCast<StyleLearner> (node))
    {
        learner->requestClear();
        if (modelStatusLabel != nullptr)
            modelStatusLabel->setText ("Model cleared", juce::dontSendNotification);
    }
    else
    {
        // Other kinds have no model, so nothing is reported as changed.
        return;
    }

    if (onNodeChanged)
        onNodeChanged (true);
}

void TransformerEditorPanel::periodicRefresh()
{
    NodeEditorPanel::periodicRefresh();
    refreshModelStatus();
}

void TransformerEditorPanel::refreshModelStatus()
{
    // The label exists only for kinds whose set asks for modelStatus, so the periodic call ends
    // here for the others.
    if (modelStatusLabel == nullptr)
        return;

    const auto* node = getNode();

    if (const auto* markov = kindCast<MarkovChain> (node))
    {
        const auto count = markov->getNumContexts();
        modelStatusLabel->setText (count <= 0 ? juce::String ("No model") : juce::String (count) + " contexts learned",
                                   juce::dontSendNotification);
    }
    else if (const auto* learner = kindCast<StyleLearner> (node))
    {
        const auto count = (int) learner->getProfile().transitions.size();
        modelStatusLabel->setText (count < 1 ? juce::String ("No model loaded")
                                             : juce::String (count) + " contexts learned",
                                   juce::dontSendNotification);
    }
}

ParamKnob* TransformerEditorPanel::findKnob (const juce::String& caption) const
{
    // Captions live in the specs, so the match is made there and its index picks the widget. With
    // equal captions the first wins.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (controls.knobs[i].caption == caption)
            return knobs[i].get();
    return nullptr;
}

juce::ComboBox* TransformerEditorPanel::findCombo (const juce::String& caption) const
{
    for (size_t i = 0; i < combos.size(); ++i)
        if (controls.combos[i].caption == caption)
            return combos[i].get();
    return nullptr;
}

int TransformerEditorPanel::getPreferredHeight() const
{
    const auto k = (int) knobs.size(), c = (int) combos.size();
    // The strip adds 24: its 20 pixels and one gap.
    auto height = euclideanStrip != nullptr ? 104 : 80;

    // Rounds up to whole knob rows. Five knobs give (5 + 3) / 4 = 2 rows of 78, so 156, plus 12
    // for the separator if combos follow. With two combos at 28 each, no strip, buttons or status,
    // the total is 80 + 168 + 56 + 6 = 310.
    if (k > 0)
        height += (k + knobsPerRow - 1) / knobsPerRow * (knobRowHeight + gap) + (c > 0 ? 12 : 0);

    height += (rowHeight + gap) * c;

    if (loadButton != nullptr || clearButton != nullptr)
        height += rowHeight + gap;

    if (modelStatusLabel != nullptr)
        height += rowHeight;

    return height + 6;
}

void TransformerEditorPanel::paint (juce::Graphics& g)
{
    NodeEditorPanel::paint (g);
    const auto content = getContentBounds();
    g.setColour (KalvoTheme::text().withAlpha (0.12f));
    // The positions come from the last resized() and are already in panel coordinates.
    for (const auto y : separatorYs)
        g.drawHorizontalLine (y, (float) content.getX(), (float) content.getRight());
}

void TransformerEditorPanel::resized()
{
    NodeEditorPanel::resized();
    // Without this, each layout would add another line to the ones before.
    separatorYs.clear();
    auto area = getContentBounds().reduced (6);
    area.setSize (std::max (area.getWidth(), 0), std::max (area.getHeight(), 0));

    // Cuts a strip off the top of area and moves the rest down. It gives at most what is left, so
    // in a short panel the later rows shrink to zero height instead of running past the bottom.
    auto take = [&area] (int height) { return area.removeFromTop (std::min (height, area.getHeight())); };

    auto toggleRow = take (rowHeight);
    enableToggle.setBounds (toggleRow.removeFromLeft (std::min (toggleWidth, toggleRow.getWidth())));
    take (gap);

    if (euclideanStrip != nullptr)
    {
        euclideanStrip->setBounds (take (20));
        take (gap);
    }

    // Each pass lays out one row: with five knobs, first = 0 places 0 to 3 and first = 4 places
    // the last.
    for (size_t first = 0; first < knobs.size(); first += knobsPerRow)
    {
        auto row = take (knobRowHeight);
        take (gap);
        for (auto i = first; i < std::min (knobs.size(), first + knobsPerRow); ++i)
        {
            knobs[i]->setBounds (row.removeFromLeft (std::min (knobWidth, row.getWidth())));
            row.removeFromLeft (std::min (gap, row.getWidth()));
        }
    }

    // The line sits midway in 12 extra pixels and is drawn only between two groups that both
    // exist.
    if (! knobs.empty() && ! combos.empty())
    {
        take (6);
        separatorYs.push_back (area.getY());
        take (6);
    }

    for (size_t i = 0; i < combos.size(); ++i)
    {
        auto row = take (rowHeight);
        captions[i]->setBounds (row.removeFromLeft (std::min (captionWidth, row.getWidth())));
        row.removeFromLeft (std::min (gap, row.getWidth()));
        combos[i]->setBounds (row.removeFromLeft (std::min (controls.combos[i].preferredWidth, row.getWidth())));
        take (gap);
    }

    if (loadButton != nullptr || clearButton != nullptr)
    {
        auto row = take (rowHeight);
        // Without a load button the clear button starts at the left edge.
        if (loadButton != nullptr)
        {
            loadButton->setBounds (row.removeFromLeft (std::min (120, row.getWidth())));
            row.removeFromLeft (std::min (8, row.getWidth()));
        }
        if (clearButton != nullptr)
            clearButton->setBounds (row.removeFromLeft (std::min (100, row.getWidth())));
        take (gap);
    }

    if (modelStatusLabel != nullptr)
        modelStatusLabel->setBounds (take (rowHeight));
}

} // namespace kalvo
