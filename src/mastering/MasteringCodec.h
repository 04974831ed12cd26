#pragma once

#include "audio/mastering/MasteringTake.h"
#include "mastering/CancelFlag.h"

namespace kalvo::mastering
{

/** Encodes a PCM take to a compressed file and decodes that file back into a
    32-bit float WAV of exactly the take's length, aligned sample for sample, so
    that a delivery can be measured after a real decode.

    Implementations may be called from several job threads at once. */
class MasteringCodec
{
public:
    virtual ~MasteringCodec() = default;

    /** The codec's name as the delivery report shows it. */
    virtual juce::String getName() const = 0;

    /** Both outputs go through temporary files beside their targets and replace
        them only when both are complete. Returns an error text, empty on success. */
    virtual juce::String encodeAndDecode (const MasteringTake& source, const juce::File& encodedFile,
                                          const juce::File& decodedFile, int bitrateKbps, const CancelFlag* cancel) = 0;
};

} // namespace kalvo::mastering
