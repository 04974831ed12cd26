/*
 * Edits the extra folders in which each plugin format is searched, with one section per format
 * that has default folders. The stored search path is split on loading: defaults appear as plain
 * text, and the rest go into an editable list. Adding or removing a folder changes the section's
 * list, refreshes the list box, saves all sections and lays them out again, because a list's
 * height depends on its number of folders. List models and button callbacks refer to their section
 * directly, so a section must keep its address for as long as they exist.
 */
#include "ui/settings/PluginSettingsPanel.h"

#include "ui/dialogs/DialogWindowLaunch.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/settings/SettingsPanelLayout.h"

namespace kalvo
{

namespace
{
constexpr int sectionGap = 20, lineHeight = 16;

// Refers to the section's folder array instead of copying it, so it sees each change at once. The
// list box still has to be told through updateContent(), and the array has to outlive the model.
class CustomPathListModel : public juce::ListBoxModel
{
public:
    explicit CustomPathListModel (const juce::StringArray& f) : folders (f) {}

    int getNumRows() override { return folders.size(); }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override
    {
        if (! juce::isPositiveAndBelow (row, folders.size()))
            return;

        if (selected)
            g.fillAll (KalvoTheme::accent().withAlpha (0.25f));

        g.setColour (KalvoTheme::text());
        g.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
        g.drawText (folders[row], 8, 0, width - 16, height, juce::Justification::centredLeft, true);
    }

private:
    const juce::StringArray& folders;
};

// Sections keep a format's name rather than a pointer to it, so the format is looked up again at
// each save. The match is exact, and null means that no such format is registered now.
juce::AudioPluginFormat* findFormat (juce::AudioPluginFormatManager& formats, const juce::String& name)
{
    for (auto* format : formats.getFormats())
        if (format->getName() == name)
            return format;

    return nullptr;
}
} // namespace

PluginSettingsPanel::PluginSettingsPanel (juce::AudioPluginFormatManager& f, juce::PropertiesFile& p)
    : formats (f), properties (p)
{
    // The false keeps the viewport from deleting the content, which is a member of the panel.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    // The sections must exist before they can be coloured, and before setSize() triggers the
    // layout that places them.
    populateSections();
    applyColours();
    setSize (panelWidth, panelHeight);
}

// Detaches the content first, so the viewport holds no pointer to it while the members are
// destroyed.
PluginSettingsPanel::~PluginSettingsPanel() { viewport.setViewedComponent (nullptr, false); }

PluginSettingsPanel::Section* PluginSettingsPanel::findSection (const juce::String& formatName) const
{
    for (const auto& s : sections)
        if (s->name == formatName)
            return s.get();

    return nullptr;
}

void PluginSettingsPanel::populateSections()
{
    for (auto* format : formats.getFormats())
    {
        const auto defaults = format->getDefaultLocationsToSearch();

        // A format without default folders gets no section, and so savePaths() never writes a path
        // for it either.
        if (defaults.getNumPaths() == 0)
            continue;

        auto section = std::make_unique<Section>();
        auto& s = *section;
        s.name = format->getName();

        for (int i = 0; i < defaults.getNumPaths(); ++i)
            s.defaultFolders.add (defaults[i].getFullPathName());

        // JUCE returns the format's default locations when nothing has been stored yet, so the
        // custom list then starts empty.
        const auto stored = juce::PluginListComponent::getLastSearchPath (properties, *format);

        for (int i = 0; i < stored.getNumPaths(); ++i)
        {
            const auto folder = stored[i].getFullPathName();

            // The stored path contains the defaults as well, because savePaths() writes both. With
            // defaults A and B and a stored path of A, B and C, only C becomes a custom folder.
            if (! s.defaultFolders.contains (folder))
                s.customFolders.add (folder);
        }

        s.titleLabel.setText (s.name, juce::dontSendNotification);
        s.titleLabel.setFont (KalvoLookAndFeel::getUiFont (12.0f, 3));
        s.titleLabel.setBorderSize ({});
        s.titleLabel.setJustificationType (juce::Justification::centredLeft);

        juce::String defaultsText ("Default paths:");
        for (const auto& folder : s.defaultFolders)
            defaultsText << "\n  " << folder;

        s.defaultsLabel.setText (defaultsText, juce::dontSendNotification);
        s.defaultsLabel.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
        s.defaultsLabel.setJustificationType (juce::Justification::topLeft);
        s.defaultsLabel.setBorderSize ({});
        s.customLabel.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
        s.customLabel.setBorderSize ({});

        s.model = std::make_unique<CustomPathListModel> (s.customFolders);
        s.list.setModel (s.model.get());
        s.list.setRowHeight (rowHeightPx);
        s.list.setOutlineThickness (0);
        s.list.setTitle (s.name + " custom paths");

        s.addButton.setTooltip ("Add a folder to scan for " + s.name + " plugins");
        s.removeButton.setTooltip ("Remove the selected custom folder");
        // The reference stays valid after the move into sections below: moving the unique_ptr
        // leaves the section itself where it is.
        s.addButton.onClick = [this, &s] { addPathForSection (s); };
        s.removeButton.onClick = [this, &s] { removeSelectedFolder (s); };

        for (auto* c : std::initializer_list<juce::Component*> { &s.titleLabel, &s.defaultsLabel, &s.customLabel,
                                                                 &s.list, &s.addButton, &s.removeButton })
            content.addAndMakeVisible (c);

        sections.push_back (std::move (section));
    }
}

void PluginSettingsPanel::addPathForSection (Section& section)
{
    // The answer may arrive long after the click, so the callback keeps a checked pointer to the
    // panel and the section's name, and looks both up again. An empty File means that the user
    // cancelled.
    auto chosen = [safe = juce::Component::SafePointer<PluginSettingsPanel> (this),
                   name = section.name] (const juce::File& folder)
    {
        if (safe == nullptr || folder == juce::File())
            return;

        if (auto* s = safe->findSection (name))
            safe->addFolder (*s, folder);
    };
    const auto title = "Choose a " + section.name + " plugin folder...";

    // When this function is set, it takes the place of the file dialog and reports through the
    // same callback.
    if (chooseFolder)
    {
        chooseFolder (title, chosen);
        return;
    }

    folderChooser = std::make_shared<juce::FileChooser> (title);
    // The callback holds its own share of the chooser, which keeps it alive until it has answered,
    // even if the panel closes or another chooser replaces this one in the member.
    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [chooser = folderChooser, chosen] (const juce::FileChooser& fc)
                                { chosen (fc.getResult()); });
}

void PluginSettingsPanel::addFolder (Section& section, const juce::File& folder)
{
    // Exact comparison: a folder that differs only in letter case is another folder.
    const auto path = folder.getFullPathName();

    // Default folders are turned away as well as duplicates, since savePaths() adds the defaults
    // by itself.
    if (path.isEmpty() || section.customFolders.contains (path) || section.defaultFolders.contains (path))
        return;

    section.customFolders.add (path);
    section.list.updateContent();
    savePaths();
    layoutSections();
}

void PluginSettingsPanel::removeSelectedFolder (Section& section)
{
    const auto row = section.list.getSelectedRow();

    // Also covers a click with nothing selected, when the row is -1.
    if (! juce::isPositiveAndBelow (row, section.customFolders.size()))
        return;

    section.customFolders.remove (row);
    // The next folder moves up into the removed row's index. Without this it could be left
    // selected, and a second click on the button would remove it too.
    section.list.deselectAllRows();
    section.list.updateContent();
    savePaths();
    layoutSections();
}

// Writes every section, not just the edited one. The defaults are asked of the format again and
// put before the custom folders, so the stored path is complete on its own.
void PluginSettingsPanel::savePaths()
{
    for (const auto& s : sections)
    {
        auto* format = findFormat (formats, s->name);

        // A format that has gone since the panel was built is not written back.
        if (format == nullptr)
            continue;

        auto path = format->getDefaultLocationsToSearch();

        for (const auto& folder : s->customFolders)
            path.add (juce::File (folder));

        juce::PluginListComponent::setLastSearchPath (properties, *format, path);
    }

    // Called once after the loop, so the file is written at most once per change, not once per
    // format.
    properties.saveIfNeeded();
}

void PluginSettingsPanel::layoutSections()
{
    rules.clear();
    // Room for the scroll bar is set aside whether or not it shows, so the width does not depend
    // on the content's height. The lower limit covers a viewport that has no size yet.
    const auto width = juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness());
    auto y = 0;

    for (size_t i = 0; i < sections.size(); ++i)
    {
        auto& s = *sections[i];

        if (i > 0)
            y += sectionGap;

        const auto titleRow = juce::Rectangle<int> (0, y, width, settingsLayout::headingHeight);
        s.titleLabel.setBounds (titleRow);
        settingsLayout::addHeadingRule (s.titleLabel, titleRow, rules);

        // One line more than there are folders, for the "Default paths:" heading: two defaults
        // need 3 x 16 = 48 pixels. For a section at y = 0 the label then runs from 22 to 70, the
        // custom label from 76 to 92, and the list frame starts at 96.
        const auto defaultsHeight = lineHeight * (s.defaultFolders.size() + 1);
        s.defaultsLabel.setBounds (0, y + 22, width, defaultsHeight);
        s.customLabel.setBounds (0, s.defaultsLabel.getBottom() + 6, width, lineHeight);

        // Asks for one row more than there are folders, so three folders ask for four rows, and
        // keeps the result within the two limits. Past the upper limit the list scrolls by itself.
        const auto frameHeight =
            juce::jlimit (minListFrameHeight, maxListFrameHeight, rowHeightPx * (s.customFolders.size() + 1));
        const auto frame = juce::Rectangle<int> (0, s.customLabel.getBottom() + 4, width, frameHeight);
        s.list.setBounds (frame.reduced (1));

        const auto buttons = juce::Rectangle<int> (0, frame.getBottom() + 8, width, settingsLayout::buttonRowHeight);
        s.addButton.setBounds (buttons.withLeft (buttons.getRight() - settingsLayout::buttonWidth));
        s.removeButton.setBounds (s.addButton.getBounds().translated (-(settingsLayout::buttonWidth + 8), 0));
        y = buttons.getBottom();
    }

    // The content ends at the last section's buttons, or has no height without sections; the
    // viewport scrolls whatever does not fit.
    content.setSize (width, y);
    // Rules and frames may have moved although the size stayed the same, and a size that does not
    // change causes no repaint.
    content.repaint();
}

void PluginSettingsPanel::applyColours()
{
    for (const auto& s : sections)
    {
        settingsLayout::applyDimText ({ &s->titleLabel, &s->defaultsLabel, &s->customLabel });
        s->list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        s->removeButton.setColour (juce::TextButton::textColourOffId, KalvoTheme::error().withAlpha (0.9f));
    }

    repaint();
}

void PluginSettingsPanel::lookAndFeelChanged() { applyColours(); }

void PluginSettingsPanel::paint (juce::Graphics& g) { g.fillAll (KalvoTheme::background()); }

void PluginSettingsPanel::resized()
{
    // The viewport is sized first because layoutSections() takes its width from it.
    viewport.setBounds (getLocalBounds().reduced (settingsLayout::inset));
    layoutSections();
}

// Rules and list frames are in the content's coordinates, so they are drawn here and scroll along
// with the sections, while the panel paints only the background.
void PluginSettingsPanel::ContentComponent::paint (juce::Graphics& g)
{
    settingsLayout::paintRules (g, panel.rules);

    for (const auto& s : panel.sections)
        settingsLayout::paintListFrame (g, s->list.getBounds());
}

void showPluginSettingsDialog (juce::AudioPluginFormatManager& formats, juce::PropertiesFile& properties,
                               juce::Component* caller)
{
    openDialogWindow (caller, std::make_unique<PluginSettingsPanel> (formats, properties), "Plugin Settings",
                      KalvoTheme::surface());
}

} // namespace kalvo
