#pragma once

#include "base/ClassTag.h"
#include "engine/EditItemID.h"

#include <juce_data_structures/juce_data_structures.h>

namespace kalvo::engine
{

class Edit;

/** A track of an edit: name, mute, solo and the processing switch. Message thread. */
class Track
{
    KALVO_CLASS_TAG_ROOT (Track)
public:
    Track (Edit&, const juce::ValueTree&);
    virtual ~Track() = default;

    Edit& edit;
    juce::ValueTree state;
    const EditItemID itemID;

    juce::String getName() const { return name.get(); }
    /** Names are kept to their first maxNameLength characters. */
    void setName (const juce::String&);

    bool isMuted (bool includeParents = false) const
    {
        juce::ignoreUnused (includeParents);
        return muted.get();
    }
    void setMute (bool);
    bool isSolo (bool includeParents = false) const
    {
        juce::ignoreUnused (includeParents);
        return solo.get();
    }
    void setSolo (bool);

    /** A track that is not processing is left out of playback entirely. */
    bool isProcessing (bool includeParents = false) const
    {
        juce::ignoreUnused (includeParents);
        return processing.get();
    }
    void setProcessing (bool);

    static constexpr int maxNameLength = 64;
    static const juce::Identifier trackTag, idProperty, nameProperty, muteProperty, soloProperty, processingProperty;

private:
    juce::CachedValue<juce::String> name;
    juce::CachedValue<bool> muted, solo, processing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Track)
};

} // namespace kalvo::engine
