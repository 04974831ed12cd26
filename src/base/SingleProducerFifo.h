#pragma once

#include <juce_core/juce_core.h>

namespace kalvo
{

/** The positions of a lock-free ring over storage its owner keeps (audio
    channels, an array of records): exactly one producer thread and exactly one
    consumer thread, which may run at the same time.

    Capacity: capacity items can wait at once; the storage needs
    getStorageSize() (capacity + 1) items, indexed by the regions below.
    Full: a write reserves at most getFreeSpace() items; what does not fit is
    the producer's to drop (nothing is overwritten, nothing waits). Each side
    reserves a run as up to two regions (the second where the ring wraps), fills
    or reads them, then finishes: finishing a write publishes its items to the
    consumer, finishing a read hands their cells back to the producer.

    Threads: prepareToWrite and finishedWrite on the producer's thread,
    prepareToRead and finishedRead on the consumer's; getFreeSpace and
    getNumReady anywhere. setCapacity and reset only while neither side runs.
    Nothing allocates but the constructor and setCapacity.
*/
class SingleProducerFifo
{
public:
    /** A run of items in storage: [start1, start1 + size1) then [start2, start2 + size2). */
    struct Regions
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        int total() const noexcept { return size1 + size2; }
        /** The storage index of the run's first item (-1 for an empty run). */
        int first() const noexcept { return size1 > 0 ? start1 : (size2 > 0 ? start2 : -1); }
    };

    explicit SingleProducerFifo (int capacity) : fifo (juce::jmax (1, capacity) + 1) {}

    /** Neither side running: a new capacity, empty. */
    void setCapacity (int capacity) { fifo.setTotalSize (juce::jmax (1, capacity) + 1); }
    int getCapacity() const noexcept { return fifo.getTotalSize() - 1; }
    /** The items the owner's storage must hold. */
    int getStorageSize() const noexcept { return fifo.getTotalSize(); }

    /** Neither side running: drops everything waiting. */
    void reset() noexcept { fifo.reset(); }

    int getFreeSpace() const noexcept { return fifo.getFreeSpace(); }
    int getNumReady() const noexcept { return fifo.getNumReady(); }

    /** Producer: reserves up to count items (fewer when the ring is fuller). */
    Regions prepareToWrite (int count) const noexcept
    {
        Regions r;
        fifo.prepareToWrite (count, r.start1, r.size1, r.start2, r.size2);
        return r;
    }

    /** Producer: publishes count items of the last reservation. */
    void finishedWrite (int count) noexcept { fifo.finishedWrite (count); }

    /** Consumer: the oldest count items waiting (fewer when fewer wait). */
    Regions prepareToRead (int count) const noexcept
    {
        Regions r;
        fifo.prepareToRead (count, r.start1, r.size1, r.start2, r.size2);
        return r;
    }

    /** Consumer: frees count items of the last reservation. */
    void finishedRead (int count) noexcept { fifo.finishedRead (count); }

private:
    juce::AbstractFifo fifo;

    JUCE_DECLARE_NON_COPYABLE (SingleProducerFifo)
};

} // namespace kalvo
