/*
 * Keeps the master's tuning as a table that is replaced whole, never edited once installed.
 * Loading either file rebuilds the table from scale and mapping together, installs it and
 * publishes it if registered. Queries reach the table through an atomic pointer inside a counted
 * reading section, and install() waits for that count to reach zero before freeing the old table.
 * A file path is recorded only after its load succeeds, because the other loader reads that file
 * again later.
 */
#include "platform/MTSMaster.h"

#include "base/Logger.h"

#include <array>
#include <thread>

namespace kalvo
{

namespace
{
constexpr int numMidiNotes = 128;
constexpr const char* equalTemperamentName = "12-TET";
}

// Installing a default table at once means published is not null by the time a query can run.
MTSMaster::MTSMaster (MTSLibrary& l) : library (&l) { install (std::make_unique<TuningTable>()); }

// Does not deregister: MTSManager does so in its own destructor, before its members are destroyed.
MTSMaster::~MTSMaster() { published.store (nullptr); }

void MTSMaster::setLibrary (MTSLibrary& newLibrary) { library = &newLibrary; }

void MTSMaster::install (std::unique_ptr<TuningTable> table)
{
    // The order is publish, wait, free. Readers raise the count before loading the pointer, so
    // once the count reads zero, any later reader gets the new table. This relies on the default
    // sequentially consistent ordering of both atomics; weaker ordering could let a reader keep
    // the old pointer unnoticed.
    published.store (table.get());

    // A query that loaded the old pointer is still inside its reading section.
    while (readers.load() != 0)
        std::this_thread::yield();

    // Frees the previous table, which no reader can hold any more.
    tuning = std::move (table);
}

//==============================================================================
bool MTSMaster::registerMaster()
{
    if (registered.load())
        return true;

    if (library->hasMaster())
    {
        KALVO_LOG_ERROR ("MTS-ESP: Cannot register as master  -  another master is already active");
        return false;
    }

    library->registerMaster();
    // Must precede sendTunings(), which does nothing while the flag is false.
    registered.store (true);
    sendTunings();
    KALVO_LOG_INFO ("MTS-ESP: Registered as master");
    return true;
}

void MTSMaster::deregisterMaster()
{
    if (! registered.load())
        return;

    library->deregisterMaster();
    registered.store (false);
    KALVO_LOG_INFO ("MTS-ESP: Deregistered as master");
}

void MTSMaster::sendTunings()
{
    if (! registered.load())
        return;

    std::array<double, numMidiNotes> frequenciesHz {};

    // Ratios are relative to MIDI note 0: a note with ratio 2.0 goes out at twice midiNoteZeroHz.
    for (int note = 0; note < numMidiNotes; ++note)
        frequenciesHz[(size_t) note] = tuning->getRatio (note) * TuningTable::midiNoteZeroHz;

    library->setNoteTunings (frequenciesHz.data());
    library->setScaleName (tuning->name.isNotEmpty() ? tuning->name : juce::String (equalTemperamentName));
    // Starts the filter afresh, so a note unmapped only in the previous tuning does not stay
    // filtered.
    library->clearNoteFilter();

    for (int note = 0; note < numMidiNotes; ++note)
        if (! tuning->isMapped (note))
            library->filterNote (true, note, -1);
}

int MTSMaster::getNumClients() const { return registered.load() ? library->getNumClients() : 0; }

juce::String MTSMaster::getScaleName() const { return tuning->name; }

//==============================================================================
bool MTSMaster::buildAndInstall (const ScalaScale& scale, const KeyboardMapping& mapping, juce::String& error)
{
    // Built apart from the installed table, so a failed build leaves the current tuning in use.
    auto table = std::make_unique<TuningTable>();

    if (! TuningTable::build (scale, mapping, *table, error))
        return false;

    install (std::move (table));
    sendTunings();
    return true;
}

bool MTSMaster::loadSclFile (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        KALVO_LOG_ERROR ("MTS-ESP Master: SCL file not found: %s", file.getFullPathName().toRawUTF8());
        return false;
    }

    ScalaScale scale;
    // Stays in force when no mapping was loaded or its file has since disappeared.
    auto mapping = KeyboardMapping::standard();
    juce::String error;
    const juce::File mappingFile (kbmPath);

    // Evaluation stops at the first failure, so error describes that one. A mapping file that
    // exists but no longer parses fails the scale load too.
    const auto ok =
        ScalaScale::load (file, scale, error)
        && (kbmPath.isEmpty() || ! mappingFile.existsAsFile() || KeyboardMapping::load (mappingFile, mapping, error));

    if (ok && scale.description.isEmpty())
        scale.description = file.getFileNameWithoutExtension();

    if (! ok || ! buildAndInstall (scale, mapping, error))
    {
        KALVO_LOG_ERROR ("MTS-ESP Master: Failed to parse SCL file: %s", error.toRawUTF8());
        return false;
    }

    sclPath = file.getFullPathName();
    KALVO_LOG_INFO ("MTS-ESP Master: Loaded SCL: %s (%s)", file.getFileName().toRawUTF8(), tuning->name.toRawUTF8());
    return true;
}

bool MTSMaster::loadKbmFile (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        KALVO_LOG_ERROR ("MTS-ESP Master: KBM file not found: %s", file.getFullPathName().toRawUTF8());
        return false;
    }

    // Used when no scale was loaded or its file is gone; otherwise the scale file is read again
    // below.
    auto scale = ScalaScale::twelveToneEqual();
    KeyboardMapping mapping;
    juce::String error;
    const juce::File scaleFile (sclPath);

    auto ok = KeyboardMapping::load (file, mapping, error);

    if (ok && sclPath.isNotEmpty() && scaleFile.existsAsFile())
    {
        ok = ScalaScale::load (scaleFile, scale, error);

        if (ok && scale.description.isEmpty())
            scale.description = scaleFile.getFileNameWithoutExtension();
    }

    if (! ok || ! buildAndInstall (scale, mapping, error))
    {
        KALVO_LOG_ERROR ("MTS-ESP Master: Failed to parse KBM file: %s", error.toRawUTF8());
        return false;
    }

    kbmPath = file.getFullPathName();
    KALVO_LOG_INFO ("MTS-ESP Master: Loaded KBM: %s", file.getFileName().toRawUTF8());
    return true;
}

void MTSMaster::forgetTuning()
{
    install (std::make_unique<TuningTable>());
    sclPath.clear();
    kbmPath.clear();
}

void MTSMaster::resetTo12Tet()
{
    forgetTuning();
    sendTunings();
    KALVO_LOG_INFO ("MTS-ESP Master: Reset to 12-TET");
}

//==============================================================================
double MTSMaster::getRetuningSemitones (int note) const noexcept
{
    // Octaves above note 0 become semitones, less the note number: note 69 at 5.75 octaves gives
    // 69 - 69 = 0, and at about 5.7917 octaves gives 0.5.
    return readTuning ([note] (const TuningTable& t) { return t.getOctaves (note) * 12.0 - note; });
}

bool MTSMaster::isNoteUnmapped (int note) const noexcept
{
    return readTuning ([note] (const TuningTable& t) { return ! t.isMapped (note); });
}

double MTSMaster::getFrequencyHz (int note) const noexcept
{
    return readTuning ([note] (const TuningTable& t) { return t.getFrequencyHz (note); });
}

} // namespace kalvo
