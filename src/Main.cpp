#include "KalvoApplication.h"

// Registers the application object with JUCE and runs its message loop. The
// arguments' bytes are kept first: JUCE reads them as UTF-8 text, which a
// file's name need not be.
int main (int argc, char* argv[])
{
    KalvoApplication::keepLaunchArguments (argc, argv);
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return KalvoApplication::createInstance(); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
