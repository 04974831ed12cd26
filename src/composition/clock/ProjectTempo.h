#pragma once

namespace kalvo
{

/** The project's base tempo and its Link mode, as the modulation of the tempo
    reads them: a modulated tempo moves the clock around the base tempo, and
    never while a Link session leads it. The project implements it.

    Threads: any.
*/
class ProjectTempo
{
public:
    virtual ~ProjectTempo() = default;

    /** The base tempo in BPM. */
    virtual double getTempo() const noexcept = 0;
    /** 0 with Link off. */
    virtual int getLinkMode() const noexcept = 0;
};

} // namespace kalvo
