#include "PendingLaunchFile.h"

namespace kalvo
{

juce::File pendingLaunchFile;

} // namespace kalvo
