#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvo
{

class KalvoEngine;

/** The "Plugins" dialog: the engine host's known plug-ins with JUCE's scanning
    buttons. Scans use the out-of-process scanner; files that failed and have
    changed since are tried again. Message thread; returns the dialog (it deletes
    itself when closed). */
juce::DialogWindow* showPluginList (KalvoEngine&);

/** The "Audio Settings" dialog over the engine host's device manager. Message thread. */
juce::DialogWindow* showAudioSettings (KalvoEngine&);

} // namespace kalvo
