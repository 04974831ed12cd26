/*
 * Empties a project, refills it from a tree and reconnects the nodes, turning a refusal or an
 * exception into false and a reason.
 */
#include "ui/window/ProjectRestore.h"

#include "base/Logger.h"
#include "core/project/KalvoProject.h"

#include <stdexcept>

namespace kalvo
{

bool replaceProjectContents (KalvoProject& project, const juce::ValueTree& tree, juce::String& failure)
{
    try
    {
        // The old nodes go before the tree is read, so a failure further down cannot bring them
        // back.
        project.removeAllNodes();

        if (! project.restoreFromState (tree))
        {
            failure = "the snapshot was refused";
            return false;
        }

        project.reconnectNodesAfterLoad();
        return true;
    }
    catch (const std::exception& e)
    {
        failure = e.what();
        KALVO_LOG_ERROR ("Exception restoring state (undo/redo): %s", e.what());
    }
    catch (...)
    {
        failure = "unknown error";
        KALVO_LOG_ERROR ("Unknown exception restoring state (undo/redo)");
    }

    return false;
}

} // namespace kalvo
