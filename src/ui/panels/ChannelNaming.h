#pragma once

namespace kalvo
{

class CompositionNode;
class KalvoProject;

/** The node a mixer channel is named after: up a chain of effect plug-in nodes,
    each followed through its first input, to the source at its head. A cycle
    of effects stops where it would come round again. Null for a null source. */
CompositionNode* channelNamingNode (KalvoProject& project, CompositionNode* source);

} // namespace kalvo
