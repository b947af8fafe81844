#include "CProofWorker.h"

void CProofWorker::Start(CScramSha256::SSalting salting)
{
    Cancel();
    auto job = std::make_shared<SJob>();
    m_job = job;
    m_thread = std::jthread([this, job, salting = std::move(salting)](std::stop_token stop) {
        std::optional<QByteArray> key = CScramSha256::SaltedPassword(salting, stop);
        if (stop.stop_requested())
            return;
        {
            const std::lock_guard lock(job->mutex);
            job->key = std::move(key);
            job->done = true;
        }
        // This object outlives the thread: Cancel waits for it.
        QMetaObject::invokeMethod(this, "TakeResult", Qt::QueuedConnection);
    });
}

void CProofWorker::Cancel()
{
    m_job.reset();
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void CProofWorker::TakeResult()
{
    // A wake-up may come from a job cancelled since: only the current
    // job's key, once it is there, is handed on.
    if (!m_job)
        return;
    std::optional<QByteArray> key;
    {
        const std::lock_guard lock(m_job->mutex);
        if (!m_job->done)
            return;
        key = std::move(m_job->key);
    }
    Cancel();
    m_ready(key);
}
