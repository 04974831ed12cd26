/*
 * Hands the project either the working document's tree or the unread stored one; restore decides
 * which, and any edit or clear settles it for the document.
 */
#include "song/document/SongDocumentStore.h"

namespace kalvo::song
{

juce::String SongDocumentStore::restore (const juce::ValueTree& storedSong)
{
    unreadStoredSong = {};
    loadError.clear();

    if (! storedSong.isValid())
    {
        document = SongDocument();
        return {};
    }

    loadError = SongDocument::fromValueTree (document, storedSong);

    if (loadError.isNotEmpty())
    {
        document = SongDocument();
        // The copy detaches the kept tree from the caller's, since ValueTree objects share their
        // data.
        unreadStoredSong = storedSong.createCopy();
    }

    return loadError;
}

juce::ValueTree SongDocumentStore::save() const
{
    return unreadStoredSong.isValid() ? unreadStoredSong.createCopy() : document.toValueTree();
}

void SongDocumentStore::documentEdited()
{
    unreadStoredSong = {};
    loadError.clear();
}

void SongDocumentStore::clear()
{
    document = SongDocument();
    documentEdited();
}

} // namespace kalvo::song
