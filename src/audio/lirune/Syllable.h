#pragma once

#include <vector>

namespace kalvo
{

/** One phoneme of a syllable: its phoneme-table row and its share of the
    syllable's duration (the shares of a syllable sum to 1 where weighted). */
struct PhonemeStep
{
    int row = 0;
    float fraction = 1.0f;

    bool operator== (const PhonemeStep&) const = default;
};

/** What one note sings: its phonemes and how it sings them. */
struct Syllable
{
    std::vector<PhonemeStep> steps;
    bool accent = false; // written in capitals: F1 + 2 %, amplitude + 20 %
    bool hold = false; // "_": keep the last phoneme (the voice does so anyway)
    bool blank = false; // "," or "~": no phonemes; the note sings the neutral vowel
    bool glide = false; // ">" in brackets: each phoneme's values glide to the next one's

    bool operator== (const Syllable&) const = default;
};

using SyllableList = std::vector<Syllable>;

} // namespace kalvo
