/*
 * Builds the decks for takes, comparison and delivery from rows whose lambdas read the
 * controller's model when called and send choices back to it. Output format, rates and start times
 * live in this object and reach the controller only when a render or delivery starts. What is
 * decided while a deck is built, such as deep mode or the MP3 rows, stays until the next rebuild.
 * File dialogs answer later, so their callbacks first check that this object still exists and the
 * host generation is unchanged.
 */
#include "ui/mastering/WorkflowDecks.h"

#include "mastering/MasteringController.h"
#include "ui/FileDialogs.h"

namespace kalvo::mastering
{

namespace
{
// Index of MP3 in outputFormats, after the three WAV entries; the two must change together.
constexpr int mp3Format = 3;
} // namespace

WorkflowDecks::WorkflowDecks (MasteringController& c, EditorView& v) : controller (c), view (v) {}

// File callbacks hold a weak token on this flag, so one that arrives late returns before it
// touches this object.
WorkflowDecks::~WorkflowDecks() { *alive = false; }

const juce::StringArray& WorkflowDecks::wavRates()
{
    static const juce::StringArray items { "Native", "44.1 kHz", "48 kHz", "88.2 kHz", "96 kHz" };
    return items;
}

const juce::StringArray& WorkflowDecks::mp3Rates()
{
    static const juce::StringArray items { "44.1 kHz", "48 kHz" };
    return items;
}

// Pairs by index with wavRates, where Native maps to 0.0 instead of a real rate. An index outside
// the list is clamped: 7 gives 96000.
double WorkflowDecks::wavRateHz (int index)
{
    static constexpr double rates[] { 0.0, 44100.0, 48000.0, 88200.0, 96000.0 };
    return rates[juce::jlimit (0, 4, index)];
}

double WorkflowDecks::mp3RateHz (int index) { return index == 1 ? 48000.0 : 44100.0; }

// Same order as the labels in bitrateChoice; index 3 gives 320, and so does anything above it.
int WorkflowDecks::bitrateKbps (int index)
{
    static constexpr int rates[] { 128, 192, 256, 320 };
    return rates[juce::jlimit (0, 3, index)];
}

// The list position is the format number handed to the controller, so MP3 comes last and its
// absence leaves the WAV numbers unchanged.
juce::StringArray WorkflowDecks::outputFormats (bool codecAvailable)
{
    juce::StringArray items { "WAV 16-bit PCM + dither", "WAV 24-bit PCM + dither", "WAV 32-bit float" };
    if (codecAvailable)
        items.add ("MP3");
    return items;
}

// Without a codec an MP3 selection falls back to index 1, 24-bit WAV, because index 3 would lie
// outside the shorter list and deliver would still build the MP3 rows.
void WorkflowDecks::hostChanged()
{
    if (outputFormat == mp3Format && ! controller.getModel().codecAvailable)
        outputFormat = 1;
}

// Base condition that the other enable checks build on: a chain is bound and no job runs.
bool WorkflowDecks::editable() const
{
    const auto& m = controller.getModel();
    return m.chainBound && ! m.jobRunning;
}

void WorkflowDecks::takeChoice (ControlDeck& deck)
{
    deck.choice (
        "Captured performance",
        [this]
        {
            juce::StringArray names;
            for (const auto& t : controller.getModel().takes)
                names.add (t.name);
            return names;
        },
        [this] { return controller.getModel().selectedTake; }, [this] (int i) { controller.selectTake (i); },
        [this] { return editable(); });
}

// Entry 0 is the current chain, which the model holds as candidate -1, so the index shifts by one
// each way: entry 2 is candidate 1.
void WorkflowDecks::candidateChoice (ControlDeck& deck)
{
    deck.choices (
        "Master settings",
        [this]
        {
            juce::StringArray names { "Current chain" };
            for (const auto& c : controller.getModel().candidates)
                names.add (c.name);
            return names;
        },
        [this] { return controller.getModel().selectedCandidate + 1; },
        [this] (int i) { controller.selectCandidate (i - 1); }, [this] { return editable(); });
}

void WorkflowDecks::bitrateChoice (ControlDeck& deck)
{
    deck.choice (
        "MP3 bitrate",
        [] {
            return juce::StringArray { "128 kbps", "192 kbps", "256 kbps", "320 kbps" };
        },
        [this] { return mp3BitrateIndex; }, [this] (int i) { mp3BitrateIndex = i; }, [this] { return editable(); });
}

void WorkflowDecks::takes (ControlDeck& deck)
{
    // Copied into the lambdas, so labels, actions and the choice of rows agree until the deck is
    // rebuilt.
    const auto deep = view.deepOptIn;
    const auto canCapture = [this] { return editable() && ! controller.getModel().capturing; };
    const auto hasTake = [this] { return editable() && controller.getModel().selectedTake >= 0; };
    // The deck keeps these checks after this call returns, so canAnalyze holds its own copy of
    // hasTake; a reference would dangle.
    const auto canAnalyze = [this, hasTake] { return hasTake() && ! controller.getModel().capturing; };
    const auto hasProposal = [this] { return editable() && controller.getModel().selectedCandidate >= 0; };

    deck.heading (deep ? "Deep Mastering: capture and analyze" : "Capture a performance");
    deck.note (
        [deep]
        {
            return deep ? juce::String ("DEEP MASTERING | Whole-take analysis and proposals\nCapture or import a "
                                        "performance for detailed analysis and suggested masters. This uses "
                                        "additional CPU while it runs.")
                        : juce::String ("Capture one performance before making mastering decisions. All "
                                        "comparisons use that same audio.");
        },
        deep ? 64 : 48);
    deck.button (
        deep ? "Capture for Deep Analysis" : "Capture performance", [this] { controller.startCapture(); }, canCapture,
        1);
    // Enabled by capturing alone, without editable, so a running capture can be ended even while a
    // job blocks other edits.
    deck.button (
        deep ? "Finish capture and analyze" : "Stop capture",
        [this, deep]
        {
            if (deep)
                controller.finishCapture();
            else
                controller.stopCapture();
        },
        [this] { return controller.getModel().capturing; }, 0);
    deck.button (
        "Import audio", [this] { chooseFile (false); }, [this] { return editable(); }, 0);
    deck.heading ("Take and analysis");
    takeChoice (deck);
    // In deep mode this button already generates the proposals; the separate button below exists
    // only in plain mode, where analysis and suggestions are two steps.
    deck.button (
        deep ? "Analyze selected take" : "Analyze entire take",
        [this, deep]
        {
            if (deep)
                controller.generateCandidates();
            else
                controller.analyzeTake();
        },
        canAnalyze, 0);
    if (! deep)
        deck.button (
            "Suggest three masters", [this] { controller.generateCandidates(); }, canAnalyze, 0);
    deck.button (
        "Review proposal visually",
        [this]
        {
            // Optional hook: with none set the button does nothing.
            if (inspectProposal)
                inspectProposal();
        },
        hasProposal, 0);
    candidateChoice (deck);
    deck.report (
        "Analysis", [this] { return controller.getModel().analysisReport; }, 220);
}

void WorkflowDecks::compare (ControlDeck& deck)
{
    const auto hasTake = [this] { return editable() && controller.getModel().selectedTake >= 0; };
    const auto hasProposal = [this] { return editable() && controller.getModel().selectedCandidate >= 0; };

    deck.heading ("Compare masters");
    takeChoice (deck);
    candidateChoice (deck);
    deck.button (
        "Review proposal visually",
        [this]
        {
            if (inspectProposal)
                inspectProposal();
        },
        hasProposal, 0);
    deck.note (
        [this]
        {
            const auto& m = controller.getModel();
            // The selection is checked against the list before indexing, so -1 or an index past
            // the end shows the general text.
            if (m.selectedCandidate >= 0 && m.selectedCandidate < (int) m.candidates.size())
                return m.candidates[(size_t) m.selectedCandidate].description;
            return juce::String (
                "Render the current settings or a proposal. Live mastering stays unchanged until you apply it.");
        },
        75);
    deck.heading ("Reference and preview");
    deck.button (
        "Import reference", [this] { chooseFile (true); }, [this] { return editable(); }, 0);
    deck.choice (
        "Reference",
        [this]
        {
            juce::StringArray names { "None" };
            for (const auto& r : controller.getModel().references)
                names.add (r.name);
            return names;
        },
        [this] { return controller.getModel().selectedReference + 1; },
        [this] (int i) { controller.selectReference (i - 1); }, [this] { return editable(); });
    // The start times are only stored here and go to the controller with the next render, so
    // moving a slider starts nothing by itself.
    deck.slider (
        "Preview start | 12-second loop", 0.0, 600.0, 0.1, " s", [this] { return (float) previewStartSeconds; },
        [this] (float v, bool) { previewStartSeconds = v; }, false, [this] { return editable(); }, {});
    deck.slider (
        "Reference start", 0.0, 600.0, 0.1, " s", [this] { return (float) referenceStartSeconds; },
        [this] (float v, bool) { referenceStartSeconds = v; }, false,
        [this] { return editable() && controller.getModel().selectedReference >= 0; }, {});
    // Bitrate 0 asks for the comparison without MP3; the codec button below passes a real one.
    deck.button (
        "Render comparison", [this] { controller.prepareComparison (previewStartSeconds, 0, referenceStartSeconds); },
        hasTake, 0);
    // Tested while building, so the MP3 rows appear or vanish only on a rebuild.
    if (controller.getModel().codecAvailable)
    {
        bitrateChoice (deck);
        deck.button (
            "Render MP3 comparison",
            [this] {
                controller.prepareComparison (previewStartSeconds, bitrateKbps (mp3BitrateIndex),
                                              referenceStartSeconds);
            },
            hasTake, 0);
    }
    deck.heading ("Audition");
    deck.note ([this] { return controller.getModel().comparisonNote; }, 55);
    deck.toggle (
        "Match playback loudness", [this] { return controller.getModel().loudnessMatch; },
        [this] (bool on) { controller.setLoudnessMatch (on); },
        "Monitoring only. Delivery retains the real master level.", {});
    deck.choices (
        "Audition",
        [this]
        {
            // The index is cast straight to PreviewMode, so both lists need the same five
            // positions; only the wording depends on the kind of comparison.
            return controller.getModel().codecComparison
                       ? juce::StringArray { "Live mix", "PCM master", "Decoded MP3", "Reference", "Codec artifacts" }
                       : juce::StringArray { "Live mix", "Original take", "Master", "Reference", "Difference" };
        },
        [this] { return controller.getModel().previewMode; },
        [this] (int i) { controller.setPreviewMode ((PreviewMode) i); },
        [this] { return controller.getModel().comparisonReady; });
    deck.button (
        "Stop audition", [this] { controller.setPreviewMode (liveMix); }, {}, 0);
    deck.heading ("Commit the proposal");
    deck.button (
        "Apply proposal", [this] { controller.applyCandidate (false); }, hasProposal, 0);
    deck.button (
        "Apply and lock changed modules", [this] { controller.applyCandidate (true); }, hasProposal, 0);
}

void WorkflowDecks::deliver (ControlDeck& deck)
{
    const auto hasTake = [this] { return editable() && controller.getModel().selectedTake >= 0; };

    deck.heading ("Deliver a master");
    takeChoice (deck);
    candidateChoice (deck);
    deck.heading ("File settings");
    deck.choice (
        "Output format", [this] { return outputFormats (controller.getModel().codecAvailable); },
        [this] { return outputFormat; },
        [this] (int i)
        {
            outputFormat = i;
            // The format decides which rows exist below, so the deck must be built anew.
            view.rebuildRequested = true;
        },
        [this] { return editable(); });
    // MP3 and WAV keep separate rate indices because their lists differ: index 1 is 48 kHz in one
    // and 44.1 kHz in the other.
    if (outputFormat == mp3Format)
    {
        bitrateChoice (deck);
        deck.choice (
            "Sample rate", [] { return mp3Rates(); }, [this] { return mp3SampleRateIndex; },
            [this] (int i) { mp3SampleRateIndex = i; }, [this] { return editable(); });
    }
    else
    {
        deck.choice (
            "Sample rate", [] { return wavRates(); }, [this] { return wavSampleRateIndex; },
            [this] (int i) { wavSampleRateIndex = i; }, [this] { return editable(); });
    }
    deck.note (
        [this]
        {
            const auto& m = controller.getModel();
            if (m.selectedTake < 0 || m.selectedTake >= (int) m.takes.size())
                return juce::String ("Choose a captured or imported performance.");
            return "Finalize quality. Source: " + juce::String (m.takes[(size_t) m.selectedTake].sampleRate / 1000.0, 1)
                   + " kHz. The written file is decoded and measured after rendering.";
        },
        65);
    deck.button (
        "Render and verify...", [this] { startDelivery(); }, hasTake, 1);

    // The bar keeps a reference to deliveryProgress, so that member must outlive it, and refresh
    // only has to write the value. JUCE shows a value below 0 as activity without a known share.
    auto& progress = deck.custom ("Progress", std::make_unique<juce::ProgressBar> (deliveryProgress), 44);
    progress.refresh = [this]
    {
        const auto& m = controller.getModel();
        if (deliveryRunning && m.jobRunning)
            deliveryProgress = m.jobProgress > 0.0f ? (double) m.jobProgress : -1.0; // MP3: no share known
        // Runs once per delivery, when the job has ended, because it clears the flag. The bar
        // fills only if the reported file is the chosen target and exists; otherwise it drops to
        // 0.
        if (deliveryRunning && ! m.jobRunning)
        {
            deliveryRunning = false;
            const auto delivered = juce::File (m.deliveredFile) == deliveryTarget && deliveryTarget.existsAsFile();
            deliveryProgress = delivered ? 1.0 : 0.0;
        }
    };

    deck.heading ("Verified result");
    deck.report (
        "Delivery report", [this] { return controller.getModel().deliveryReport; }, 230);
    deck.button (
        "Show delivered file", [this] { juce::File (controller.getModel().deliveredFile).revealToUser(); },
        [this]
        {
            const auto& file = controller.getModel().deliveredFile;
            return file.isNotEmpty() && juce::File (file).existsAsFile();
        },
        0);
}

// Copies format, rate and bitrate before the dialog opens, so changing them while it is open does
// not affect this delivery. The job itself starts in deliverTo, once a file is chosen.
void WorkflowDecks::startDelivery()
{
    const auto mp3 = outputFormat == mp3Format;
    const auto format = outputFormat;
    const auto rate = mp3 ? mp3RateHz (mp3SampleRateIndex) : wavRateHz (wavSampleRateIndex);
    const auto kbps = bitrateKbps (mp3BitrateIndex);
    const auto generation = controller.getModel().hostGeneration;
    const std::weak_ptr<bool> token = alive;

    auto deliverTo = [this, token, generation, format, rate, kbps] (const juce::File& file)
    {
        const auto live = token.lock();
        // The token is tested first, since controller is reached through this. An empty File means
        // a cancelled dialog, and a different generation means the host has changed since the
        // dialog was opened.
        if (live == nullptr || ! *live || file == juce::File() || controller.getModel().hostGeneration != generation)
            return;

        controller.deliver (file, format, rate, kbps);
        // A running job is the sign that the delivery started. Only then are target and flag set,
        // so a request that starts no job leaves the earlier progress as it was.
        if (controller.getModel().jobRunning)
        {
            deliveryTarget = file;
            deliveryRunning = true;
            deliveryProgress = -1.0;
        }
    };

    const auto extension = mp3 ? juce::String (".mp3") : juce::String (".wav");
    // When set, this hook replaces the file dialog and is given the function to call with the
    // chosen file. deliverTo is moved into it, hence the immediate return.
    if (chooseDeliveryFile)
    {
        chooseDeliveryFile (extension, std::move (deliverTo));
        return;
    }

    // launchAsync returns at once, so the chooser is a member that stays alive until the user
    // answers.
    chooser = std::make_unique<juce::FileChooser> ("Deliver a master", juce::File(), "*" + extension);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [deliverTo, extension] (const juce::FileChooser& fc)
                          {
                              auto file = fc.getResult();
                              if (file != juce::File() && ! file.hasFileExtension (extension))
                                  file = file.withFileExtension (extension);
                              deliverTo (file);
                          });
}

void WorkflowDecks::chooseFile (bool asReference)
{
    // Same late-answer check as in startDelivery; existsAsFile also turns away an empty File, so a
    // cancelled dialog imports nothing.
    const auto generation = controller.getModel().hostGeneration;
    const std::weak_ptr<bool> token = alive;
    auto import = [this, token, generation, asReference] (const juce::File& file)
    {
        const auto live = token.lock();
        if (live == nullptr || ! *live || controller.getModel().hostGeneration != generation || ! file.existsAsFile())
            return;
        controller.importAudio (file, asReference);
    };

    dialogs::launchOpenDialog (asReference ? "Import a reference" : "Import a fixed take", {},
                               "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg",
                               [import] (const dialogs::PickedFile& picked) { import (picked.file); });
}

} // namespace kalvo::mastering
