/*
 * Launches dialogs at the UI scale of the component they are shown around. launchDialog first
 * wraps the content if a scale applies, then creates the window, ties it to its owner window,
 * shows it modally and hands it to the nearest DialogOwner. The order matters, since the content
 * must be wrapped before create() uses it.
 */
#include "ui/dialogs/DialogScale.h"

#include "ui/dialogs/DialogOwner.h"
#include "ui/dialogs/DialogStacking.h"
#include "ui/dialogs/ScaledDialogContent.h"

namespace kalvo
{

std::atomic<float> currentUiScale { 1.0f };

const juce::Identifier& uiScaleProperty()
{
    static const juce::Identifier id ("kalvoUIScale");
    return id;
}

float findUiScaleFor (const juce::Component* anchor)
{
    for (auto* c = anchor; c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains (uiScaleProperty()))
            return (float) (double) c->getProperties()[uiScaleProperty()];

    return currentUiScale.load();
}

void applyUiScaleToDialog (juce::DialogWindow::LaunchOptions& options)
{
    const auto scale = findUiScaleFor (options.componentToCentreAround);

    // Only content the options own can be handed to the wrapper.
    if (std::abs (scale - 1.0f) <= 0.01f || options.content == nullptr || ! options.content.willDeleteObject())
        return;

    std::unique_ptr<juce::Component> content (options.content.release());
    auto* raw = content.get();
    raw->setTransform (juce::AffineTransform::scale (scale));
    auto wrapper = std::make_unique<ScaledDialogContent> (std::move (content));
    // The transform leaves the content's own size unscaled, so the wrapper takes the scaled one,
    // rounded down: 560 x 470 at 1.25 gives 700 x 587.
    wrapper->setSize ((int) ((float) raw->getWidth() * scale), (int) ((float) raw->getHeight() * scale));
    options.content.setOwned (wrapper.release());
}

juce::DialogWindow* launchDialog (juce::DialogWindow::LaunchOptions& options, bool applyUiScale)
{
    if (applyUiScale)
        applyUiScaleToDialog (options);

    auto* anchor = options.componentToCentreAround;
    // As launchAsync, with the owner set before the window shows.
    auto* window = options.create();
    keepInFrontOfOwner (*window, anchor);
    // The last argument has the window deleted when it is dismissed, so the owner holds it weakly.
    window->enterModalState (true, nullptr, true);

    if (auto* owner = DialogOwner::findOwnerFor (anchor))
        owner->adoptDialog (window);

    return window;
}

} // namespace kalvo
