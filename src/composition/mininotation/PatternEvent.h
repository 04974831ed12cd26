#pragma once

namespace kalvo::mininotation
{

/** One event of a pattern query; a plain value. */
struct PatternEvent
{
    double start = 0.0; // absolute time (beats for the live-code node)
    double duration = 0.0; // the sounding length: the span times the gate
    int note = 60;
    float velocity = 0.8f;
    float gate = 0.9f;
    bool velocitySet = false;
    bool gateSet = false;
    float decimalValue = 0.0f;
    double value = 0.0;
};

} // namespace kalvo::mininotation
