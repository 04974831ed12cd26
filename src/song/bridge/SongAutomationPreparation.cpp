/*
 * Renders modulation control streams in the background and takes them over on the message thread.
 * prepare compares the document's modulation inputs with those of the last start; where they
 * differ, it raises the generation and queues a job with its own request. finished keeps a
 * successful result if its generation is still current. Cancelling works in two ways: the flag
 * stops a job from posting, and the raised generation turns away a result already posted.
 */
#include "song/bridge/SongAutomationPreparation.h"

#include "composition/modulation/ModulationMatrix.h"
#include "song/document/SongDocument.h"
#include "song/bridge/SongParameterBridge.h"
#include "song/parameters/SongParameterIds.h"
#include "song/bridge/SongProjectAccess.h"
#include "song/document/SongUuid.h"

#include <cmath>

namespace kalvo::song
{

namespace
{
// Length in beats and tempo count as unchanged within this distance: 120 and 120.00000000001 BPM
// differ by 1e-11 and start no render.
constexpr double sameValueTolerance = 1.0e-10;
const juce::Identifier modulationAutomationType ("ModulationAutomation");
}

bool isModulationParameterId (const juce::String& id)
{
    return id.startsWith (SongParameterIds::sourcePrefix) || id == SongParameterIds::routeDepth
           || id == SongParameterIds::routeRateMultiplier || id == SongParameterIds::routeBypassed;
}

SongAutomationPreparation::SongAutomationPreparation (SongProjectAccess& p, std::function<void()> done)
    : project (p), projectToken (p.getAliveToken()), onFinished (std::move (done))
{
}

SongAutomationPreparation::~SongAutomationPreparation() { shutdown(); }

void SongAutomationPreparation::prepare (const SongDocument& document, const std::vector<ParameterAddress>& targets)
{
    if (projectToken.expired())
    {
        lastError = SongParameterBridge::projectGoneText;
        return;
    }

    juce::ValueTree matrixTree;

    {
        const juce::ScopedLock sl (project.getProjectLock());
        matrixTree = project.getModulationMatrix().toValueTree();
    }

    juce::ValueTree lanesTree (modulationAutomationType);
    SongAutomationLanes lanes;

    for (const auto& lane : document.automation)
    {
        if (! isModulationParameterId (lane.address.parameterId))
            continue;

        lanesTree.appendChild (lane.toValueTree(), nullptr);
        lanes.push_back (lane);
    }

    const auto endBeat = document.getContentEndBeat();
    const auto tempo = document.tempo;
    const auto projectSeed = project.getRandomSeed();
    const auto seed = projectSeed != 0 ? projectSeed : (std::uint64_t) SongUuid::toHex (document.id).hashCode64();

    // Returning here leaves preparing and lastError as they are: a running render goes on, and a
    // failed one keeps reporting its error.
    if (matrixTree.isEquivalentTo (modulationSnapshot) && lanesTree.isEquivalentTo (modulationLanes)
        && std::abs (endBeat - preparedEndBeat) < sameValueTolerance
        && std::abs (tempo - preparedTempo) < sameValueTolerance && seed == preparedSeed
        && document.withoutLegacyAutomation == preparedWithoutLegacyAutomation)
        return;

    cancelFlag->store (true);
    // The old job keeps the old flag, now true. Setting that flag back to false for the new job
    // could revive the old one.
    cancelFlag = std::make_shared<std::atomic<bool>> (false);
    ++generation;
    modulationSnapshot = matrixTree;
    modulationLanes = lanesTree;
    preparedEndBeat = endBeat;
    preparedTempo = tempo;
    preparedSeed = seed;
    preparedWithoutLegacyAutomation = document.withoutLegacyAutomation;
    lastError.clear();
    preparing = false;

    const auto routes = matrixTree.getChildWithName ("Routes");

    if (! routes.isValid() || routes.getNumChildren() == 0)
    {
        // Without routes there is nothing to render, so preparing stays false, onFinished is not
        // called and the caller can go on at once.
        controlStreams.clear();
        return;
    }

    if (worker == nullptr)
        worker = std::make_unique<juce::ThreadPool> (1);

    if (token == nullptr)
        token = std::make_shared<int> (0);

    preparing = true;

    ControlStreamRequest request;
    request.matrixTree = matrixTree;
    request.targets = targets;
    request.lanes = std::move (lanes);
    request.tempoBpm = tempo;
    request.lengthBeats = endBeat;
    request.seed = seed;
    request.withoutLegacyAutomation = document.withoutLegacyAutomation;
    request.cancelFlag = cancelFlag;

    worker->addJob (
        [this, weak = std::weak_ptr<int> (token), jobGeneration = generation, request = std::move (request)]
        {
            ControlStreamMap streams;
            auto error = buildDeterministicControlStream (request, streams);

            if (request.cancelFlag->load())
                return;

            juce::MessageManager::callAsync (
                [this, weak, jobGeneration, error = std::move (error), streams = std::move (streams)]() mutable
                {
                    // shutdown resets the token on this same thread, so a live token means the
                    // object exists for the whole call.
                    if (weak.lock() != nullptr)
                        finished (jobGeneration, error, std::move (streams));
                });
        });
}

void SongAutomationPreparation::finished (juce::uint64 jobGeneration, const juce::String& error,
                                          ControlStreamMap streams)
{
    if (jobGeneration != generation)
        return;

    // Cleared before onFinished, whose receiver may call activate and must no longer find a render
    // running.
    preparing = false;
    lastError = error;

    if (error.isEmpty())
        controlStreams = std::move (streams);

    if (onFinished)
        onFinished();
}

void SongAutomationPreparation::cancel()
{
    if (! preparing)
        return;

    cancelFlag->store (true);
    ++generation;
    preparing = false;
    // With an empty snapshot the next prepare finds a difference and starts again, even for the
    // same document.
    modulationSnapshot = {};
}

void SongAutomationPreparation::forgetResult()
{
    modulationSnapshot = {};
    controlStreams.clear();
}

void SongAutomationPreparation::shutdown()
{
    // The token goes first, so that a result already posted does nothing. The wait below has no
    // time limit (-1), which keeps a job from outliving this object.
    token.reset();
    cancelFlag->store (true);

    if (worker != nullptr)
    {
        worker->removeAllJobs (true, -1);
        worker.reset();
    }

    controlStreams.clear();
    modulationSnapshot = {};
    modulationLanes = {};
}

} // namespace kalvo::song
