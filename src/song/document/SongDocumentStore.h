#pragma once

#include "song/document/SongDocument.h"

namespace kalvo::song
{

/** The project's song document as the project file keeps it.

    restore reads the project's "SongDocument" child (none: a new default
    document). A stored song that cannot be read (a newer version, too many
    items, damaged data) leaves a default document to work on, and its tree is
    kept as it was stored: save writes that tree back until the song is edited
    (documentEdited), so a save never replaces a song the user has not seen
    with an empty one.

    Message thread only.
*/
class SongDocumentStore
{
public:
    SongDocumentStore() = default;

    SongDocument& getDocument() noexcept { return document; }
    const SongDocument& getDocument() const noexcept { return document; }

    /** "" when read (or absent), else the reader's error text. */
    juce::String restore (const juce::ValueTree& storedSong);

    /** The document's tree, or the unread stored one. */
    juce::ValueTree save() const;

    /** The song changes from here on: an unread stored tree is given up. */
    void documentEdited();
    /** A new project: a default document, nothing kept. */
    void clear();

    bool hasUnreadStoredSong() const noexcept { return unreadStoredSong.isValid(); }
    const juce::String& getLoadError() const noexcept { return loadError; }

private:
    SongDocument document;
    juce::ValueTree unreadStoredSong;
    juce::String loadError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongDocumentStore)
};

} // namespace kalvo::song
