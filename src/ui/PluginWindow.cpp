/*
 * Shows a plug-in's editor in a desktop window of its own, with a pin and a DPI button in the
 * title bar. create() builds the window, createContent() asks the plug-in for an editor, and
 * setContent() installs it and adopts its size rules. keepAlive, fixed in the constructor, splits
 * the behaviour: such a window is hidden on closing and keeps its editor, while another is deleted
 * and built afresh. The position is kept in the plug-in's windowState, which outlives the window.
 */
#include "ui/PluginWindow.h"

#include "base/Logger.h"
#include "ui/look/KalvoTheme.h"
#include "engine/Edit.h"
#include "engine/plugins/ExternalPlugin.h"
#include "ui/AudioProcessorEditorContentComp.h"
#include "ui/PluginDpiSettings.h"

namespace kalvo
{

namespace
{
// The top amount exceeds the largest allowed height of 4000, so no part of the window may go above
// the screen and the title bar stays reachable. At the other edges 50 or 30 pixels have to remain
// visible.
constexpr int offTop = 65536, offLeft = 50, offBottom = 30, offRight = 50;
constexpr int minWidth = 100, minHeight = 50, maxSide = 4000;

engine::ExternalPlugin* asExternal (engine::Plugin& p) { return kindCast<engine::ExternalPlugin> (&p); }

juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }

// An external plug-in "Reverb" of format "VST3" gives "Reverb  -  VST3"; an internal one, or one
// with no format name, shows its name alone.
juce::String titleFor (engine::Plugin& plugin)
{
    if (auto* external = asExternal (plugin))
        if (const auto format = external->getPluginDescription().pluginFormatName; format.isNotEmpty())
            return plugin.getName() + "  -  " + format;

    return plugin.getName();
}

/** Blocks input to the rest of the application while a window is being built. */
struct ScopedInputBlocker
{
    // Entered without taking keyboard focus. The destructor ends the modal state on every way out
    // of the scope, early returns and exceptions included.
    ScopedInputBlocker() { blocker.enterModalState (false); }
    ~ScopedInputBlocker() { blocker.exitModalState (0); }

    juce::Component blocker;
};
} // namespace

//==============================================================================
bool PluginWindow::shouldKeepEditorAlive (const juce::PluginDescription& d)
{
    if (d.manufacturerName.containsIgnoreCase ("u-he"))
        return true;

    if (const char* list = std::getenv ("KALVO_KEEPALIVE_PLUGINS"))
    {
        // "Foo, Bar" gives the pieces "Foo" and "Bar", each matched without regard to case
        // anywhere in the maker's or the plug-in's name. Blank pieces, as from a doubled comma,
        // are skipped.
        for (auto piece : juce::StringArray::fromTokens (juce::String::fromUTF8 (list), ",", ""))
        {
            piece = piece.trim();

            if (piece.isNotEmpty()
                && (d.manufacturerName.containsIgnoreCase (piece) || d.name.containsIgnoreCase (piece)))
                return true;
        }
    }

    return false;
}

// Returns null when an external plug-in has no running instance, when no editor could be made, or
// when construction throws; exceptions are logged and do not reach the caller.
std::unique_ptr<PluginWindow> PluginWindow::create (engine::Plugin& plugin)
{
    if (auto* external = asExternal (plugin); external != nullptr && external->getAudioPluginInstance() == nullptr)
        return {};

    ScopedInputBlocker blocker;

    try
    {
        // DPI awareness is a Windows matter; here the stored choice only labels the button.
        std::unique_ptr<PluginWindow> window (new PluginWindow (plugin));

        if (window->content == nullptr)
            return {};

        window->setVisible (true);
        window->toFront (false);
        window->setBoundsConstrained (window->getBounds());
        return window;
    }
    catch (const std::exception& e)
    {
        KALVO_LOG_ERROR ("Plugin window creation failed for %s: %s", quoted (plugin.getName()).toRawUTF8(), e.what());
    }
    catch (...)
    {
        KALVO_LOG_ERROR ("Plugin window creation failed for %s (unknown exception)",
                         quoted (plugin.getName()).toRawUTF8());
    }

    return {};
}

// Only the window state of a plug-in is handled; any other kind gets no window.
std::unique_ptr<juce::Component> PluginWindow::createForWindowState (engine::PluginWindowState& state)
{
    if (auto* ws = dynamic_cast<engine::Plugin::WindowState*> (&state))
        return create (ws->plugin);

    return {};
}

// Does nothing unless the plug-in has a window of this class at the moment.
void PluginWindow::recreateEditorOf (engine::Plugin& plugin)
{
    if (auto* window = dynamic_cast<PluginWindow*> (plugin.windowState.pluginWindow.get()))
        window->recreateEditorAsync();
}

//==============================================================================
PluginWindow::PluginWindow (engine::Plugin& p)
    : juce::DocumentWindow (titleFor (p), KalvoTheme::background(), juce::DocumentWindow::closeButton, true),
      plugin (p), windowState (p.windowState)
{
    setOpaque (true);

    windowConstrainer.setMinimumOnscreenAmounts (offTop, offLeft, offBottom, offRight);
    windowConstrainer.setSizeLimits (minWidth, minHeight, maxSide, maxSide);
    setConstrainer (&windowConstrainer);

    auto* external = asExternal (plugin);
    // Has to be settled before createContent runs, which reads it, as closeWindow and toggleDpi do
    // later.
    keepAlive = external != nullptr && shouldKeepEditorAlive (external->getPluginDescription());

    pinButton.setButtonText (pinSymbol);
    pinButton.setClickingTogglesState (true);
    pinButton.setToggleState (keepAlive, juce::dontSendNotification);
    pinButton.onClick = [this]
    {
        setAlwaysOnTop (pinButton.getToggleState());
        colourButtons();
    };

    dpiButton.setButtonText ("DPI");
    dpiButton.setTooltip ("Toggle DPI scaling for this plugin (restart window to apply)");
    dpiButton.setClickingTogglesState (true);
    // The button is the inverse of the stored flag: pressed means the plug-in is not DPI-aware.
    // Internal plug-ins have no such choice and start unpressed.
    dpiButton.setToggleState (external != nullptr && ! PluginDpiSettings::isDpiAware (external->getPluginDescription()),
                              juce::dontSendNotification);
    dpiButton.onClick = [this] { toggleDpi(); };

    // The qualified call goes past ResizableWindow's own version, which is there to catch children
    // added outside the content component. These buttons belong to the title bar.
    Component::addAndMakeVisible (pinButton);
    Component::addAndMakeVisible (dpiButton);
    colourButtons();
    createContent();

    // Comes after createContent, which has given the window its size. Of the remembered bounds
    // only the position is used.
    const auto position = windowState.lastWindowBounds ? windowState.lastWindowBounds->getPosition()
                                                       : windowState.getDefaultWindowPosition();
    setBoundsConstrained (getBounds().withPosition (position));
    // Set last, so that moves made during construction are not recorded by moved() as the user's.
    initialised = true;
}

PluginWindow::~PluginWindow()
{
    // The order matters: moved() is silenced first, the plug-in's state is flushed while the
    // editor still exists, and the window lets go of the content before it is deleted. The buttons
    // are members, so they are taken out of the window by hand.
    initialised = false;
    plugin.edit.flushPluginStateIfChanged (plugin);
    clearContentComponent();
    content.reset();
    Component::removeChildComponent (&pinButton);
    Component::removeChildComponent (&dpiButton);
}

// Reads the state from the buttons themselves, so it has to run after each toggle.
void PluginWindow::colourButtons()
{
    const auto transparent = juce::Colours::transparentBlack;
    const auto pinned = pinButton.getToggleState();
    pinButton.setColour (juce::TextButton::buttonColourId, pinned ? KalvoTheme::success() : transparent);
    pinButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::success());
    pinButton.setColour (juce::TextButton::textColourOffId, pinned ? KalvoTheme::text() : KalvoTheme::textDim());
    pinButton.setColour (juce::TextButton::textColourOnId, KalvoTheme::text());

    const auto unaware = dpiButton.getToggleState();
    dpiButton.setColour (juce::TextButton::buttonColourId, unaware ? KalvoTheme::caution() : transparent);
    dpiButton.setColour (juce::TextButton::buttonOnColourId, KalvoTheme::caution());
    dpiButton.setColour (juce::TextButton::textColourOffId, KalvoTheme::textDim());
    dpiButton.setColour (juce::TextButton::textColourOnId, KalvoTheme::text());
}

//==============================================================================
void PluginWindow::setContent (std::unique_ptr<juce::Component> newContent)
{
    // The constrainer in use may belong to the old editor, so the window returns to its own before
    // that editor is destroyed.
    setConstrainer (&windowConstrainer);
    // The window does not own its content; its pointer is cleared before the assignment below
    // deletes the old component.
    clearContentComponent();
    content = std::move (newContent);

    auto* editor = dynamic_cast<engine::Plugin::EditorComponent*> (content.get());

    if (content != nullptr)
        setContentNonOwned (content.get(), true);

    // An empty window can be resized; content that is not an EditorComponent, or one that
    // disallows resizing, fixes the size.
    const auto resizable = content == nullptr || (editor != nullptr && editor->allowWindowResizing());
    setResizable (resizable, false);

    // From here on the editor's own limits replace the size and on-screen limits set in the
    // constructor.
    if (editor != nullptr && editor->allowWindowResizing())
        if (auto* constrainer = editor->getBoundsConstrainer())
            setConstrainer (constrainer);
}

// A kept editor that already exists is left alone. If createEditor throws, an external plug-in
// gets the generic editor; an internal one stays without content, which makes create() return
// null.
void PluginWindow::createContent()
{
    if (keepAlive && content != nullptr)
    {
        KALVO_LOG_INFO ("Skipping editor recreation for shielded plugin %s", quoted (plugin.getName()).toRawUTF8());
        return;
    }

    // The old editor is gone before the new one is requested, so the two never exist together.
    setContent (nullptr);

    try
    {
        setContent (plugin.createEditor());
    }
    catch (const std::exception& e)
    {
        KALVO_LOG_ERROR ("Editor creation threw for %s: %s - showing the generic editor",
                         quoted (plugin.getName()).toRawUTF8(), e.what());

        if (auto* external = asExternal (plugin))
            setContent (std::make_unique<AudioProcessorEditorContentComp> (*external));
    }
    catch (...)
    {
        KALVO_LOG_ERROR ("Editor creation threw for %s - showing the generic editor",
                         quoted (plugin.getName()).toRawUTF8());

        if (auto* external = asExternal (plugin))
            setContent (std::make_unique<AudioProcessorEditorContentComp> (*external));
    }
}

// Removes the editor at once and builds the new one after a delay. The window may be closed in the
// meantime, which the safe pointer detects.
void PluginWindow::recreateEditorAsync()
{
    if (keepAlive && content != nullptr)
    {
        KALVO_LOG_INFO ("Skipping async editor recreation for shielded plugin %s",
                        quoted (plugin.getName()).toRawUTF8());
        return;
    }

    setContent (nullptr);
    juce::Timer::callAfterDelay (recreateDelayMs,
                                 [safe = juce::Component::SafePointer<PluginWindow> (this)]
                                 {
                                     if (safe != nullptr)
                                         safe->createContent();
                                 });
}

//==============================================================================
void PluginWindow::resized()
{
    juce::DocumentWindow::resized();

    const auto titleBar = getTitleBarArea();
    auto rightEnd = titleBar.getRight();

    // The close button limits the space only when it sits in the right half; with it on the left,
    // the buttons start from the title bar's right end.
    if (auto* close = getCloseButton(); close != nullptr && close->isVisible() && close->getX() > titleBar.getCentreX())
        rightEnd = close->getX();

    // With a title bar 26 high and a right end of 400, the side is 18, the pin button starts at
    // 400 - 18 - 2 = 380 and the DPI button at 380 - 18 - 4 = 358.
    const auto side = juce::jmax (8, titleBar.getHeight() - 8);
    const auto y = titleBar.getY() + (titleBar.getHeight() - side) / 2;
    pinButton.setBounds (rightEnd - side - 2, y, side, side);
    dpiButton.setBounds (pinButton.getX() - side - 4, y, side, side);
}

void PluginWindow::moved()
{
    if (! initialised)
        return;

    // Kept in windowState so the next window can open at the same place.
    windowState.lastWindowBounds = getBounds();
    plugin.changed();
}

void PluginWindow::userTriedToCloseWindow() { closeWindow(); }

void PluginWindow::closeButtonPressed() { closeWindow(); }

void PluginWindow::closeWindow()
{
    if (! keepAlive)
    {
        windowState.closeWindowExplicitly(); // deletes this window
        return;
    }

    // A kept window is only hidden, so its destructor does not run; the flush done there and the
    // mark for an explicit close are therefore made here.
    plugin.edit.flushPluginStateIfChanged (plugin);
    windowState.wasExplicitlyClosed = true;
    setVisible (false);
}

// The button has already flipped when this runs, and pressed means unaware, so the stored flag is
// the negated toggle state.
void PluginWindow::toggleDpi()
{
    auto* external = asExternal (plugin);

    if (external != nullptr)
        PluginDpiSettings::setDpiAware (external->getPluginDescription(), ! dpiButton.getToggleState());

    colourButtons();

    if (! keepAlive)
    {
        // This reference keeps the plug-in alive until the delayed call. The lambda captures it
        // instead of `this`, since the window is deleted on the next line and none of its members
        // may be used after that.
        engine::Plugin::Ptr keep (&plugin);
        windowState.closeWindowExplicitly(); // deletes this window

        juce::Timer::callAfterDelay (dpiReopenDelayMs, [keep] { keep->windowState.showWindowExplicitly(); });
        return;
    }

    // A kept editor is not rebuilt, so the choice is only stored and the tooltip says when it
    // takes effect.
    dpiButton.setTooltip ("DPI setting saved - it applies the next time this plugin's window is created (u-he editors "
                          "keep their live view)");
    KALVO_LOG_INFO ("DPI toggle stored for shielded plugin %s - applies on next window creation",
                    quoted (plugin.getName()).toRawUTF8());
}

} // namespace kalvo
