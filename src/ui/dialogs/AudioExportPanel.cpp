/*
 * Turns the format, rate and length controls into an export job and renders it in slices from a
 * timer. Once a file is chosen, startExport either parks it in waitingTarget while the song is
 * being prepared or creates the job, and timerCallback drives both phases until finishExport or
 * cancelExport ends them. Either member being set counts as exporting, so they are cleared before
 * the controls are enabled again. Outcomes go to the message label and, when set, to onStatus.
 */
#include "ui/dialogs/AudioExportPanel.h"

#include "core/project/KalvoProject.h"
#include "core/song/SongController.h"
#include "ui/dialogs/DialogWindowLaunch.h"
#include "ui/dialogs/ParentDialogWindow.h"
#include "ui/look/KalvoLookAndFeel.h"
#include "ui/look/KalvoTheme.h"
#include "ui/settings/SettingsPanelLayout.h"

#include <utility>

namespace kalvo
{

namespace
{
// The interval asked for between timer calls; each call renders one slice, and the message thread
// handles input and repaints between them.
constexpr int timerIntervalMs = 10;
constexpr int maxComboWidth = 200, maxSliderWidth = 170;
}

AudioExportPanel::AudioExportPanel (KalvoProject& p, Options o) : project (p), options (std::move (o))
{
    for (auto* label : { &formatLabel, &rateLabel, &lengthLabel })
    {
        settingsLayout::styleRowLabel (*label);
        addAndMakeVisible (*label);
    }

    formatLabel.setText ("Format", juce::dontSendNotification);
    rateLabel.setText ("Sample Rate", juce::dontSendNotification);
    lengthLabel.setText ("Length (bars)", juce::dontSendNotification);

    // Combo ids are the index plus one, because JUCE keeps id 0 for "nothing selected";
    // makeSettings takes the one off again.
    for (int i = 0; i < numAudioExportFormats; ++i)
        formatBox.addItem (getAudioExportFormatName ((AudioExportFormat) i), i + 1);

    formatBox.setSelectedId ((int) AudioExportFormat::wav24 + 1, juce::dontSendNotification);
    formatBox.setTitle ("Format");
    formatBox.setTooltip ("The kind of file to write");

    const auto& rates = getAudioExportSampleRates();

    for (int i = 0; i < rates.size(); ++i)
        rateBox.addItem (juce::String ((int) rates[i]) + " Hz", i + 1);

    // If 48000 were not in the list, indexOf would give -1 and the id 0, so nothing would be
    // selected.
    rateBox.setSelectedId (rates.indexOf (48000.0) + 1, juce::dontSendNotification);
    rateBox.setTitle ("Sample Rate");
    rateBox.setTooltip ("The sample rate the project is rendered at");

    lengthSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    lengthSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    lengthSlider.setRange (1.0, (double) maxBars, 1.0);
    lengthSlider.setTitle ("Length in bars");
    lengthSlider.setTooltip ("How many bars to render, from bar 1");

    // At least 1, since the song length is divided by it below.
    const auto beatsPerBar = (double) juce::jmax (1, project.getClock().beatsPerBar.load());
    const auto songBeats = ProjectAudioExport::findSongLengthBeats (project);
    // Rounded up so that a bar the song has only begun is rendered whole: 33 beats at 4 per bar
    // are 8.25, hence 9 bars. Without a song length the default of 8 is used.
    const auto bars = songBeats > 0.0 ? std::ceil (songBeats / beatsPerBar) : (double) defaultBars;
    lengthSlider.setValue (juce::jlimit (1.0, (double) maxBars, bars), juce::dontSendNotification);
    lengthSlider.onValueChange = [this] { updateLengthReadout(); };

    lengthReadout.setFont (KalvoLookAndFeel::getUiFont (12.0f, 1));
    lengthReadout.setBorderSize ({});
    messageLabel.setFont (KalvoLookAndFeel::getUiFont (13.0f, 1));
    messageLabel.setBorderSize ({});
    messageLabel.setJustificationType (juce::Justification::centredLeft);

    exportButton.setTooltip ("Choose a file and render the project into it");
    cancelButton.setTooltip ("Stop the export, or close this window");
    exportButton.onClick = [this] { chooseAndExport(); };
    cancelButton.onClick = [this]
    {
        // The first press during an export stops it and keeps the window open; the next one closes
        // the window.
        if (isExporting())
            cancelExport();
        else
            closeWindow();
    };

    for (auto* c : std::initializer_list<juce::Component*> { &formatBox, &rateBox, &lengthSlider, &lengthReadout,
                                                             &messageLabel, &exportButton, &cancelButton })
        addAndMakeVisible (c);

    // Added hidden; startExport shows it once a job has really started, not while the song is
    // still being prepared.
    addChildComponent (progressBar);
    progressBar.setTitle ("Export progress");

    applyColours();
    updateLengthReadout();
    setSize (defaultWidth, defaultHeight);
}

AudioExportPanel::~AudioExportPanel()
{
    // A window closed while rendering cancels: the export's own destructor drops the file.
    stopTimer();
    job.reset();
}

AudioExportSettings AudioExportPanel::makeSettings (const juce::File& target) const
{
    AudioExportSettings settings;
    // With nothing selected the id is 0 and the index -1, which the clamp turns into the first
    // entry. The rate below is handled the same way.
    settings.format = (AudioExportFormat) juce::jlimit (0, numAudioExportFormats - 1, formatBox.getSelectedId() - 1);
    const auto& rates = getAudioExportSampleRates();
    settings.sampleRate = rates[juce::jlimit (0, rates.size() - 1, rateBox.getSelectedId() - 1)];
    settings.lengthBeats = getLengthBeats();
    settings.nodeIds = options.nodeIds;
    settings.target = target.withFileExtension (getAudioExportFileExtension (settings.format));
    return settings;
}

double AudioExportPanel::getLengthBeats() const
{
    // The clock is read at each call, so 8 bars are 32 beats at 4 per bar but 24 at 3.
    return lengthSlider.getValue() * (double) juce::jmax (1, project.getClock().beatsPerBar.load());
}

void AudioExportPanel::updateLengthReadout()
{
    auto seconds = 0.0;

    // Without an edit there is no tempo to convert with, and the readout stays at zero seconds.
    if (auto* edit = project.getEdit())
        seconds = edit->tempoSequence.beatsToTime (getLengthBeats());

    const auto songBeats = ProjectAudioExport::findSongLengthBeats (project);
    auto text = "From bar 1: " + juce::String (seconds, 3) + " s";

    if (songBeats > 0.0)
        text << "  (the song: "
             << juce::String (std::ceil (songBeats / juce::jmax (1, project.getClock().beatsPerBar.load())))
             << " bars)";

    lengthReadout.setText (text, juce::dontSendNotification);
}

void AudioExportPanel::chooseAndExport()
{
    if (isExporting())
        return;

    // Only the format is wanted here, for the suggested extension, so an empty target will do.
    const auto format = makeSettings ({}).format;
    auto folder = options.initialFolder;

    // An initial folder that is unset or no longer exists gives way to the user's music folder.
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    const auto suggestion = folder.getChildFile (juce::File::createLegalFileName (options.suggestedName))
                                .withFileExtension (getAudioExportFileExtension (format));
    // The answer can come after the panel has been deleted, and the safe pointer then drops it. An
    // empty file means that the user cancelled.
    auto chosen = [safe = juce::Component::SafePointer<AudioExportPanel> (this)] (const juce::File& file)
    {
        if (safe != nullptr && file != juce::File())
            safe->startExport (file);
    };

    if (chooseTarget)
    {
        chooseTarget (suggestion, chosen);
        return;
    }

    // launchAsync returns at once, so the chooser has to outlive this function: the member and the
    // callback each hold a share of it.
    fileChooser = std::make_shared<juce::FileChooser> ("Export Audio", suggestion,
                                                       "*" + getAudioExportFileExtension (format), true, false, this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [chooser = fileChooser, chosen] (const juce::FileChooser& fc)
                              { chosen (fc.getResult()); });
}

void AudioExportPanel::startExport (const juce::File& target)
{
    if (isExporting())
        return;

    // Rendered before its clips are built, a song would be silence.
    if (auto* song = project.getSongController(); song != nullptr && song->isSongModeEnabled())
    {
        // The parked file already counts as an export, which keeps a second one from starting. The
        // timer calls startExport again with it once preparation has ended.
        if (song->isPreparing())
        {
            waitingTarget = target;
            setControlsEnabled (false);
            showMessage ("Preparing the song...", false);
            startTimer (timerIntervalMs);
            return;
        }

        // Asked only when preparation is over. No job exists yet and the controls are enabled at
        // this point, so the user can try again after the message.
        if (const auto problem = song->getPlaybackProblem(); problem.isNotEmpty())
        {
            showMessage (problem, true);

            if (onStatus)
                onStatus ("Export failed: " + problem);
            return;
        }
    }

    // The controls are read here, after any wait; they were disabled meanwhile, so their values
    // are still those the user started with.
    job = std::make_unique<ProjectAudioExport> (project, project, project, makeSettings (target));
    // The progress bar holds a reference to this member and polls it, so assigning to it is all
    // that moves the bar.
    progress = 0.0;

    if (! job->start())
    {
        // Copied out before the job that reports it is destroyed.
        const auto error = job->getError();
        job.reset();
        showMessage (error, true);

        if (onStatus)
            onStatus ("Export failed: " + error);
        return;
    }

    setControlsEnabled (false);
    progressBar.setVisible (true);
    showMessage ("Rendering " + job->getSettings().target.getFileName() + "...", false);
    startTimer (timerIntervalMs);
}

void AudioExportPanel::cancelExport()
{
    if (! isExporting())
        return;

    stopTimer();
    waitingTarget = juce::File();

    // While the song is being prepared there is no job yet, and clearing the target above is all
    // that cancelling takes.
    if (job != nullptr)
        job->cancel();

    job.reset();
    progress = 0.0;
    progressBar.setVisible (false);
    setControlsEnabled (true);
    showMessage ("Export cancelled: no file was written", false);

    if (onStatus)
        onStatus ("Export cancelled");
}

// Serves both phases with one timer: first it waits for the song, then it renders one slice per
// call. The job's state after a slice decides whether another follows.
void AudioExportPanel::timerCallback()
{
    if (job == nullptr && waitingTarget != juce::File())
    {
        if (auto* song = project.getSongController(); song != nullptr && song->isPreparing())
            return;

        stopTimer();
        // The target is emptied before startExport is called, since that returns at once while
        // isExporting() is true. The controls are enabled first because startExport disables them
        // itself when it goes ahead, and leaves them alone when it fails.
        const auto target = std::exchange (waitingTarget, juce::File());
        setControlsEnabled (true);
        startExport (target);
        return;
    }

    if (job == nullptr)
    {
        stopTimer();
        return;
    }

    const auto state = job->renderFor (sliceMs);
    progress = job->getProgress();

    if (state != ProjectAudioExport::State::rendering)
        finishExport();
}

void AudioExportPanel::finishExport()
{
    stopTimer();
    // Everything the report needs is copied before the job is destroyed. The job goes before
    // onStatus is called, so a listener that asks isExporting() already gets false.
    const auto finished = job->getState() == ProjectAudioExport::State::finished;
    const auto file = job->getSettings().target;
    const auto error = job->getError();
    const auto levels = job->getLevels();
    const auto format = job->getSettings().format;
    job.reset();
    progressBar.setVisible (false);
    setControlsEnabled (true);

    if (! finished)
    {
        showMessage (error, true);

        if (onStatus)
            onStatus ("Export failed: " + error);
        return;
    }

    const auto report = "Exported " + file.getFileName() + ": " + levels.describe (format);

    if (onStatus)
        onStatus (report);

    // A clipped file keeps the window open with the warning, to export again at once.
    if (levels.clippedIn (format))
        showMessage (report, true);
    else
        closeWindow();
}

void AudioExportPanel::setControlsEnabled (bool enabled)
{
    // The cancel button is left out on purpose of this list's effect: it has to stay usable while
    // an export runs.
    for (auto* c : std::initializer_list<juce::Component*> { &formatBox, &rateBox, &lengthSlider, &exportButton })
        c->setEnabled (enabled);
}

void AudioExportPanel::showMessage (const juce::String& text, bool isError)
{
    messageLabel.setText (text, juce::dontSendNotification);
    // Set with each text, so that an error's colour does not stay on the next ordinary message.
    messageLabel.setColour (juce::Label::textColourId, isError ? KalvoTheme::error() : KalvoTheme::textDim());
}

void AudioExportPanel::closeWindow()
{
    // Does nothing when the panel is not inside a dialog window. Callers make this their last
    // step.
    if (auto* window = findParentDialogWindow (this))
        window->exitModalState (0);
}

void AudioExportPanel::applyColours()
{
    settingsLayout::applyDimText ({ &formatLabel, &rateLabel, &lengthLabel, &lengthReadout });
    messageLabel.setColour (juce::Label::textColourId, KalvoTheme::textDim());
    progressBar.setColour (juce::ProgressBar::foregroundColourId, KalvoTheme::accent());
    progressBar.setColour (juce::ProgressBar::backgroundColourId, KalvoTheme::inputBackground());
}

void AudioExportPanel::lookAndFeelChanged() { applyColours(); }

void AudioExportPanel::paint (juce::Graphics& g) { g.fillAll (KalvoTheme::background()); }

void AudioExportPanel::resized()
{
    using namespace settingsLayout;
    // Each call cuts its strip off what is left of the area, so the order of the calls is the
    // order on screen. Cancel takes the right end, with Export 8 pixels to its left.
    auto area = getLocalBounds().reduced (inset);
    auto buttons = takeButtonRow (area);
    cancelButton.setBounds (buttons.removeFromRight (buttonWidth));
    buttons.removeFromRight (8);
    exportButton.setBounds (buttons.removeFromRight (buttonWidth));

    layOutRow (formatLabel, formatBox, area, maxComboWidth);
    layOutRow (rateLabel, rateBox, area, maxComboWidth);
    layOutRow (lengthLabel, lengthSlider, area, maxSliderWidth + 58, 0);
    // Indented by the label column and its gap, to line up with the controls and not with their
    // labels.
    lengthReadout.setBounds (area.removeFromTop (18).withTrimmedLeft (labelWidth + labelGap));
    area.removeFromTop (gapAfterRow);
    progressBar.setBounds (area.removeFromTop (20));
    area.removeFromTop (gapAfterRow);
    messageLabel.setBounds (area); // the rest: a clipping warning takes a few lines
}

void showAudioExportDialog (KalvoProject& project, AudioExportPanel::Options options, juce::Component* caller,
                            std::function<void (const juce::String&)> status)
{
    // Has to be read before the options are moved into the panel on the next line.
    const auto title = options.nodeIds.isEmpty() ? "Export Audio" : "Export Selection";
    auto panel = std::make_unique<AudioExportPanel> (project, std::move (options));
    // Set while the panel is still held here; the launch below takes ownership of it.
    panel->onStatus = std::move (status);
    openDialogWindow (caller, std::move (panel), title, KalvoTheme::surface());
}

} // namespace kalvo
