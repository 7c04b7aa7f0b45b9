// The rasteriser's worker threads: one pool for the process, standard
// library threads that sleep between jobs. A job hands out its indices from
// one atomic counter; the calling thread works too and returns when every
// index is done. One job runs at a time (devices on several threads take
// turns).
//
// The pool is never destroyed (its threads sleep until the process ends), so
// a device released from a static destructor still finds it. A child made by
// fork() has none of the parent's threads: it starts a pool of its own.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Direct3D8/Direct3D8_Tiles.h"

namespace vxd3d8 {

namespace {

constexpr int MAX_THREADS = 64;

class WorkerPool {
public:
    WorkerPool() : m_pid(getpid()) {}
    pid_t Pid() const { return m_pid; }

    void Run(int threads, int count, const std::function<void(int)>& job)
    {
        std::lock_guard<std::mutex> one(m_run);
        const int helpers = std::min(threads, count) - 1;
        if (helpers <= 0) {
            for (int i = 0; i < count; ++i)
                job(i);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            while ((int)m_threads.size() < helpers) {
                const int index = (int)m_threads.size();
                m_threads.emplace_back([this, index] { Work(index); });
            }
            m_job = &job;
            m_count = count;
            m_next.store(0);
            m_helpers = helpers;
            m_busy = helpers;
            ++m_generation;
        }
        m_wake.notify_all();
        Drain(job, count);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_busy == 0; });
        m_job = nullptr;
    }

private:
    void Drain(const std::function<void(int)>& job, int count)
    {
        for (int i = m_next.fetch_add(1); i < count; i = m_next.fetch_add(1))
            job(i);
    }

    void Work(int index)
    {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_generation != seen; });
            seen = m_generation;
            if (index >= m_helpers) continue; // not wanted for this job
            const std::function<void(int)>* job = m_job;
            const int count = m_count;
            lock.unlock();
            Drain(*job, count);
            lock.lock();
            if (--m_busy == 0) m_done.notify_one();
        }
    }

    const pid_t m_pid;
    std::mutex m_run; // one job at a time
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    uint64_t m_generation = 0;
    const std::function<void(int)>* m_job = nullptr;
    int m_count = 0;
    std::atomic<int> m_next{0};
    int m_helpers = 0; // threads taking part in the current job
    int m_busy = 0;    // of those, still working
};

std::mutex g_pool_mutex;
WorkerPool* g_pool = nullptr;
// Pools inherited through fork(): their threads do not exist here; kept so that they stay reachable.
std::vector<WorkerPool*>* g_inherited = nullptr;

WorkerPool& Pool()
{
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    if (g_pool && g_pool->Pid() != getpid()) {
        if (!g_inherited) g_inherited = new std::vector<WorkerPool*>;
        g_inherited->push_back(g_pool);
        g_pool = nullptr;
    }
    if (!g_pool) g_pool = new WorkerPool;
    return *g_pool;
}

int EnvironmentThreads()
{
    const char* text = std::getenv("VEXOR_RASTER_THREADS");
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end != '\0' || n < 1) return 0;
    return (int)std::min<long>(n, MAX_THREADS);
}

} // namespace

int RasterThreadCount()
{
    const int configured = D3D8_GetConfig().rasterThreads;
    if (configured > 0) return std::min(configured, (int)MAX_THREADS);
    const int fromEnvironment = EnvironmentThreads();
    if (fromEnvironment > 0) return fromEnvironment;
    static const int cores = (int)std::max(1u, std::min(std::thread::hardware_concurrency(), (unsigned)MAX_THREADS));
    return cores;
}

void RunJobOnWorkers(int threads, int count, const std::function<void(int)>& job)
{
    if (count <= 0) return;
    if (threads <= 1 || count == 1) {
        for (int i = 0; i < count; ++i)
            job(i);
        return;
    }
    Pool().Run(threads, count, job);
}

} // namespace vxd3d8
