#pragma once

#include "ui/editors/SongAutomationHost.h"

namespace kalvo
{

class KalvoProject;

/** The song automation of a project, as its editor panels and the mastering
    panel reach it: the song controller's parameter registry, and its lanes.
    Holds the project only; the controller is looked up at every call, so a
    project without one ties nothing to automation. Message thread. */
class ProjectSongAutomation final : public SongAutomationHost
{
public:
    /** Not owned; may be null. */
    explicit ProjectSongAutomation (KalvoProject* project) noexcept : project (project) {}

    void setProject (KalvoProject* p) noexcept { project = p; }

    song::SongParameterRegistry* getParameterRegistry() override;
    /** Finds or makes the lane; the controller tells its views to show it. */
    void showAutomationLane (const song::ParameterAddress& address, const juce::Uuid& scopeId) override;

private:
    KalvoProject* project;
};

} // namespace kalvo
