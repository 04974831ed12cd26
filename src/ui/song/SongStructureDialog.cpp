/*
 * Collects the options for a generated song arrangement, previews the chosen template and runs the
 * generator on the project. The template box sets selectedTemplate, which both the preview and
 * generate use. Generating takes two steps: the generator fills the arrangement, then the song
 * controller converts it. A refusal or a conversion problem is shown in the result box and the
 * dialog stays open; only when both steps succeed does it call onComplete and close with 1.
 */
#include "ui/song/SongStructureDialog.h"

#include "composition/theory/MusicTheory.h"
#include "core/project/KalvoProject.h"
#include "core/song/SongController.h"
#include "core/song/structure/SongStructureGenerator.h"
#include "ui/dialogs/DialogWindowLaunch.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"

#include <limits>

namespace kalvo
{

namespace
{
constexpr int margin = 12, gap = 8, rowHeight = 24;
const char* const dialogTitle = "Generate Song Arrangement";
// The position is the root note's number, 0 for C to 11 for B; the root box's ids are that number
// plus 2.
const char* const rootNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

void setUpSlider (juce::Slider& slider, double low, double high, double step, double initial)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // The range comes before the value, because a slider fits each value it is given to its
    // current range.
    slider.setRange (low, high, step);
    slider.setValue (initial, juce::dontSendNotification);
    slider.setDoubleClickReturnValue (true, initial);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 20);
    slider.setColour (juce::Slider::textBoxTextColourId, KalvoTheme::text());
    slider.setColour (juce::Slider::textBoxBackgroundColourId, KalvoTheme::inputBackground());
}
} // namespace

//==============================================================================
int SongStructureDialog::TemplatePreview::colourIndexOfRole (int role)
{
    namespace S = SectionRole;
    // Roles grouped under one return share a colour, as verse and a do. The result is an index for
    // KalvoTheme::cycleColour, or -1 for a role without one, which paint draws in the dim text
    // colour.
    switch (role)
    {
        case S::verse:
        case S::a: return 0;
        case S::preChorus:
        case S::buildup:
        case S::b: return 1;
        case S::e:
        case S::variation: return 2;
        case S::bridge: return 3;
        case S::breakdown:
        case S::breakRole: return 4;
        case S::d: return 6;
        case S::loop: return 8;
        case S::chorus:
        case S::drop:
        case S::c: return 10;
        case S::intro:
        case S::outro: return 11;
        default: return -1;
    }
}

void SongStructureDialog::TemplatePreview::setTemplate (const SongStructureTemplate* newTemplate)
{
    // Only the pointer is kept, so the template has to stay where it is while it is shown. Null
    // leaves just the background.
    shown = newTemplate;
    repaint();
}

void SongStructureDialog::TemplatePreview::paint (juce::Graphics& g)
{
    g.fillAll (KalvoTheme::inputBackground());
    if (shown == nullptr || shown->sections.empty())
        return;

    int totalBars = 0;
    for (const auto& s : shown->sections)
        totalBars += s.bars;
    // barWidth is divided by this sum, so there is nothing to draw without a positive number of
    // bars.
    if (totalBars <= 0)
        return;

    const auto area = getLocalBounds().toFloat();
    // The blocks keep 2 px clear on every side, and an area under 5 px counts as empty. At 324 by
    // 60 with 64 bars, e is 56 and a bar is 5 px wide, so an 8-bar section takes 40 px.
    const auto e = area.getHeight() < 5.0f ? 0.0f : area.getHeight() - 4.0f;
    const auto top = area.getY() + 2.0f;
    const auto barWidth = area.getWidth() < 5.0f ? 0.0f : (area.getWidth() - 4.0f) / (float) totalBars;
    auto left = area.getX() + 2.0f;

    for (const auto& s : shown->sections)
    {
        const auto width = barWidth * (float) s.bars;
        const auto index = colourIndexOfRole (s.role);
        const auto colour = index >= 0 ? KalvoTheme::cycleColour (index) : KalvoTheme::textDim();
        // Drawn 1 px narrower than its share, which leaves a gap before the next block; left still
        // moves on by the full width, so the gaps don't add up.
        const juce::Rectangle<float> block (left, top, width - 1.0f, e);

        g.setColour (colour.withAlpha (0.5f));
        g.fillRoundedRectangle (block, 2.0f);
        g.setColour (colour);
        g.drawRoundedRectangle (block, 2.0f, 1.0f);

        // A strip along the block's bottom shows the energy, up to 30% of the height at energy 1.
        // With e at 56 and energy 0.5 it is 8.4 px high.
        const auto t = e * s.energy * 0.3f;
        g.setColour (colour.withAlpha (0.3f));
        g.fillRect (juce::Rectangle<float> (left + 1.0f, top + e - t, width - 3.0f, t));

        g.setColour (KalvoTheme::text());
        g.setFont (KalvoLookAndFeel::getUiFont (11.0f, 1));
        // The name is centred at 30% of the block's height and the bar count below at 70%, so the
        // two lines stay apart although their boxes overlap a little.
        g.drawFittedText (sectionRoleName (s.role),
                          juce::Rectangle<float> (left + 2.0f, top, width - 4.0f, e * 0.6f).toNearestInt(),
                          juce::Justification::centred, 1);
        g.setColour (KalvoTheme::text().withAlpha (0.6f));
        g.setFont (KalvoLookAndFeel::getUiFont (9.0f, 1));
        g.drawFittedText (juce::String (s.bars) + "b",
                          juce::Rectangle<float> (left + 2.0f, top + e * 0.5f, width - 4.0f, e * 0.4f).toNearestInt(),
                          juce::Justification::centred, 1);
        left += width;
    }
}

//==============================================================================
SongStructureDialog::SongStructureDialog (KalvoProject* p, std::function<void()> complete)
    : project (p), onComplete (std::move (complete)), templates (getStructureTemplates())
{
    title.setText (dialogTitle, juce::dontSendNotification);
    title.setJustificationType (juce::Justification::centred);
    title.setFont (KalvoLookAndFeel::getUiFont (18.0f, 4));

    // Ids are the index plus 1, because a ComboBox uses 0 for no selection; templateChanged
    // subtracts the 1 again.
    for (size_t i = 0; i < templates.size(); ++i)
        templateBox.addItem (templates[i].name, (int) i + 1);
    templateBox.setSelectedId (1, juce::dontSendNotification);
    templateBox.onChange = [this] { templateChanged(); };
    templateLabel.setText ("Template:", juce::dontSendNotification);

    setUpSlider (variationSlider, 0.0, 2.0, 0.1, 1.0);
    variationLabel.setText ("Variation Intensity:", juce::dontSendNotification);
    setUpSlider (durationSlider, 2.0, 8.0, 0.5, 5.0);
    durationLabel.setText ("Target Duration (min):", juce::dontSendNotification);

    seedEditor.setText ("0", juce::dontSendNotification);
    // Twenty digits are enough to type the largest 64-bit seed; greater numbers of that length are
    // capped by parseSeed.
    seedEditor.setInputRestrictions (20, "0123456789");
    seedLabel.setText ("Seed:", juce::dontSendNotification);
    randomButton.onClick = [this]
    {
        // The cast keeps a minus sign out of the text: -1 becomes 4294967295.
        seedEditor.setText (juce::String ((juce::uint32) juce::Random::getSystemRandom().nextInt()),
                            juce::dontSendNotification);
    };

    // Id 1 means automatic here and in the root box. The scale ids run on from 2 across all
    // categories, and readOptions takes the scale by its text, not its id.
    scaleBox.addItem ("Auto-detect", 1);
    int id = 2;
    for (const auto& category : MusicTheory::getScaleCategories())
        for (const auto& name : category.names)
            scaleBox.addItem (name, id++);
    scaleBox.setSelectedId (1, juce::dontSendNotification);
    scaleLabel.setText ("Scale:", juce::dontSendNotification);

    rootBox.addItem ("Auto-detect", 1);
    for (int i = 0; i < 12; ++i)
        rootBox.addItem (rootNames[i], i + 2);
    rootBox.setSelectedId (1, juce::dontSendNotification);
    rootLabel.setText ("Root:", juce::dontSendNotification);

    autoCreateToggle.setToggleState (true, juce::dontSendNotification);
    generateButton.onClick = [this] { generate(); };
    cancelButton.onClick = [this] { closeWith (0); };

    resultBox.setMultiLine (true, true);
    resultBox.setReadOnly (true);
    resultBox.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));

    // The initial selection was made without a notification, so the preview is set by hand. This
    // needs at least one template.
    preview.setTemplate (&templates[0]);

    for (auto* label : { &title, &templateLabel, &variationLabel, &durationLabel, &seedLabel, &scaleLabel, &rootLabel })
        label->setColour (juce::Label::textColourId, KalvoTheme::text());
    autoCreateToggle.setColour (juce::ToggleButton::textColourId, KalvoTheme::text());

    for (auto* c : std::initializer_list<juce::Component*> {
             &title, &templateBox, &templateLabel, &variationSlider, &variationLabel, &durationSlider, &durationLabel,
             &seedEditor, &seedLabel, &randomButton, &scaleBox, &scaleLabel, &rootBox, &rootLabel, &autoCreateToggle,
             &generateButton, &cancelButton, &resultBox, &preview })
        addAndMakeVisible (c);
}

SongStructureDialog* SongStructureDialog::show (KalvoProject* project, juce::Component* caller,
                                                std::function<void()> onComplete, std::function<void()> onGenerated)
{
    auto dialog = std::make_unique<SongStructureDialog> (project, std::move (onComplete));
    dialog->onGenerated = std::move (onGenerated);
    dialog->setSize (defaultWidth, defaultHeight);
    // Read before the move, which empties the unique_ptr. The caller gets a plain pointer and
    // doesn't own the dialog.
    auto* shown = dialog.get();
    openDialogWindow (caller, std::move (dialog), dialogTitle, KalvoTheme::background());
    return shown;
}

std::uint64_t SongStructureDialog::parseSeed (const juce::String& digits)
{
    // Characters other than digits are skipped and an empty text gives 0. A number too large for
    // 64 bits gives the largest value instead of wrapping round.
    constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const auto c : digits)
    {
        if (c < '0' || c > '9')
            continue;
        const auto digit = (std::uint64_t) (c - '0');
        // Checked before multiplying, since the product could already wrap. After
        // 1844674407370955161 a 5 still fits and gives exactly the largest value, while a 6
        // returns early with that same value.
        if (value > (largest - digit) / 10)
            return largest;
        value = value * 10 + digit;
    }
    return value;
}

StructureOptions SongStructureDialog::readOptions() const
{
    StructureOptions options;
    options.templateIndex = selectedTemplate;
    options.variationIntensity = (float) variationSlider.getValue();
    options.targetMinutes = (float) durationSlider.getValue();
    options.seed = parseSeed (seedEditor.getText());
    options.autoCreateMissing = autoCreateToggle.getToggleState();
    // Automatic is passed on as an empty scale name and a root of -1. Otherwise the id less 2 is
    // the note: D# has id 5 and gives 3.
    options.scaleName = scaleBox.getSelectedId() > 1 ? scaleBox.getText() : juce::String();
    options.rootNote = rootBox.getSelectedId() > 1 ? rootBox.getSelectedId() - 2 : -1;
    return options;
}

void SongStructureDialog::generate()
{
    // With nothing selected in the box selectedTemplate is -1, which ends here with a message.
    if (project == nullptr || selectedTemplate < 0 || selectedTemplate >= (int) templates.size())
    {
        resultBox.setText ("No valid template selected.", juce::dontSendNotification);
        return;
    }

    auto& p = *project;
    const auto outcome = generateSongStructure ({ p, p, p, p, p.getSceneManager(), p.getArrangement() }, readOptions());

    // A refused generation changed nothing: the song stays as it was.
    if (! outcome.generated)
    {
        resultBox.setText (outcome.text, juce::dontSendNotification);
        return;
    }

    auto* controller = project->getSongController();
    // An empty text means the conversion worked; a project without a song controller counts as a
    // problem too.
    const auto problem = controller != nullptr ? controller->convertArrangement (false) : "The song is not available.";
    // Called even when the conversion failed, because the generator has changed the project by
    // then.
    if (onGenerated != nullptr)
        onGenerated();

    if (problem.isNotEmpty())
    {
        resultBox.setText (outcome.text + "\n" + problem, juce::dontSendNotification);
        return;
    }

    // Called while the dialog is still open; closing is the last step.
    if (onComplete != nullptr)
        onComplete();
    closeWith (1);
}

void SongStructureDialog::templateChanged()
{
    selectedTemplate = templateBox.getSelectedId() - 1;
    // An index outside the list clears the preview instead of reaching past the templates.
    preview.setTemplate (selectedTemplate >= 0 && selectedTemplate < (int) templates.size()
                             ? &templates[(size_t) selectedTemplate]
                             : nullptr);
}

void SongStructureDialog::closeWith (int result)
{
    // Outside a DialogWindow this does nothing. Cancel passes 0, a finished generation 1.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

void SongStructureDialog::paint (juce::Graphics& g) { g.fillAll (KalvoTheme::background()); }

void SongStructureDialog::resized()
{
    auto area = getLocalBounds().reduced (margin);
    // Each call takes the next strip from the top and the gap below it, so the order of the calls
    // is the order on screen.
    const auto row = [&area] (int height, int after = gap)
    {
        auto r = area.removeFromTop (height);
        area.removeFromTop (after);
        return r;
    };

    title.setBounds (row (30));
    auto templateRow = row (rowHeight);
    templateLabel.setBounds (templateRow.removeFromLeft (80));
    templateBox.setBounds (templateRow);
    preview.setBounds (row (60));
    auto variationRow = row (rowHeight);
    variationLabel.setBounds (variationRow.removeFromLeft (130));
    variationSlider.setBounds (variationRow);
    auto durationRow = row (rowHeight);
    durationLabel.setBounds (durationRow.removeFromLeft (150));
    durationSlider.setBounds (durationRow);
    auto keyRow = row (rowHeight);
    scaleLabel.setBounds (keyRow.removeFromLeft (40));
    scaleBox.setBounds (keyRow.removeFromLeft (160));
    keyRow.removeFromLeft (12);
    rootLabel.setBounds (keyRow.removeFromLeft (36));
    rootBox.setBounds (keyRow);
    auto seedRow = row (rowHeight);
    seedLabel.setBounds (seedRow.removeFromLeft (40));
    seedEditor.setBounds (seedRow.removeFromLeft (120));
    seedRow.removeFromLeft (4);
    randomButton.setBounds (seedRow.removeFromLeft (70));
    autoCreateToggle.setBounds (row (rowHeight, 12));

    auto buttons = area.removeFromBottom (30);
    area.removeFromBottom (gap);
    cancelButton.setBounds (buttons.removeFromRight (80));
    buttons.removeFromRight (gap);
    generateButton.setBounds (buttons.removeFromRight (100));
    // The result box takes what is left between the rows and the buttons. The margins, rows and
    // buttons use 364 px, so a dialog 500 px high leaves it 136.
    resultBox.setBounds (area);
}

} // namespace kalvo
