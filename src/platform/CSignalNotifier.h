#pragma once

#include <QObject>

#include <csignal>
#include <initializer_list>
#include <utility>
#include <vector>

class QSocketNotifier;

// Turns the given POSIX signals into a Qt signal on the event loop. The
// handler only writes the signal number into a pipe; everything else runs
// later on the thread that made this object. One instance per process.
class CSignalNotifier : public QObject
{
    Q_OBJECT

public:
    explicit CSignalNotifier(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    ~CSignalNotifier() override;

    bool IsActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void Received(int signalNumber);

private:
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
    std::vector<std::pair<int, struct sigaction>> m_previous;
};
