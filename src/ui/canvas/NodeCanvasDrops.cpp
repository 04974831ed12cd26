/*
 * Takes files dragged in from outside the canvas. While the drag hovers, a flag and a repaint
 * switch the drop overlay on and off; the drop itself sorts the paths by kind and hands them to
 * the `on...` callbacks. For audio and REX files the card under the pointer decides first, and a
 * file no waveform or slicer card claims is reported with a world position. No node is made here:
 * the callbacks do that work, and an unset one means the file is passed over.
 */
#include "ui/canvas/NodeCanvas.h"
#include "ui/canvas/FileDropRules.h"
#include "ui/canvas/SlicerNodeComponent.h"
#include "ui/canvas/WaveformNodeComponent.h"
#include "composition/nodes/NodeType.h"

namespace kalvo
{

bool NodeCanvas::isInterestedInFileDrag (const juce::StringArray& files)
{
    return FileDropRules::isInteresting (files);
}

void NodeCanvas::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragHover = true;
    repaint();
}

void NodeCanvas::fileDragExit (const juce::StringArray&)
{
    fileDragHover = false;
    repaint();
}

void NodeCanvas::filesDropped (const juce::StringArray& files, int x, int y)
{
    fileDragHover = false;
    repaint();

    // Stays fixed for the whole drop, so every file is tested against the same card; only `world`
    // moves on.
    const juce::Point<float> dropPixel ((float) x, (float) y);
    auto world = screenToWorld (dropPixel);

    for (const auto& path : files)
    {
        const juce::File file (path);
        const auto kind = FileDropRules::classify (path);

        if (kind == FileDropRules::Kind::midi)
        {
            if (onDroppedMidiFile)
                onDroppedMidiFile (file, world);

            // Steps aside for the next file: three MIDI files dropped at x = 100 are reported at
            // 100, 100 + step and 100 + 2 * step.
            world.x += dropSpacingWorldUnits;
            continue;
        }

        if (kind == FileDropRules::Kind::other)
            continue;

        auto* under = findNodeAt (dropPixel);

        if (dynamic_cast<WaveformNodeComponent*> (under) != nullptr)
        {
            auto* node = under->getNode();

            if (node == nullptr || node->getType() != NodeType::waveform)
                continue;

            // A REX loop is no audio file the Waveform could read.
            if (kind == FileDropRules::Kind::rexLoop)
            {
                if (onDroppedRexFile)
                    onDroppedRexFile (file, world);
            }
            else if (onAudioDroppedOnWaveform)
            {
                onAudioDroppedOnWaveform (file, node);
            }
            continue;
        }

        if (dynamic_cast<SlicerNodeComponent*> (under) != nullptr)
        {
            if (auto* node = under->getNode();
                node != nullptr && node->getType() == NodeType::slicer && onAudioDroppedOnSlicer)
                onAudioDroppedOnSlicer (file, node);

            // The card has claimed the file, so it must not also be reported as a new node below.
            continue;
        }

        if (kind == FileDropRules::Kind::rexLoop)
        {
            if (onDroppedRexFile)
                onDroppedRexFile (file, world);
        }
        else if (onDroppedAudioFile)
        {
            onDroppedAudioFile (file, world);
        }

        world.x += dropSpacingWorldUnits;
    }
}

} // namespace kalvo
