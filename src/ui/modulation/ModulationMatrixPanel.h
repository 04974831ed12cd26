#pragma once

#include "composition/modulation/ModulationMatrix.h"
#include "ui/modulation/RoutePillCard.h"
#include "ui/modulation/SourceCardBase.h"
#include "ui/modulation/SourceCardContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kalvo
{

/** The side panel of the project's modulation: a card per source and a pill per
    route in one scrolled list, the "+ Add" menu of source kinds, the target menu
    of a card's "+ Route", a route filter and hover highlighting. It learns of
    changes made elsewhere through refresh(), and holds the matrix's sources
    (SourceHolder): when sources are replaced or removed it rebuilds before they
    are freed. Cards and pills are rebuilt wholesale after every structural change;
    the old ones are retired at once and deleted on a later turn of the message
    loop. Message thread only. */
class ModulationMatrixPanel : public juce::Component, private ModulationMatrix::SourceHolder
{
public:
    static constexpr int numSourceKinds = 11;

    explicit ModulationMatrixPanel (ModulationMatrix* matrix);
    ~ModulationMatrixPanel() override;

    /** True: an edit is finished (undo snapshot now); false: one is under way. */
    std::function<void (bool)> onModulationEdited;
    std::function<void (juce::PopupMenu&, juce::Component&)> onExtendAddMenu;
    /** The name the owner of a target id shows on its card (the text before the id's first
        ':' names the owner), or empty: the name the target was registered with. */
    std::function<juce::String (const juce::String& ownerId)> ownerName;
    SourceCardContext cardContext;

    void refresh();
    void rebuildContent();
    void reconnectMacroCCBindings();
    void showAddMenu();
    juce::PopupMenu buildAddMenu();
    void showTargetMenuForSource (const juce::Uuid& sourceId, juce::Component* anchor);
    /** The target menu's entries in menu order (item id = index + 1) and the menu itself. */
    juce::PopupMenu buildTargetMenu (juce::StringArray& targetIdsInMenuOrder) const;
    /** Owner and parameter of a target as menus and pills show them. */
    std::pair<juce::String, juce::String> describeTarget (const juce::String& targetId) const;
    /** The result of the target menu: a route of depth 1 to the chosen target. */
    void handleTargetMenuResult (const juce::Uuid& sourceId, const juce::StringArray& targetIds, int result);
    /** A route of depth 1 from the source to the target id, as one finished edit. */
    void addRouteTo (const juce::Uuid& sourceId, const juce::String& targetId);
    void addSourceOfType (int sourceTypeCode);

    static juce::String getMenuTextForKind (int code);

    const std::vector<std::unique_ptr<SourceCardBase>>& getCards() const noexcept { return cards; }
    const std::vector<std::unique_ptr<RoutePillCard>>& getPills() const noexcept { return pills; }
    juce::Component& getContent() noexcept { return *content; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getShowAllButton() noexcept { return showAllButton; }
    juce::Label& getSourcesLabel() noexcept { return sourcesLabel; }
    juce::Label& getRoutesLabel() noexcept { return routesLabel; }
    const juce::Uuid& getRouteFilterSourceId() const noexcept { return routeFilterSourceId; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    class ContentEditWatcher : public juce::MouseListener
    {
    public:
        explicit ContentEditWatcher (ModulationMatrixPanel& p) : panel (p) {}
        void mouseUp (const juce::MouseEvent&) override;

    private:
        ModulationMatrixPanel& panel;
    };

    void modulationSourcesReplaced() override { rebuildContent(); }
    void retireCards();
    void layoutContent();
    void updateHighlights();
    void reportEdit (bool finished);
    void removeSourceFromCard (const juce::Uuid& sourceId);

    ModulationMatrix* matrix = nullptr;
    juce::Label titleLabel;
    juce::TextButton addButton { "+ Add" };
    juce::Viewport viewport;
    std::unique_ptr<juce::Component> content;
    juce::Label sourcesLabel, routesLabel;
    juce::TextButton showAllButton { "Show all" };
    std::vector<std::unique_ptr<SourceCardBase>> cards;
    std::vector<std::unique_ptr<RoutePillCard>> pills;
    ContentEditWatcher editWatcher { *this };
    juce::Uuid hoveredSourceId = juce::Uuid::null(), hoveredRouteId = juce::Uuid::null(),
               routeFilterSourceId = juce::Uuid::null();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationMatrixPanel)
};

} // namespace kalvo
