#pragma once

#include "platform/RexLibrary.h"

#include <cstring>
#include <vector>

namespace kalvo::test
{

/** What a fake REX file holds; FakeRexLibrary reads it back. */
struct FakeRexLoop
{
    int numChannels = 2;
    int sampleRate = 44100;
    int tempoMilliBpm = 120000;
    int ppqLength = 15360;
    int numerator = 4, denominator = 4;
    std::vector<int> sliceLengths; // frames at the loop's own rate
    int failingSlice = -1; // this slice's render fails

    /** The bytes of a file: "FREX", the fields above as 32-bit words, the lengths. */
    juce::MemoryBlock toBytes() const
    {
        juce::MemoryOutputStream out;
        out.write ("FREX", 4);

        for (auto v : { numChannels, sampleRate, (int) sliceLengths.size(), tempoMilliBpm, ppqLength, numerator,
                        denominator, failingSlice })
            out.writeInt (v);

        for (auto l : sliceLengths)
            out.writeInt (l);

        return out.getMemoryBlock();
    }

    /** The value every frame of a slice renders as, on the left channel (the right is its negative). */
    static float sliceValue (int slice) { return 0.01f * (float) (slice + 1); }
};

/** A REX library for tests: it "opens" files written by FakeRexLoop::toBytes and renders
    each slice as a constant, scaled to the output rate. */
class FakeRexLibrary : public RexLibrary
{
public:
    bool initialise() override
    {
        ++initialiseCalls;
        running = true;
        return true;
    }
    void shutdown() override { running = false; }
    bool isRunning() const override { return running; }

    int createLoop (LoopHandle& handle, const void* data, size_t numBytes) override
    {
        handle = nullptr;

        if (numBytes < 36 || std::memcmp (data, "FREX", 4) != 0)
            return 101;

        juce::MemoryInputStream in (data, numBytes, false);
        in.skipNextBytes (4);
        auto loop = std::make_unique<FakeRexLoop>();
        loop->numChannels = in.readInt();
        loop->sampleRate = in.readInt();
        const auto slices = in.readInt();
        loop->tempoMilliBpm = in.readInt();
        loop->ppqLength = in.readInt();
        loop->numerator = in.readInt();
        loop->denominator = in.readInt();
        loop->failingSlice = in.readInt();

        if (loop->sampleRate <= 0)
            return 101; // a damaged file, as the library refuses it

        for (int i = 0; i < slices && ! in.isExhausted(); ++i)
            loop->sliceLengths.push_back (in.readInt());

        ++openLoops;
        handle = loop.release();
        return success;
    }

    int getLoopInfo (LoopHandle handle, LoopInfo& info) override
    {
        const auto& loop = *static_cast<FakeRexLoop*> (handle);
        info.numChannels = loop.numChannels;
        info.sampleRate = loop.sampleRate;
        info.numSlices = (int) loop.sliceLengths.size();
        info.tempoMilliBpm = loop.tempoMilliBpm;
        info.ppqLength = loop.ppqLength;
        info.timeSignatureNumerator = loop.numerator;
        info.timeSignatureDenominator = loop.denominator;
        return success;
    }

    int setOutputSampleRate (LoopHandle, int rate) override
    {
        outputRate = rate;
        return success;
    }

    int getSliceInfo (LoopHandle handle, int index, SliceInfo& info) override
    {
        const auto& loop = *static_cast<FakeRexLoop*> (handle);

        if (index < 0 || index >= (int) loop.sliceLengths.size())
            return 102;

        info.sampleLength = (int) ((juce::int64) loop.sliceLengths[(size_t) index] * outputRate / loop.sampleRate);
        return success;
    }

    int renderSlice (LoopHandle handle, int index, int numSamples, float* left, float* right) override
    {
        const auto& loop = *static_cast<FakeRexLoop*> (handle);

        if (index == loop.failingSlice)
            return 103;

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = FakeRexLoop::sliceValue (index);

            if (right != left) // a mono loop is rendered into one channel given twice
                right[i] = -FakeRexLoop::sliceValue (index);
        }

        return success;
    }

    void deleteLoop (LoopHandle& handle) override
    {
        delete static_cast<FakeRexLoop*> (handle);
        handle = nullptr;
        --openLoops;
    }

    bool running = false;
    int initialiseCalls = 0;
    int openLoops = 0;
    int outputRate = 44100;
};

} // namespace kalvo::test
