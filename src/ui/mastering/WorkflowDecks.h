#pragma once

#include "ui/mastering/ControlDeck.h"
#include "ui/mastering/EditorView.h"

#include <functional>
#include <memory>

namespace kalvo::mastering
{

class MasteringController;

/** The Takes, Compare and Deliver decks: capture or import a take, analyse it,
    audition the comparison clips and deliver a file. The decks only read the
    controller's model and start its operations. Message thread. */
class WorkflowDecks
{
public:
    WorkflowDecks (MasteringController&, EditorView&);
    ~WorkflowDecks();

    /** Asked for a proposal's review on the Chain tab. */
    std::function<void()> inspectProposal;
    /** Chooses the file a delivery writes and calls back with it (an empty file: cancelled);
        empty: the system's save dialog. */
    std::function<void (const juce::String& extension, std::function<void (const juce::File&)>)> chooseDeliveryFile;

    void takes (ControlDeck&);
    void compare (ControlDeck&);
    void deliver (ControlDeck&);

    /** The host changed: MP3 falls back to WAV 24-bit when the new host has no codec. */
    void hostChanged();

    static const juce::StringArray& wavRates();
    static const juce::StringArray& mp3Rates();
    static double wavRateHz (int index);
    static double mp3RateHz (int index);
    static int bitrateKbps (int index);
    /** The output formats offered: the three WAV ones, and MP3 with a codec. */
    static juce::StringArray outputFormats (bool codecAvailable);

    int outputFormat = 1;
    int wavSampleRateIndex = 0, mp3SampleRateIndex = 0, mp3BitrateIndex = 3;
    double previewStartSeconds = 0.0, referenceStartSeconds = 0.0;
    /** The delivery's progress bar: the share done while a WAV delivery runs (-1, a moving bar,
        while the share is unknown), 1 when the file was delivered, 0 otherwise. */
    double deliveryProgress = 0.0;

private:
    bool editable() const;
    void takeChoice (ControlDeck&);
    void candidateChoice (ControlDeck&);
    void bitrateChoice (ControlDeck&);
    void chooseFile (bool asReference);
    void startDelivery();

    MasteringController& controller;
    EditorView& view;
    std::unique_ptr<juce::FileChooser> chooser;
    bool deliveryRunning = false;
    juce::File deliveryTarget;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkflowDecks)
};

} // namespace kalvo::mastering
