/*
 * Compresses blocks on a single background thread. Submit queues a shared job under the mutex and
 * wakes Run, which takes jobs in order of arrival and has Pack store the result in the job and
 * raise its done flag.
 */
#include "CBlockPacker.h"

#include <lz4.h>

#include <cstring>

CBlockPacker& CBlockPacker::Instance()
{
    // Never destroyed: a buffer may still hand over a block while statics go.
    static CBlockPacker* const packer = new CBlockPacker;
    return *packer;
}

// The thread may enter Run at once; m_thread is declared last, so the mutex, condition and queue
// are built before it starts.
CBlockPacker::CBlockPacker() : m_thread([this] { Run(); })
{
    m_thread.detach();
}

void CBlockPacker::Submit(std::shared_ptr<SJob> job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CBlockPacker::Run()
{
    for (;;) {
        std::shared_ptr<SJob> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The mutex is free again here, so Submit does not wait for a compression.
        Pack(*job);
    }
}

void CBlockPacker::Pack(SJob& job)
{
    thread_local std::unique_ptr<char[]> scratch;
    thread_local int scratchSize = 0;
    const int bound = LZ4_compressBound(static_cast<int>(job.size));
    if (bound > scratchSize) {
        scratch = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(bound));
        scratchSize = bound;
    }
    const int packed =
        LZ4_compress_default(job.plain.get(), scratch.get(), static_cast<int>(job.size), bound);
    // Text that does not shrink by an eighth stays as it is.
    if (packed > 0 && static_cast<std::uint32_t>(packed) <= job.size - job.size / 8) {
        // For a size of 800 the limit is 700: 700 packed bytes are kept, 701 are not.
        job.packed = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(packed));
        std::memcpy(job.packed.get(), scratch.get(), static_cast<std::size_t>(packed));
        job.packedSize = static_cast<std::uint32_t>(packed);
    }
    job.plain.reset();
    job.done.store(true, std::memory_order_release);
    job.done.notify_all();
}
