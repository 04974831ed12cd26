/*
 * Shows the scene slots as a row of small buttons with a fade chooser, and keeps them in step with
 * the project's SceneManager. Listener callbacks lead to refreshSlots(), which copies the
 * manager's state into the buttons' flags, and painting reads only those copies. While a scene is
 * pending or crossfading, a timer repaints the pulsing button and the progress bar, and stops
 * itself once neither applies. Clicks and the menu's capture item pass through handleSlotClick()
 * together with the chosen fade.
 */
#include "ui/scenes/ScenePanel.h"

#include "core/project/KalvoProject.h"
#include "ui/dialogs/DialogStacking.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/look/PopupOptions.h"
#include "ui/scenes/SceneFadeChoices.h"
#include "ui/scenes/SceneSlotClick.h"

#include <cmath>

namespace kalvo
{

ScenePanel::SceneSlotButton::SceneSlotButton (ScenePanel& o, int s) : owner (o), slot (s)
{
    setTitle ("Scene " + juce::String (slot + 1));
}

// An unnamed slot shows its number counted from 1; a named one shows the first two characters, so
// "Verse" becomes "Ve".
juce::String ScenePanel::SceneSlotButton::getCaption() const
{
    return name.isEmpty() ? juce::String (slot + 1) : name.substring (0, 2);
}

// The first matching flag wins: active, pending, target, then stored. Pending pulses between alpha
// 0.2 and 0.5 about every 785 ms (2 pi / 0.008), target more slowly between 0.3 and 0.7 about
// every 1257 ms. The pulse moves only while timerCallback() keeps repainting the button.
juce::Colour ScenePanel::SceneSlotButton::fillColour (juce::uint32 nowMs) const
{
    const auto t = (double) nowMs;
    const auto accent = KalvoTheme::accent();

    if (active)
        return accent;
    if (pending)
        return accent.withAlpha ((float) (0.2 + 0.3 * (0.5 + 0.5 * std::sin (0.008 * t))));
    if (target)
        return accent.withAlpha ((float) (0.3 + 0.4 * (0.5 + 0.5 * std::sin (0.005 * t))));
    return stored ? KalvoTheme::surface().brighter (0.15f) : KalvoTheme::surface().darker (0.1f);
}

void ScenePanel::SceneSlotButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().reduced (1).toFloat();
    g.setColour (fillColour (juce::Time::getMillisecondCounter()));
    g.fillRoundedRectangle (bounds, 4.0f);

    if (active || pending || target)
        g.setColour (KalvoTheme::accent().withAlpha (pending ? 0.5f : 0.8f));
    else
        g.setColour (KalvoTheme::textTint12());
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

    g.setColour (active ? KalvoTheme::text() : stored ? KalvoTheme::text().withAlpha (0.8f) : KalvoTheme::textDim());
    g.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    g.drawText (getCaption(), getLocalBounds(), juce::Justification::centred, false);
}

void ScenePanel::SceneSlotButton::mouseDown (const juce::MouseEvent& e)
{
    // Tested first, so a press that opens the menu neither launches the slot nor leaves a touch
    // press waiting.
    if (e.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }

    if (e.source.isTouch() || e.source.isPen())
    {
        // Touch and pen act on release. The modifiers of the press are kept, so the release acts
        // on what was held when it began.
        touchPressPending = true;
        touchModifiers = e.mods;
        return;
    }

    owner.handleSlotClick (slot, e.mods);
}

void ScenePanel::SceneSlotButton::mouseUp (const juce::MouseEvent&)
{
    // A mouse press was already handled in mouseDown(), so its release must not count as a second
    // click.
    if (! touchPressPending)
        return;

    touchPressPending = false;
    owner.handleSlotClick (slot, touchModifiers);
}

void ScenePanel::SceneSlotButton::showContextMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Capture Here");
    // Only a stored scene has anything to rename or clear. The item ids are matched again in the
    // callback below.
    if (stored)
    {
        menu.addItem (2, "Rename...");
        menu.addSeparator();
        menu.addItem (3, "Clear");
    }

    // The menu returns at once and answers later, when the button may be gone; the deletion check
    // and the weak reference cover that.
    menu.showMenuAsync (popupOptionsFor (this).withDeletionCheck (*this),
                        [safe = juce::WeakReference<SceneSlotButton> (this)] (int result)
                        {
                            if (safe == nullptr)
                                return;

                            auto& panel = safe->owner;
                            // Takes the same route as a command-click, so the menu and the
                            // shortcut can't drift apart.
                            if (result == 1)
                                panel.handleSlotClick (safe->slot, juce::ModifierKeys::commandModifier);
                            else if (result == 2)
                                safe->showRenameDialog();
                            else if (result == 3 && panel.project != nullptr)
                                panel.project->getSceneManager().clearScene (safe->slot);
                        });
}

void ScenePanel::SceneSlotButton::showRenameDialog()
{
    auto* dialog = createAlertWindow ("Rename Scene", "Enter a new name:", nullptr);
    dialog->addTextEditor ("name", name);
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The final true of enterModalState() makes the dialog delete itself when dismissed, so the
    // callback holds it only through a pointer that becomes null.
    juce::Component::SafePointer<juce::AlertWindow> safeDialog (dialog);
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safe = juce::WeakReference<SceneSlotButton> (this), safeDialog] (int result)
                                 {
                                     // Only OK returns 1. The button and the dialog are both
                                     // checked, since either may have gone while the dialog was
                                     // open.
                                     if (result != 1 || safe == nullptr || safeDialog == nullptr)
                                         return;
                                     if (auto* p = safe->owner.project)
                                         p->getSceneManager().setSceneName (safe->slot,
                                                                            safeDialog->getTextEditorContents ("name"));
                                 }),
                             true);

    // Comes after enterModalState(), because a component can take the keyboard focus only once it
    // is showing.
    if (auto* editor = dialog->getTextEditor ("name"))
        editor->grabKeyboardFocus();
}

//==============================================================================
ScenePanel::ScenePanel()
{
    for (int i = 0; i < SceneManager::numSlots; ++i)
    {
        buttons[(size_t) i] = std::make_unique<SceneSlotButton> (*this, i);
        addAndMakeVisible (*buttons[(size_t) i]);
    }

    SceneFadeChoices::fill (fadeChooser);
    fadeChooser.setTitle ("Scene fade");
    addAndMakeVisible (fadeChooser);

    fadeLabel.setText ("Fade:", juce::dontSendNotification);
    fadeLabel.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    addAndMakeVisible (fadeLabel);

    applyThemeColours();
}

// Unregisters so that the manager keeps no pointer to a dead panel. This reaches into the project,
// so setProject (nullptr) must be called before a project is destroyed ahead of the panel.
ScenePanel::~ScenePanel()
{
    if (project != nullptr)
        project->getSceneManager().removeListener (this);
    stopTimer();
}

void ScenePanel::setProject (KalvoProject* p)
{
    // Leaves the old manager before the pointer changes; otherwise the panel would go on receiving
    // its callbacks.
    if (project != nullptr)
        project->getSceneManager().removeListener (this);

    project = p;

    if (project != nullptr)
    {
        project->getSceneManager().addListener (this);
        // Callbacks report only later changes, so the present state has to be fetched once.
        refreshSlots();
    }
}

// The id is not the beat count: "2 beats" has id 3 and gives 2.0.
double ScenePanel::getFadeBeats() const { return SceneFadeChoices::beatsForId (fadeChooser.getSelectedId()); }

void ScenePanel::refreshSlots()
{
    if (project == nullptr)
        return;

    const auto& scenes = project->getSceneManager();
    const auto activeIndex = scenes.getActiveSceneIndex();
    // The target counts only during a crossfade; -1 matches no button, so a leftover target slot
    // can't light up.
    const auto targetIndex = scenes.isCrossfading() ? scenes.getCrossfadeTargetSlot() : -1;
    const auto pendingIndex = scenes.getPendingSlot();

    for (int i = 0; i < SceneManager::numSlots; ++i)
    {
        auto& b = *buttons[(size_t) i];
        const auto& scene = scenes.getScene (i);
        b.stored = scene.stored;
        b.active = i == activeIndex;
        b.target = i == targetIndex;
        b.pending = i == pendingIndex;
        b.name = scene.name;
        b.repaint();
    }
}

void ScenePanel::handleSlotClick (int slot, juce::ModifierKeys modifiers)
{
    clickSceneSlot (project, slot, modifiers, getFadeBeats());
}

//==============================================================================
void ScenePanel::refreshSlotsLater()
{
    // Runs after the current callback has returned, so the buttons read the state the manager has
    // settled on. The weak reference covers a panel deleted in the meantime.
    juce::MessageManager::callAsync (
        [safe = juce::WeakReference<ScenePanel> (this)]
        {
            if (safe != nullptr)
                safe->refreshSlots();
        });
}

void ScenePanel::notifyApplied()
{
    if (onSceneApplied)
        onSceneApplied();

    // Reports a second time after appliedRepeatMs. The handler is tested again then, since it may
    // have been cleared in between.
    delayedCalls.callAfter (appliedRepeatMs,
                            [this]
                            {
                                if (onSceneApplied)
                                    onSceneApplied();
                            });
}

void ScenePanel::activeSceneChanged (int)
{
    // The buttons are updated before the handler runs, so it finds the panel already showing the
    // new scene.
    refreshSlots();
    notifyApplied();
}

void ScenePanel::crossfadeStarted (int)
{
    crossfading = true;
    startTimerHz (timerHz);
    refreshSlotsLater();
}

void ScenePanel::crossfadeCompleted (int)
{
    // Both values are reset before repaint(), so the next paint leaves out the progress bar.
    crossfading = false;
    crossfadeProgress = 0.0f;
    stopTimer();
    refreshSlots();
    repaint();
    notifyApplied();
}

// Only stores the value; the running timer does the repainting, at its own rate.
void ScenePanel::crossfadeProgressChanged (float progress) { crossfadeProgress = progress; }

void ScenePanel::sceneContentChanged (int) { refreshSlotsLater(); }

void ScenePanel::scenePending (int)
{
    // Needed for the pending button to pulse. The timer keeps running if the wait turns into a
    // crossfade.
    startTimerHz (timerHz);
    refreshSlotsLater();
}

void ScenePanel::sceneAppliedForChangedTopology (int slot)
{
    if (onTopologyRecall)
        onTopologyRecall (slot);
}

void ScenePanel::timerCallback()
{
    if (project == nullptr)
        return;

    const auto& scenes = project->getSceneManager();
    if (scenes.isCrossfading())
    {
        crossfadeProgress = scenes.getCrossfadeProgress();
        repaint();
        // The range check guards the array index, as the one for the pending slot does below.
        if (const auto target = scenes.getCrossfadeTargetSlot(); target >= 0 && target < SceneManager::numSlots)
            buttons[(size_t) target]->repaint();
    }

    const auto pendingIndex = scenes.getPendingSlot();
    if (pendingIndex < 0 || pendingIndex >= SceneManager::numSlots)
    {
        // Stops only when nothing is pending and no crossfade runs, so either one alone keeps the
        // animation going.
        if (! scenes.isCrossfading())
            stopTimer();
    }
    else
    {
        buttons[(size_t) pendingIndex]->repaint();
    }
}

//==============================================================================
void ScenePanel::resized()
{
    auto area = getLocalBounds();
    area.removeFromLeft (std::min (4, area.getWidth()));
    area.removeFromRight (std::min (4, area.getWidth()));
    area.removeFromTop (std::min (2, area.getHeight()));
    area.removeFromBottom (std::min (2, area.getHeight()));

    // Never takes more than is left, so a narrow panel shrinks the last items first: the chooser,
    // then the label, then the highest slots.
    auto take = [&area] (int width) { return area.removeFromLeft (std::min (width, area.getWidth())); };

    for (auto& b : buttons)
    {
        b->setBounds (take (slotWidth));
        take (slotGap);
    }

    take (chooserGap);
    fadeLabel.setBounds (take (labelWidth));
    take (labelGap);
    fadeChooser.setBounds (take (chooserWidth));
}

void ScenePanel::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::background());
    g.setColour (KalvoTheme::textTint12());
    g.fillRect (0, getHeight() - 1, getWidth(), 1);

    // Two pixels along the bottom edge, over the separator line: at a width of 400, a progress of
    // 0.25 fills 100.
    if (crossfading && crossfadeProgress > 0.0f)
    {
        g.setColour (KalvoTheme::accent().withAlpha (0.5f));
        g.fillRect (0.0f, (float) getHeight() - 2.0f, (float) getWidth() * crossfadeProgress, 2.0f);
    }
}

void ScenePanel::lookAndFeelChanged() { applyThemeColours(); }

// The child components store these colours, so they are set again after each look-and-feel change,
// whereas paint() asks KalvoTheme each time.
void ScenePanel::applyThemeColours()
{
    fadeLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    fadeChooser.setColour (juce::ComboBox::backgroundColourId, KalvoTheme::surface());
    fadeChooser.setColour (juce::ComboBox::textColourId, KalvoTheme::text());
}

} // namespace kalvo
