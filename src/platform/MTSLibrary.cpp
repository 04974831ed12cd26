#include "platform/MTSLibrary.h"
#include "platform/LibMTSLoader.h"

namespace kalvo
{

namespace
{
/** Stands in for the service when its library is not installed. */
class MissingMTSLibrary final : public MTSLibrary
{
public:
    bool isAvailable() const override { return false; }
    // Reports success with no service behind it; hasMaster() stays false, so such a client still
    // finds nothing to follow.
    bool registerClient() override { return true; }
    void deregisterClient() override {}
    bool hasMaster() const override { return false; }
    bool shouldFilterNote (int, int) const override { return false; }
    double getRetuningSemitones (int, int) const override { return 0.0; }
    juce::String getScaleName() const override { return {}; }
    void registerMaster() override {}
    void deregisterMaster() override {}
    int getNumClients() const override { return 0; }
    void setNoteTunings (const double*) override {}
    void setScaleName (const juce::String&) override {}
    void clearNoteFilter() override {}
    void filterNote (bool, int, int) override {}
};
}

std::unique_ptr<MTSLibrary> MTSLibrary::createMissing() { return std::make_unique<MissingMTSLibrary>(); }

std::unique_ptr<MTSLibrary> MTSLibrary::load()
{
    auto loaded = std::make_unique<LibMTSLoader> (LibMTSLoader::libraryName);

    if (loaded->isAvailable())
        return loaded;

    return createMissing();
}

} // namespace kalvo
