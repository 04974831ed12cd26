#pragma once

#include "ui/canvas/NodeComponent.h"

#include <memory>

namespace kalvo
{

class KalvoProject;

/** Builds the card class that belongs to a node's type code; none for the
    Playhead (2) and for unknown codes. The Mixer's card also gets the project. */
std::unique_ptr<NodeComponent> createNodeComponent (CompositionNode* node, KalvoProject* project);

} // namespace kalvo
