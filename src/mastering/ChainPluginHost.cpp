/*
 * Builds a table of callbacks that forward to one chain plug-in, its bridge's analyser and its
 * preview player. The state, meters and session are fetched anew at each call, while the capture
 * service, codec and folder are fixed when the bundle is made.
 */
#include "mastering/ChainPluginHost.h"

namespace kalvo::mastering
{

MasteringChainHost makeChainPluginHost (MasteringChainPlugin& plugin, const juce::File& folder,
                                        std::shared_ptr<MasteringCodec> codec,
                                        std::function<void (bool complete)> notifyEdited)
{
    // Every callback that uses the raw pointer also captures a copy of this counted reference,
    // which keeps that pointer valid even when a callback is copied out of the bundle.
    const engine::Plugin::Ptr keep (&plugin);
    auto* chain = &plugin;

    MasteringChainHost host;
    host.getState = [keep, chain] { return chain->getState(); };
    host.setState = [keep, chain] (const MasteringState& s) { chain->setState (s); };
    host.getMeterSnapshot = [keep, chain] { return chain->getMeterSnapshot(); };
    host.getVisualSnapshot = [keep, chain] { return chain->getBridge().getAnalyser().makeVisualSnapshot(); };
    host.setAnalysisActive = [keep, chain] (bool on) { chain->getBridge().getAnalyser().setActive (on); };
    host.getProcessSpec = [keep, chain] { return chain->getProcessSpec(); };
    host.getSessionTree = [keep, chain] { return chain->getSessionState(); };
    host.setSessionTree = [keep, chain] (const juce::ValueTree& t) { chain->setSessionState (t); };
    host.capture = plugin.getCaptureService();
    host.codec = std::move (codec);
    host.setPreview = [keep, chain] (std::shared_ptr<MasteringPreview> p)
    { chain->getBridge().getPreviewPlayer().setPreview (std::move (p)); };
    // The player takes the mode as a plain int, so the enum's numeric values matter here.
    host.setPreviewMode = [keep, chain] (PreviewMode mode, bool matched)
    { chain->getBridge().getPreviewPlayer().setPreviewMode ((int) mode, matched); };
    host.notifyEdited = std::move (notifyEdited);
    host.folder = folder;
    return host;
}

} // namespace kalvo::mastering
