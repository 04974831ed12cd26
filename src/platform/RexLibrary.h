#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kalvo
{

/** The REX loop library that .rex and .rx2 files need. The engine host starts
    it once and shuts it down when it goes; without it REX files fail to load.

    The loop operations mirror the library's own calls: each returns
    `success` (1) or the library's error code, and a loop handle made by
    createLoop is given back to deleteLoop. Values the library reports are
    outside input: callers check them. Message thread.
*/
class RexLibrary
{
public:
    virtual ~RexLibrary() = default;

    /** Starts the library; true when it runs (also when it was already started). */
    virtual bool initialise() = 0;

    /** Shuts a started library down; otherwise does nothing. */
    virtual void shutdown() = 0;

    virtual bool isRunning() const = 0;

    //==============================================================================
    using LoopHandle = void*;

    static constexpr int success = 1;
    /** What the operations return while no library is loaded. */
    static constexpr int notAvailable = 100;

    /** A loop's facts as the library reports them. */
    struct LoopInfo
    {
        int numChannels = 0;
        int sampleRate = 0;
        int numSlices = 0;
        int tempoMilliBpm = 0; // thousandths of a BPM
        int ppqLength = 0;
        int timeSignatureNumerator = 0, timeSignatureDenominator = 0;
    };

    struct SliceInfo
    {
        int ppqPosition = 0;
        int sampleLength = 0; // at the output rate
    };

    virtual int createLoop (LoopHandle& handle, const void* fileData, size_t numBytes);
    virtual int getLoopInfo (LoopHandle, LoopInfo&);
    virtual int setOutputSampleRate (LoopHandle, int sampleRate);
    virtual int getSliceInfo (LoopHandle, int sliceIndex, SliceInfo&);
    /** Renders a slice into two channel pointers of numSamples each. */
    virtual int renderSlice (LoopHandle, int sliceIndex, int numSamples, float* left, float* right);
    virtual void deleteLoop (LoopHandle&);

    /** The platform's library. On Linux there is none: it reports itself missing. */
    static std::unique_ptr<RexLibrary> createForPlatform();
};

} // namespace kalvo
