#pragma once

#include "mastering/MasteringCodec.h"
#include "mastering/WavDelivery.h"

namespace kalvo::mastering
{

struct CodecDeliverySettings
{
    juce::File file; // the encoded file to deliver
    int bitrateKbps = 320;
    double sampleRate = 44100.0; // of the encoder input; 0 keeps the take's rate
    bool requireCeiling = true; // trim up to three times, then refuse; false accepts and marks
    juce::File decodedFile; // optional decoded audition
    juce::File encoderInputFile; // optional encoder input audition
};

struct CodecDeliveryReport
{
    juce::String error; // empty on success
    juce::String file; // path of the delivered encoded file
    MasteringTake decodedTake, encoderInputTake; // the retained auditions, empty when none
    MeasurementReport measurement; // of the decoded audio of the accepted encode
    juce::String codecName;
    juce::String note;
    bool ceilingPassed = false;
    float preEncodeTrimDb = 0.0f; // 0 or below
    float renderTrimDb = 0.0f; // the encoder input's own trim to the ceiling, 0 or below
};

/** Renders the master once as float WAV, encodes and decodes it, measures the
    decoded audio and, while its true peak passes the ceiling, lowers the encoder
    input and encodes again (at most three trims). Targets are replaced only after
    the accepted attempt. Job thread. */
CodecDeliveryReport deliverEncoded (const MasteringTake& take, const MasteringState& state,
                                    const CodecDeliverySettings& settings, MasteringCodec& codec,
                                    const CancelFlag* cancel);

/** Multiplies the whole file by the gain (-100 dB or below: silence) and replaces it. */
juce::String applyCodecHeadroom (const MasteringTake& take, float gainDb, const CancelFlag* cancel);

} // namespace kalvo::mastering
