// libFuzzer target: any bytes as a ".klv" project file, through the loader the
// user's open command takes (bounded parse, checks, migrations, the embedded
// edit, restore), the reconnection, a save with the edit and an undo restore.
#include "FuzzEnvironment.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& environment = kalvo::fuzz::FuzzEnvironment::get();
    auto& project = *environment.project;
    const auto file = environment.folder.getChildFile ("input.klv");

    if (! file.replaceWithData (data, size))
        return 0;

    if (project.loadFromFile (file))
    {
        project.reconnectNodesAfterLoad();

        const auto snapshot = project.saveToStateWithEdit();

        if (project.restoreFromState (snapshot))
            project.reconnectNodesAfterLoad();
    }

    return 0;
}
