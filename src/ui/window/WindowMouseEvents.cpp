#include "ui/window/WindowMouseEvents.h"

#include <algorithm>

namespace kalvo
{

namespace
{
// A new window joins within a few frames; there is no need to look sixty times a second.
constexpr int joinHz = 20;
} // namespace

WindowMouseEvents::WindowMouseEvents (juce::MouseListener& l) : listener (l)
{
    JUCE_ASSERT_MESSAGE_THREAD
    joinWindows();
    UiFrameClock::Pump::instance().addListener (this, joinHz);
}

WindowMouseEvents::~WindowMouseEvents()
{
    UiFrameClock::Pump::instance().removeListener (this);

    for (auto& window : joined)
        if (window != nullptr)
            window->removeMouseListener (&listener);
}

void WindowMouseEvents::joinWindows()
{
    // One that left the desktop may become part of another window, which passes its events on already.
    joined.erase (std::remove_if (joined.begin(), joined.end(),
                                  [this] (juce::Component::SafePointer<juce::Component>& window)
                                  {
                                      if (window != nullptr && window->isOnDesktop())
                                          return false;

                                      if (window != nullptr)
                                          window->removeMouseListener (&listener);

                                      return true;
                                  }),
                  joined.end());

    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);

        if (window == nullptr
            || std::any_of (joined.begin(), joined.end(), [window] (const auto& w) { return w == window; }))
            continue;

        window->addMouseListener (&listener, true);
        joined.emplace_back (window);
    }
}

} // namespace kalvo
