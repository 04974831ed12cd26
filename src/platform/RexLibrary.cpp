/*
 * Gives the loop operations default versions that fail with notAvailable, and supplies a library
 * that never starts; it overrides only the start, shutdown and running state, so its loop calls
 * all end in those defaults.
 */
#include "platform/RexLibrary.h"

#include "base/Logger.h"

namespace kalvo
{

int RexLibrary::createLoop (LoopHandle& handle, const void*, size_t)
{
    // Cleared even though the call fails, so the caller is not left with an uninitialised or stale
    // handle.
    handle = nullptr;
    return notAvailable;
}

int RexLibrary::getLoopInfo (LoopHandle, LoopInfo&) { return notAvailable; }
int RexLibrary::setOutputSampleRate (LoopHandle, int) { return notAvailable; }
int RexLibrary::getSliceInfo (LoopHandle, int, SliceInfo&) { return notAvailable; }
int RexLibrary::renderSlice (LoopHandle, int, int, float*, float*) { return notAvailable; }
void RexLibrary::deleteLoop (LoopHandle& handle) { handle = nullptr; }

namespace
{
/** The library is not built for this platform. */
class MissingRexLibrary : public RexLibrary
{
public:
    bool initialise() override
    {
        KALVO_LOG_INFO ("REX Shared Library missing: it is not available on this platform");
        return false;
    }

    void shutdown() override {}
    bool isRunning() const override { return false; }
};
} // namespace

std::unique_ptr<RexLibrary> RexLibrary::createForPlatform() { return std::make_unique<MissingRexLibrary>(); }

} // namespace kalvo
