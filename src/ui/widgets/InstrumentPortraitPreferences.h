#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace kalvo
{

/** Which instrument portraits the user hid, kept in "instrument-portraits.xml"
    in the application's data folder (root "InstrumentPortraits", one attribute
    per instrument id, 1 visible, 0 hidden; a missing attribute means visible).

    Every change is written at once and broadcast (asynchronously) to the
    portraits. Message thread, apart from the shared-instance accessor. */
class InstrumentPortraitPreferences : public juce::ChangeBroadcaster
{
public:
    /** The ids of the five built-in instruments; other ids are never stored. */
    static const juce::StringArray& getInstrumentIds();
    static constexpr const char* fileName = "instrument-portraits.xml";
    static constexpr const char* rootName = "InstrumentPortraits";

    /** Reads the file; one that is missing, broken or has another root counts as empty. */
    explicit InstrumentPortraitPreferences (const juce::File& file);

    /** The shared instance over the file in the application's data folder; it lives
        while a reference exists and is read again after the last one went. */
    static std::shared_ptr<InstrumentPortraitPreferences> instance();

    bool isVisible (const juce::String& instrumentId) const;
    /** For the five ids only (exact case): re-reads the file, sets the attribute,
        writes the file and broadcasts, also when the write failed (logged). */
    void setVisible (const juce::String& instrumentId, bool visible);

    const juce::File& getFile() const noexcept { return file; }

private:
    /** The file's tree, or none when it does not parse or has another root. */
    std::unique_ptr<juce::XmlElement> readFile() const;

    juce::File file;
    std::unique_ptr<juce::XmlElement> tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentPortraitPreferences)
};

} // namespace kalvo
