#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

class KalvoProject;

/** Rebuilds the project's song from its scene arrangement: one song section per
    unmuted arrangement section (times its repeats), each holding one clip per
    musical endpoint in the state its scene stored. exact refuses crossfades and
    modulation automation the song cannot reproduce. Empty on success, else the
    reason; a failure part-way restores the song as it was. Message thread. */
juce::String convertArrangementIntoSong (KalvoProject& project, bool exact);

} // namespace kalvo
