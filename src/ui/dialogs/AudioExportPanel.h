#pragma once

#include "core/recording/ProjectAudioExport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kalvo
{

class KalvoProject;

/** The content of the "Export Audio" and "Export Selection" windows: the file
    format, the sample rate and the length in bars from bar 1 (the song's length
    when the project has one), then a target file, a progress bar while the
    project renders and a cancel button. The render runs in slices on the message
    thread (ProjectAudioExport), so the window stays responsive; closing it while
    it runs cancels the export, which leaves no file behind. In song mode the
    render waits until the song is prepared, and a song that cannot play is
    refused with its reason rather than rendered silent.

    The panel holds the project's reference and node ids only. Message thread. */
class AudioExportPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int defaultWidth = 420, defaultHeight = 236;
    static constexpr int maxBars = 999, defaultBars = 8;
    /** How long each slice of the render may take. */
    static constexpr double sliceMs = 30.0;

    struct Options
    {
        /** Empty: the whole project; otherwise these nodes' tracks alone. */
        juce::Array<juce::Uuid> nodeIds;
        /** The file name offered, without extension. */
        juce::String suggestedName { "Kalvo Export" };
        juce::File initialFolder;
    };

    AudioExportPanel (KalvoProject&, Options);
    ~AudioExportPanel() override;

    /** Status texts for the main window's status line. */
    std::function<void (const juce::String&)> onStatus;
    /** Asks the user for the file to write (a suggestion is given) and calls back with
        it, or not at all when the user cancels. The default shows the system's save
        dialog; tests put their own. */
    std::function<void (const juce::File& suggestion, std::function<void (const juce::File&)> chosen)> chooseTarget;

    /** Starts rendering into the file (its extension made the format's), once the song is prepared. */
    void startExport (const juce::File& target);
    /** Stops a running or waiting export; nothing is written. */
    void cancelExport();
    bool isExporting() const noexcept { return job != nullptr || waitingTarget != juce::File(); }

    /** The settings the controls show, for a target. */
    AudioExportSettings makeSettings (const juce::File& target) const;
    /** The length the controls show, in beats. */
    double getLengthBeats() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    // The controls, as a person reaches them.
    juce::ComboBox& getFormatBox() noexcept { return formatBox; }
    juce::ComboBox& getRateBox() noexcept { return rateBox; }
    juce::Slider& getLengthSlider() noexcept { return lengthSlider; }
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    double getProgress() const noexcept { return progress; }

private:
    void timerCallback() override;
    void chooseAndExport();
    void finishExport();
    void updateLengthReadout();
    void setControlsEnabled (bool);
    void showMessage (const juce::String& text, bool isError);
    void closeWindow();
    void applyColours();

    KalvoProject& project;
    Options options;
    std::unique_ptr<ProjectAudioExport> job;
    /** The file chosen while the song was still being prepared; rendered once it is. */
    juce::File waitingTarget;
    double progress = 0.0;

    juce::Label formatLabel, rateLabel, lengthLabel, lengthReadout, messageLabel;
    juce::ComboBox formatBox, rateBox;
    juce::Slider lengthSlider;
    juce::ProgressBar progressBar { progress };
    juce::TextButton exportButton { "Export..." }, cancelButton { "Cancel" };
    std::shared_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioExportPanel)
};

/** Opens the export window for the project around the caller: the whole project
    ("Export Audio") or the given nodes ("Export Selection"). */
void showAudioExportDialog (KalvoProject&, AudioExportPanel::Options, juce::Component* caller,
                            std::function<void (const juce::String&)> status);

} // namespace kalvo
