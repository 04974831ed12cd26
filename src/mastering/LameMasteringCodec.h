#pragma once

#include "mastering/MasteringCodec.h"

#include <memory>

namespace kalvo::mastering
{

/** MP3 at a constant 128, 192, 256 or 320 kbps with the LAME encoder. The decode
    that verifies it yields floating-point samples (libmpg123), so the overs that
    a 16-bit decoder would clip still reach the true-peak check. Encodes run in
    parallel; decodes hold one process-wide lock. */
class LameMasteringCodec final : public MasteringCodec
{
public:
    static std::shared_ptr<MasteringCodec> create();

    juce::String getName() const override;
    juce::String encodeAndDecode (const MasteringTake& source, const juce::File& encodedFile,
                                  const juce::File& decodedFile, int bitrateKbps, const CancelFlag* cancel) override;
};

} // namespace kalvo::mastering
