/*
 * Keeps the visibility flags as attributes of an XML tree in memory, backed by a small file. The
 * constructor loads the tree, isVisible() reads only memory, and setVisible() merges its change
 * into the newest file contents, saves them and notifies listeners. The tree is never null once
 * constructed, which the other methods rely on.
 */
#include "ui/widgets/InstrumentPortraitPreferences.h"
#include "base/AppDataDirectory.h"
#include "base/Logger.h"
#include "base/AtomicFileWrite.h"
#include "base/BoundedXml.h"

namespace kalvo
{

const juce::StringArray& InstrumentPortraitPreferences::getInstrumentIds()
{
    static const juce::StringArray ids { "lirune", "quadrel", "dromko", "marzel", "tabora" };
    return ids;
}

InstrumentPortraitPreferences::InstrumentPortraitPreferences (const juce::File& f) : file (f)
{
    tree = readFile();

    if (tree == nullptr)
        tree = std::make_unique<juce::XmlElement> (rootName);
}

std::shared_ptr<InstrumentPortraitPreferences> InstrumentPortraitPreferences::instance()
{
    static juce::SpinLock lock;
    // A weak pointer lets the instance go with its last user, and the lock keeps two simultaneous
    // first calls from creating two instances over one file.
    static std::weak_ptr<InstrumentPortraitPreferences> shared;

    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto existing = shared.lock())
        return existing;

    auto created = std::make_shared<InstrumentPortraitPreferences> (getAppDataDirectory().getChildFile (fileName));
    shared = created;
    return created;
}

bool InstrumentPortraitPreferences::isVisible (const juce::String& instrumentId) const
{
    return tree->getBoolAttribute (instrumentId, true);
}

void InstrumentPortraitPreferences::setVisible (const juce::String& instrumentId, bool visible)
{
    if (! getInstrumentIds().contains (instrumentId, false))
        return;

    // Re-reading first keeps flags that another instance has written since. If nothing readable is
    // there, the tree in memory is used and written out.
    if (auto onDisk = readFile())
        tree = std::move (onDisk);

    tree->setAttribute (instrumentId, visible ? 1 : 0);

    const auto text = tree->toString();

    if (! writeFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        KALVO_LOG_WARN ("Failed to save instrument portraits to %s", file.getFullPathName().toRawUTF8());

    sendChangeMessage();
}

std::unique_ptr<juce::XmlElement> InstrumentPortraitPreferences::readFile() const
{
    // A missing file is normal before the first change, so it is not logged, unlike one that fails
    // to parse.
    if (! file.existsAsFile())
        return {};

    juce::String reason;
    auto xml = BoundedXml::parseFile (file, {}, reason);

    if (xml == nullptr || ! xml->hasTagName (rootName))
    {
        KALVO_LOG_WARN ("Instrument portraits: %s is not read: %s", file.getFullPathName().toRawUTF8(),
                        (xml == nullptr ? reason : juce::String ("it holds no portrait settings")).toRawUTF8());
        return {};
    }

    return xml;
}

} // namespace kalvo
