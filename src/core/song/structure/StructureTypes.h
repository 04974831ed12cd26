#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <random>
#include <vector>

namespace kalvo
{

class CompositionNode;
class PluginNode;

/** Roles of song sections; their names come from sectionRoleName. */
namespace SectionRole
{
enum : int
{
    intro = 0,
    verse = 1,
    preChorus = 2,
    chorus = 3,
    bridge = 4,
    breakdown = 5,
    buildup = 6,
    drop = 7,
    outro = 8,
    a = 9,
    b = 10,
    c = 11,
    d = 12,
    e = 13,
    loop = 14,
    variation = 15,
    breakRole = 16
};
}

/** Sound roles of note sources; their names come from elementKindName. */
namespace ElementKind
{
enum : int
{
    drums = 0,
    bass = 1,
    pad = 2,
    melody = 3,
    lead = 4
};
}

/** One entry of a template: bars starts at the minimum and may grow to maxBars. */
struct TemplateSection
{
    int role = SectionRole::verse;
    int bars = 8;
    int maxBars = 8;
    float energy = 0.5f;
};

struct SongStructureTemplate
{
    juce::String name;
    std::vector<TemplateSection> sections;
};

/** A note source taking part in a generation, with the chain it plays through. */
struct StructureElement
{
    int kind = ElementKind::melody;
    CompositionNode* node = nullptr;
    PluginNode* instrument = nullptr;
    std::vector<PluginNode*> effects;
    /** The last effect, else the instrument: its gain carries levels and fades. */
    PluginNode* finalNode = nullptr;
};

struct ProjectAnalysis
{
    std::vector<StructureElement> elements;
    int keyRoot = 0;
    juce::String scaleName { "Major" };
};

struct StructureOptions
{
    int templateIndex = 0;
    float targetMinutes = 5.0f;
    /** Reaches the generator; no step reads it yet. */
    float variationIntensity = 1.0f;
    /** 0 draws a seed. */
    std::uint64_t seed = 0;
    bool autoCreateMissing = true;
    /** Empty keeps the analysed scale. */
    juce::String scaleName;
    /** 0..11 replaces the analysed root. */
    int rootNote = -1;
};

/** The single random source of one generation (64-bit Mersenne Twister). */
class StructureRandom
{
public:
    explicit StructureRandom (std::uint64_t seed) : engine (seed), seed (seed) {}

    /** The seed the engine started from. */
    std::uint64_t getSeed() const noexcept { return seed; }

    std::uint64_t draw() { return engine(); }

    /** [0, 1) from the top 24 bits of one draw. */
    float uniform() { return (float) (engine() >> 40) / 16777216.0f; }
    float uniform (float lo, float hi) { return lo + (hi - lo) * uniform(); }

    /** from .. from + count - 1 without bias (count above 0). */
    int uniformInt (int from, int count)
    {
        const auto n = (std::uint64_t) count;
        const auto threshold = (0 - n) % n;

        for (;;)
        {
            const auto product = (unsigned __int128) engine() * n;
            if ((std::uint64_t) product >= threshold)
                return from + (int) (std::uint64_t) (product >> 64);
        }
    }

private:
    std::mt19937_64 engine;
    std::uint64_t seed;
};

} // namespace kalvo
