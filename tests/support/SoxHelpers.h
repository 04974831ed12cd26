#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kalvo::test
{

/** The samples sox reads from a file, one row per frame; empty when sox cannot read it. */
inline std::vector<std::vector<float>> readWithSox (const juce::File& file)
{
    juce::ChildProcess sox;
    std::vector<std::vector<float>> frames;

    // Standard output only: sox's warnings are no samples.
    if (! sox.start (juce::StringArray { "sox", file.getFullPathName(), "-t", "dat", "-" },
                     juce::ChildProcess::wantStdOut))
        return frames;

    const auto text = sox.readAllProcessOutput();

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line.trim().isEmpty() || line.trimStart().startsWith (";"))
            continue;

        auto values = juce::StringArray::fromTokens (line.trim(), " \t", "");
        values.removeEmptyStrings();
        std::vector<float> frame;

        for (int i = 1; i < values.size(); ++i) // the first column is the time
            frame.push_back (values[i].getFloatValue());

        frames.push_back (frame);
    }

    return frames;
}

/** What soxi says (on its standard output) of a file for one option ("-r", "-c", "-b", "-s", "-e", "-t"), or empty. */
inline juce::String soxInfo (const juce::File& file, const char* option)
{
    juce::ChildProcess sox;
    return sox.start (juce::StringArray { "soxi", option, file.getFullPathName() }, juce::ChildProcess::wantStdOut)
               ? sox.readAllProcessOutput().trim()
               : juce::String();
}

} // namespace kalvo::test
