#pragma once

#include "CScramSha256.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Works out a SCRAM salted password on a thread of its own, so that the UI
// thread goes on through the server's iterations. The worker has only its
// copies of the bytes and hands the key back under a mutex; a queued
// wake-up without data brings it over to this object's thread, which calls
// ready with it. Cancel, a new Start and the destructor stop the worker and
// wait for it (it looks at the stop every few thousand rounds): what it
// found then is never handed on.
class CProofWorker : public QObject
{
    Q_OBJECT

public:
    // The salted password; none when it could not be worked out.
    using Ready = std::function<void(const std::optional<QByteArray>& saltedPassword)>;

    explicit CProofWorker(Ready ready) : m_ready(std::move(ready)) {}
    ~CProofWorker() override { Cancel(); }
    CProofWorker(const CProofWorker&) = delete;
    CProofWorker& operator=(const CProofWorker&) = delete;

    void Start(CScramSha256::SSalting salting);
    void Cancel();

private:
    struct SJob {
        std::mutex mutex;
        bool done = false;
        std::optional<QByteArray> key;
    };

    Q_INVOKABLE void TakeResult();

    Ready m_ready;
    std::shared_ptr<SJob> m_job;
    std::jthread m_thread;
};
