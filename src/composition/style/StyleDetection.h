#pragma once

#include "composition/notes/Note.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace kalvo
{

/** Melodic outline codes, shared with the generator's contour rule. */
enum ContourShape
{
    contourFree = 0,
    contourAscending = 1,
    contourDescending = 2,
    contourArch = 3,
    contourValley = 4,
    contourRandomWalk = 5,
    contourPendulum = 6
};

struct DetectedKey
{
    juce::String scaleName { "Major" };
    int root = 0;
};

struct DetectedContour
{
    int shape = contourFree;
    float strength = 0.0f;
};

/** Pearson correlation in single precision; 0 for lists of different or zero
    length, and when the deviations are too small to divide by. */
float pearsonCorrelation (const std::vector<float>& a, const std::vector<float>& b);

/** Correlation of the histogram rotated to start at pitch class k with a key profile. */
float keyProfileCorrelation (const std::array<float, 12>& histogram, const std::array<float, 12>& profile, int k);

/** Scale and root that best explain a pitch-class histogram (major/minor first,
    then the other built-in scales when they fit clearly better). */
DetectedKey detectKey (const std::array<float, 12>& histogram);

/** Classifies the outline of notes sorted by start. */
DetectedContour detectContour (const std::vector<Note>& sortedNotes);

/** Typical phrase length of notes sorted by start: 1, 2, 4, 8 or 16 beats. */
double estimatePhraseLength (const std::vector<Note>& sortedNotes);

} // namespace kalvo
