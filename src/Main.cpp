#include "KalvoApplication.h"

#include <string>
#include <vector>

// Registers the application object with JUCE and runs its message loop. The
// application keeps the arguments' bytes as they are, since a file's name need
// not be UTF-8; JUCE, which reads its arguments as UTF-8 and mis-sizes its copy
// of bytes that are not (an overlong NUL overruns it), gets each such byte
// written out as \xNN.
int main (int argc, char* argv[])
{
    KalvoApplication::keepLaunchArguments (argc, argv);

    std::vector<std::string> asText;
    for (int i = 0; i < argc; ++i)
        asText.push_back (kalvo::LaunchFileRules::displayText (argv[i]).toStdString());

    std::vector<const char*> juceArguments;
    for (const auto& argument : asText)
        juceArguments.push_back (argument.c_str());
    juceArguments.push_back (nullptr);

    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return KalvoApplication::createInstance(); };
    return juce::JUCEApplicationBase::main (argc, juceArguments.data());
}
