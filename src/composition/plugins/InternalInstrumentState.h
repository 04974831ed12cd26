#pragma once

namespace kalvo
{

class PluginNode;

/** Pushes the sound a plug-in node keeps for its built-in plug-in into the live
    plug-in: the patch read from a project file or preset ("QuadrelPatch",
    "TaboraPatch", "LirunePatch", "DromkoPatch", "InternalEffectPatch"), and for
    the drum sampler its factory kit and the user's own samples. Values missing
    from a patch take their defaults; damaged ones too.

    Called once the node's plug-in exists (after a project is loaded and its
    plug-ins re-linked, after a preset is applied). Nothing happens for a type
    with no branch, a missing patch, or a plug-in of another class than the
    type implies. The node's unrestoredCustomSamples says how many of the
    user's samples could not be brought back (each is logged). Message thread.
*/
void applyInternalInstrumentState (PluginNode& node);

} // namespace kalvo
