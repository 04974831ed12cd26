#pragma once

#include "ui/canvas/SampleNodeComponent.h"
#include "ui/look/KalvoTheme.h"

namespace kalvo
{

/** A Waveform card. */
class WaveformNodeComponent : public SampleNodeComponent
{
public:
    explicit WaveformNodeComponent (CompositionNode* node) : SampleNodeComponent (node) {}
};

} // namespace kalvo
