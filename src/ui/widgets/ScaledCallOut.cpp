/*
 * Sizes and wraps the content for the anchor's UI scale, launches the box, then moves it above the
 * target if it fits there. Near scale 1 the content goes in unwrapped.
 */
#include "ui/widgets/ScaledCallOut.h"

#include "ui/dialogs/DialogScale.h"
#include "ui/dialogs/ScaledDialogContent.h"

namespace kalvo
{

namespace
{
constexpr float unscaledTolerance = 0.01f;

bool isScaled (float scale) noexcept { return std::abs (scale - 1.0f) > unscaledTolerance; }
}

juce::Rectangle<int> scaledCallOutSize (juce::Rectangle<int> contentSize, float scale)
{
    if (! isScaled (scale))
        return contentSize.withZeroOrigin();

    return { juce::roundToInt ((float) contentSize.getWidth() * scale),
             juce::roundToInt ((float) contentSize.getHeight() * scale) };
}

juce::CallOutBox& launchScaledCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea,
                                       juce::Component* anchor)
{
    const auto scale = findUiScaleFor (anchor);

    if (isScaled (scale))
    {
        // The size must be read before the content moves into the wrapper. Content of 200 x 100 at
        // scale 1.5 gets a 300 x 150 wrapper.
        const auto size = scaledCallOutSize (content->getLocalBounds(), scale);
        content->setTransform (juce::AffineTransform::scale (scale));
        auto wrapper = std::make_unique<ScaledDialogContent> (std::move (content));
        wrapper->setSize (size.getWidth(), size.getHeight());
        content = std::move (wrapper);
    }

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), screenArea, nullptr);

    // Above the target when the display leaves room for the whole box there.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenArea))
    {
        const auto displayArea = display->userArea;
        // The strip between the display's top and the target: with the top at 0 and the target at
        // y 400 it is 400 high, so a box of 300 fits. A target above the user area gives height 0,
        // and the box stays where the launch put it.
        const auto top = std::min (screenArea.getY(), displayArea.getY());
        const auto above = juce::Rectangle<int> (displayArea.getX(), top, displayArea.getWidth(),
                                                 std::max (0, screenArea.getY() - displayArea.getY()));

        if (above.getHeight() >= box.getHeight())
            box.updatePosition (screenArea, above);
    }

    return box;
}

} // namespace kalvo
