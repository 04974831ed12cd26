/*
 * Lists a matrix's sources as cards and its routes as pills in one scrolling column, and turns
 * their callbacks into matrix edits. Structural edits follow one path: change the matrix, call
 * rebuildContent() to recreate the cards and pills, then report the edit. Old cards are retired at
 * once but destroyed on a later message-loop turn, because the rebuild is often started from one
 * of their own handlers. Source ids, not pointers, tie cards, pills, the route filter and the
 * hover state together.
 */
#include "ui/modulation/ModulationMatrixPanel.h"

#include "composition/modulation/MacroKnobSource.h"
#include "composition/modulation/ModulationMatrix.h"
#include "core/control/MidiCCBindingManager.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"
#include "ui/modulation/SourceCardFactory.h"

#include <map>

namespace kalvo
{

namespace
{
// menuText is what the add menu shows; newName is the name given to a source created from it.
struct SourceKind
{
    const char* menuText;
    const char* newName;
};

// The row number is the code that addSourceOfType switches on, so the rows must stay in the order
// of the ModSource kind values. A row out of place would offer one kind and create another.
const SourceKind sourceKinds[ModulationMatrixPanel::numSourceKinds] = {
    { "LFO", "LFO" },
    { "Envelope", "Envelope" },
    { "Step Sequencer", "Step Seq" },
    { "Random", "Random" },
    { "Envelope Follower", "Follow" },
    { "Audio Sidechain", "Side" },
    { "Macro Knob", "Macro" },
    { "MIDI", "MIDI" },
    { "Mini-Notation", "MiniNotation" },
    { "OSC", "OSC" },
    { "Automation", "Auto" },
};

constexpr int newStepCount = 8;
} // namespace

// Hears mouse releases on the content and its nested children, so a drag that reported unfinished
// edits is closed by a finished one.
void ModulationMatrixPanel::ContentEditWatcher::mouseUp (const juce::MouseEvent&) { panel.reportEdit (true); }

ModulationMatrixPanel::ModulationMatrixPanel (ModulationMatrix* m) : matrix (m), content (new juce::Component())
{
    titleLabel.setText ("Modulation", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (addButton);
    viewport.setScrollBarsShown (true, false);
    // false keeps the viewport from deleting the component, which content owns.
    viewport.setViewedComponent (content.get(), false);
    addAndMakeVisible (viewport);

    sourcesLabel.setText ("Sources", juce::dontSendNotification);
    routesLabel.setText ("Routes", juce::dontSendNotification);
    content->addAndMakeVisible (sourcesLabel);
    content->addAndMakeVisible (routesLabel);
    content->addChildComponent (showAllButton);
    // Called by hand to give the labels their font and colour at the start; later calls come when
    // the look changes.
    lookAndFeelChanged();

    addButton.onClick = [this] { showAddMenu(); };
    showAllButton.onClick = [this]
    {
        // A null id means no filter, so the rebuild lists the routes of every source.
        routeFilterSourceId = juce::Uuid::null();
        rebuildContent();
    };
    content->addMouseListener (&editWatcher, true);
    // Paired with removeSourceHolder in the destructor.
    if (matrix != nullptr)
        matrix->addSourceHolder (this);
    rebuildContent();
}

ModulationMatrixPanel::~ModulationMatrixPanel()
{
    if (matrix != nullptr)
        matrix->removeSourceHolder (this);
    content->removeMouseListener (&editWatcher);
    // The cards are about to be destroyed with the panel, so they are retired in place with no
    // deferred turn.
    for (auto& card : cards)
        card->retire();
}

juce::String ModulationMatrixPanel::getMenuTextForKind (int code)
{
    return code >= 0 && code < numSourceKinds ? juce::String (sourceKinds[code].menuText) : juce::String();
}

// finished is false for changes that may still be going on, as from a card's or pill's onChanged,
// and true for completed steps such as adding, removing or releasing the mouse.
void ModulationMatrixPanel::reportEdit (bool finished)
{
    if (onModulationEdited)
        onModulationEdited (finished);
}

void ModulationMatrixPanel::refresh() { rebuildContent(); }

// Empties both lists and takes the components off the content at once, so the new ones can be
// added while the old ones await deletion.
void ModulationMatrixPanel::retireCards()
{
    struct Retired
    {
        std::vector<std::unique_ptr<SourceCardBase>> cards;
        std::vector<std::unique_ptr<RoutePillCard>> pills;
    };
    // A shared_ptr because the callback has to be copyable, which vectors of unique_ptr are not.
    auto retired = std::make_shared<Retired>();
    retired->cards = std::move (cards);
    retired->pills = std::move (pills);
    cards.clear();
    pills.clear();

    for (auto& card : retired->cards)
    {
        card->retire();
        content->removeChildComponent (card.get());
    }
    for (auto& pill : retired->pills)
        content->removeChildComponent (pill.get());

    // Rebuilding often runs inside a card's or pill's own handler: they go on a later turn.
    juce::MessageManager::callAsync ([retired]() mutable { retired.reset(); });
}

// Reached through a card's onRemove, so the matrix is known to exist. A filter on the removed
// source is cleared, as it would otherwise hide the routes of all the others.
void ModulationMatrixPanel::removeSourceFromCard (const juce::Uuid& sourceId)
{
    // The card stops reading its source before the source goes.
    for (auto& card : cards)
        if (card->getSource() != nullptr && card->getSource()->id == sourceId)
            card->retire();

    matrix->removeSource (sourceId);
    if (routeFilterSourceId == sourceId)
        routeFilterSourceId = juce::Uuid::null();
    rebuildContent();
    reportEdit (true);
}

// Recreates the whole column from the matrix, which makes it the one place where callbacks are
// wired. Cards follow the matrix's source order and pills its route order. It can run inside a
// callback of a card it replaces; the deferred deletion keeps that callback's captures alive until
// it returns.
void ModulationMatrixPanel::rebuildContent()
{
    if (matrix == nullptr || content == nullptr)
        return;

    retireCards();

    for (const auto& source : matrix->getSources())
    {
        auto card = createSourceCard (source.get(), matrix, cardContext);
        if (card == nullptr)
            continue;

        // Copied for the callbacks, so none of them depends on the source object still being
        // there.
        const auto id = source->id;
        // A raw pointer is enough here: the card owns the callback that holds it.
        auto* anchor = card.get();
        card->onRemove = [this, id] { removeSourceFromCard (id); };
        card->onShowRoutes = [this, id]
        {
            routeFilterSourceId = id;
            rebuildContent();
        };
        card->onHover = [this, id] (bool entered)
        {
            hoveredSourceId = entered ? id : juce::Uuid::null();
            updateHighlights();
        };
        card->onChanged = [this]
        {
            rebuildContent();
            reportEdit (false);
        };
        card->onAddRoute = [this, id, anchor] { showTargetMenuForSource (id, anchor); };
        card->onRouteDropped = [this, id] (const juce::String& targetId) { addRouteTo (id, targetId); };
        content->addAndMakeVisible (*card);
        cards.push_back (std::move (card));
    }

    for (const auto& route : matrix->getRoutes())
    {
        // With no filter set, each route passes.
        if (! routeFilterSourceId.isNull() && route.sourceId != routeFilterSourceId)
            continue;

        auto pill = std::make_unique<RoutePillCard> (route.id, matrix);
        // In place before refresh() runs. A target in a group reads like "Filter:Cutoff", one
        // without an owner just "Cutoff".
        pill->targetName = [this] (const juce::String& targetId)
        {
            const auto [owner, label] = describeTarget (targetId);
            return owner.isNotEmpty() ? owner + ":" + label : label;
        };
        pill->refresh();
        const auto id = route.id;
        pill->onRemove = [this, id]
        {
            matrix->removeRoute (id);
            rebuildContent();
            reportEdit (true);
        };
        pill->onHover = [this, id] (bool entered)
        {
            hoveredRouteId = entered ? id : juce::Uuid::null();
            updateHighlights();
        };
        // Needs no rebuild, unlike a card's change: the pill stays and just the dimming is
        // renewed.
        pill->onChanged = [this]
        {
            updateHighlights();
            reportEdit (false);
        };
        content->addAndMakeVisible (*pill);
        pills.push_back (std::move (pill));
    }

    // Set before layoutContent(), which checks the button's visibility to decide how wide the
    // routes label may be.
    showAllButton.setVisible (! routeFilterSourceId.isNull());
    layoutContent();
    updateHighlights();
    reconnectMacroCCBindings();
}

// Gives existing macro bindings a working apply function again after each rebuild. Bindings of
// another type, with an unreadable id or whose source is not a macro knob are left as they are.
void ModulationMatrixPanel::reconnectMacroCCBindings()
{
    auto* bindings =
        matrix != nullptr && cardContext.getMidiCCBindingManager ? cardContext.getMidiCCBindingManager() : nullptr;
    if (bindings == nullptr)
        return;

    for (auto& binding : bindings->getBindings())
    {
        if (binding.targetType != "macro_knob")
            continue;
        juce::Uuid sourceId;
        if (! ModSource::parseUuid (binding.targetId, sourceId)
            || ! isKind<MacroKnobSource> (matrix->findSource (sourceId)))
            continue;

        // Replaces the function made by the card while learning. This one writes to the source
        // alone; the visible knob catches up through the card's frameTick. The lookup by id means
        // no source pointer is kept between messages.
        binding.apply = [m = matrix, sourceId] (float v)
        {
            if (auto* knob = kindCast<MacroKnobSource> (m->findSource (sourceId)))
                knob->value = juce::jlimit (0.0f, 1.0f, v);
        };
    }
}

juce::PopupMenu ModulationMatrixPanel::buildAddMenu()
{
    juce::PopupMenu menu;
    for (int code = 0; code < numSourceKinds; ++code)
        menu.addItem (sourceKinds[code].menuText, [this, code] { addSourceOfType (code); });
    return menu;
}

void ModulationMatrixPanel::showAddMenu()
{
    auto menu = buildAddMenu();
    if (onExtendAddMenu)
        onExtendAddMenu (menu, addButton);
    menu.showMenuAsync (popupOptionsFor (&addButton));
}

// An out-of-range code or a missing matrix adds nothing, yet the edit is still reported.
void ModulationMatrixPanel::addSourceOfType (int code)
{
    if (matrix != nullptr && code >= 0 && code < numSourceKinds)
    {
        const juce::String name (sourceKinds[code].newName);
        switch (code)
        {
            case ModSource::lfo: matrix->addLFOSource (name); break;
            case ModSource::envelope: matrix->addEnvelopeSource (name); break;
            case ModSource::stepSequencer: matrix->addStepSequencerSource (name, newStepCount); break;
            case ModSource::random: matrix->addRandomSource (name); break;
            case ModSource::envelopeFollower: matrix->addEnvelopeFollowerSource (name); break;
            case ModSource::audioSidechain: matrix->addAudioSidechainSource (name); break;
            case ModSource::macroKnob: matrix->addMacroKnobSource (name); break;
            case ModSource::midi: matrix->addMidiSource (name); break;
            case ModSource::miniNotation: matrix->addMiniNotationSource (name); break;
            case ModSource::osc: matrix->addOscSource (name); break;
            case ModSource::automation: matrix->addAutomationSource (name); break;
            default: break;
        }
    }
    rebuildContent();
    reportEdit (true);
}

// Fills targetIds in step with the menu: item number n stands for targetIds[n - 1]. Numbering
// starts at 1 because a dismissed menu returns 0. With "Delay" holding one target and "Filter"
// two, Delay's is item 1 and Filter's are items 2 and 3 in a submenu.
juce::PopupMenu ModulationMatrixPanel::buildTargetMenu (juce::StringArray& targetIds) const
{
    targetIds.clear();
    juce::PopupMenu menu;
    if (matrix == nullptr)
        return menu;

    // Groups in case-sensitive code-point order; juce::String's < compares that way.
    std::map<juce::String, std::vector<std::pair<juce::String, juce::String>>> groups;
    for (const auto& id : matrix->getTargetIds())
    {
        // Skips ids that no longer lead to a target.
        if (matrix->getTarget (id) == nullptr)
            continue;
        auto [owner, label] = describeTarget (id);
        groups[owner.isNotEmpty() ? owner : juce::String ("Other")].emplace_back (id, label);
    }

    if (groups.empty())
        menu.addItem (-1, "(no parameters available)", false);

    for (auto& [group, entries] : groups)
    {
        // Stable, so labels that differ just in case keep the order in which the matrix listed
        // them.
        std::stable_sort (entries.begin(), entries.end(),
                          [] (const auto& a, const auto& b) { return a.second.compareIgnoreCase (b.second) < 0; });
        if (entries.size() == 1)
        {
            // Added first, so that size() is already this item's number. A group of one needs no
            // submenu.
            targetIds.add (entries.front().first);
            menu.addItem (targetIds.size(), group + ": " + entries.front().second);
            continue;
        }
        juce::PopupMenu sub;
        for (const auto& [id, label] : entries)
        {
            targetIds.add (id);
            sub.addItem (targetIds.size(), label);
        }
        menu.addSubMenu (group, sub);
    }
    return menu;
}

// Splits a display name at its first colon: "Filter:Cutoff" gives "Filter" and "Cutoff", and
// "Mix:Left:Gain" gives "Mix" and "Left:Gain". Without a colon the owner is empty and the whole
// name is the label. An unknown target gives two empty strings.
std::pair<juce::String, juce::String> ModulationMatrixPanel::describeTarget (const juce::String& targetId) const
{
    const auto* target = matrix != nullptr ? matrix->getTarget (targetId) : nullptr;
    if (target == nullptr)
        return {};

    const auto& name = target->displayName;
    const auto colon = name.indexOfChar (':');
    if (colon < 0)
        return { {}, name };

    // A node's name may change after its targets were registered; the card shows the current one.
    auto owner = name.substring (0, colon);
    // The part of the target id before its first colon is what ownerName is asked about. An empty
    // answer keeps the registered owner name.
    if (ownerName)
        if (const auto shown = ownerName (targetId.upToFirstOccurrenceOf (":", false, false)); shown.isNotEmpty())
            owner = shown;
    return { owner, name.substring (colon + 1) };
}

void ModulationMatrixPanel::handleTargetMenuResult (const juce::Uuid& sourceId, const juce::StringArray& targetIds,
                                                    int result)
{
    // Turns away a dismissed menu (0), the disabled placeholder (-1) and numbers past the list.
    // With three ids, result 3 picks targetIds[2].
    if (result <= 0 || result > targetIds.size() || matrix == nullptr)
        return;
    addRouteTo (sourceId, targetIds[result - 1]);
}

void ModulationMatrixPanel::addRouteTo (const juce::Uuid& sourceId, const juce::String& targetId)
{
    if (matrix == nullptr)
        return;
    matrix->addRoute (sourceId, targetId, 1.0f);
    rebuildContent();
    reportEdit (true);
}

void ModulationMatrixPanel::showTargetMenuForSource (const juce::Uuid& sourceId, juce::Component* anchor)
{
    if (matrix == nullptr)
        return;
    // Shared with the callback, since the menu returns at once and its answer needs this exact
    // list later, even if the matrix's targets have changed meanwhile.
    auto targetIds = std::make_shared<juce::StringArray>();
    auto menu = buildTargetMenu (*targetIds);
    // Inside the window: a long submenu of parameters grows up to its top edge, not past it.
    auto options = popupOptionsFor (anchor);
    if (anchor != nullptr)
        options = options.withParentComponent (anchor->getTopLevelComponent());
    // The panel may be gone by the time the user picks, so the callback holds a SafePointer and
    // tests it.
    menu.showMenuAsync (
        options,
        [safe = juce::Component::SafePointer<ModulationMatrixPanel> (this), sourceId, targetIds] (int result)
        {
            if (safe != nullptr)
                safe->handleTargetMenuResult (sourceId, *targetIds, result);
        });
}

void ModulationMatrixPanel::paint (juce::Graphics& g) { g.fillAll (KalvoTheme::modPanelBackground()); }

void ModulationMatrixPanel::resized()
{
    // Each strip is cut with a limit of what is left, so a tiny panel ends in empty bounds. The
    // content is laid out last because its width comes from the viewport's new size.
    auto area = getLocalBounds().reduced (8);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
    auto header = area.removeFromTop (juce::jmin (28, area.getHeight()));
    addButton.setBounds (header.removeFromRight (juce::jmin (76, header.getWidth())));
    header.removeFromRight (juce::jmin (6, header.getWidth()));
    titleLabel.setBounds (header);
    area.removeFromTop (juce::jmin (8, area.getHeight()));
    viewport.setBounds (area);
    layoutContent();
}

void ModulationMatrixPanel::lookAndFeelChanged()
{
    for (auto* label : { &sourcesLabel, &routesLabel })
    {
        label->setFont (KalvoLookAndFeel::getUiFont (12.0f, 3));
        label->setColour (juce::Label::textColourId, KalvoTheme::textDim());
    }
    repaint();
}

// Stacks the content from top to bottom and sizes it to fit, which sets the scroll range. With no
// cards and no pills, y goes 26, then 60 after the routes heading, and the content is 68 high.
void ModulationMatrixPanel::layoutContent()
{
    if (content == nullptr)
        return;

    const auto w = viewport.getMaximumVisibleWidth();
    sourcesLabel.setBounds (0, 0, w, 22);
    int y = 26;
    for (auto& card : cards)
    {
        card->setBounds (0, y, w, card->getPreferredHeight());
        y += card->getPreferredHeight() + 6;
    }

    auto routesWidth = w;
    if (showAllButton.isVisible())
    {
        // With w = 300 the button takes 90 px from x = 210, and the label keeps 300 - 90 - 4 =
        // 206.
        const auto m = w > 0 ? juce::jmin (w, 90) : 0;
        showAllButton.setBounds (w - m, y + 10, m, 18);
        routesWidth -= m;
        routesWidth -= juce::jmin (4, routesWidth);
    }
    routesLabel.setBounds (0, y + 8, juce::jmax (0, routesWidth), 22);
    y += 34;

    juce::Uuid previousSource = juce::Uuid::null();
    bool previousHadSource = false;
    for (auto& pill : pills)
    {
        // Pills exist just when rebuildContent() had a matrix, so it isn't tested here.
        const auto* route = matrix->findRoute (pill->getRouteId());
        const auto sourceId = route != nullptr ? route->sourceId : juce::Uuid::null();
        // Adds 4 px between neighbouring pills of different sources, which sets the groups apart.
        // The first pill never gets it, as previousHadSource starts out false.
        if (previousHadSource && sourceId != previousSource)
            y += 4;
        pill->setBounds (0, y, w, RoutePillCard::pillHeight);
        y += RoutePillCard::pillHeight + 4;
        previousSource = sourceId;
        previousHadSource = route != nullptr;
    }
    content->setSize (w, y + 8);
}

// Dims everything unrelated to the hovered source. A hovered card decides first; otherwise a
// hovered pill stands for its route's source, so that source's card and its other pills stay lit
// too. With neither hovered the key is null and nothing is dimmed.
void ModulationMatrixPanel::updateHighlights()
{
    auto key = hoveredSourceId;
    if (key.isNull() && ! hoveredRouteId.isNull() && matrix != nullptr)
        if (const auto* route = matrix->findRoute (hoveredRouteId))
            key = route->sourceId;

    for (auto& card : cards)
        card->setDimmed (! key.isNull() && (card->getSource() == nullptr || card->getSource()->id != key));
    for (auto& pill : pills)
    {
        const auto* route = matrix != nullptr ? matrix->findRoute (pill->getRouteId()) : nullptr;
        pill->setDimmed (! key.isNull() && (route == nullptr || route->sourceId != key));
    }
}

} // namespace kalvo
