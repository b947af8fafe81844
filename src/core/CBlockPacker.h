#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// Packs full scrollback blocks with LZ4 on a thread of its own, so that in a
// flood the UI thread only hands each block over and takes the result back.
class CBlockPacker
{
public:
    struct SJob {
        // The block's bytes, shared with the buffer that keeps reading them.
        std::shared_ptr<const char[]> plain;
        std::uint32_t size = 0;
        // Set before done: the packed bytes, none when packing saves too little.
        std::unique_ptr<char[]> packed;
        std::uint32_t packedSize = 0;
        std::atomic<bool> done{false};
    };

    // The one packer; it lives until the process ends.
    static CBlockPacker& Instance();

    void Submit(std::shared_ptr<SJob> job);

private:
    CBlockPacker();
    void Run();
    static void Pack(SJob& job);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<SJob>> m_queue;
    std::thread m_thread;
};
