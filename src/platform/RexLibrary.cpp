#include "platform/RexLibrary.h"

#include "base/Logger.h"

namespace kalvo
{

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
