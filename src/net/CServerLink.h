#pragma once

#include "CConnection.h"
#include "CLineFramer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class ISessionHost;

// What a connection is opened with, copied when it starts so the worker never
// reads settings the user may be changing.
struct SConnectParams {
    QString server;
    int port = 6667;
    bool secure = false;
    int secureBehaviour = 0;
    QString password;
    QString nick;
    QString ident;
    QString realname;
};

// The connection to the IRC server and its worker thread: registration,
// reading and framing, keep-alive, and the writer used by both threads.
//
// The worker never touches the session. What it has for the user interface
// is posted to the UI thread's event queue, tagged with its own connection so
// that nothing of an old connection reaches a new one. Where it must wait for
// the UI thread (received lines, the certificate question) it also leaves the
// wait when told to stop, so a Disconnect run while lines are being handled
// never deadlocks.
class CServerLink : public QObject
{
    Q_OBJECT

public:
    explicit CServerLink(ISessionHost& host);
    ~CServerLink() override;

    void Connect(const SConnectParams& params);
    // Stops the worker (abandoning it after about five seconds), closes the
    // socket and reports; true when a connection had been open.
    bool Disconnect();
    // Any thread. The line is cut before a CR, LF or zero byte, so that text
    // from elsewhere can never become a second command on the wire.
    void SendLine(const QString& text);

    bool IsOpen() const;
    bool IsWorkerActive() const;

    // For tests: the keep-alive interval.
    void SetKeepAliveInterval(std::chrono::milliseconds interval) { m_keepAlive = interval; }

    // The bytes SendLine puts on the wire for text (line end included).
    static QByteArray EncodeLine(const QString& text, int codepage);

    struct SShared;

    // The worker's hand-overs, run on the UI thread.
    void ShowNotConnected();
    void ShowSentLine(const QString& echo);
    void DeliverLines(const QStringList& lines);
    void KeepAliveDue();
    bool AskUntrustedIssuer();
    void EndConnection();

private:
    bool IsCurrent(const SShared* shared) const { return m_current.get() == shared; }

    ISessionHost& m_host;
    std::shared_ptr<SShared> m_current;
    std::thread m_thread;
    std::chrono::milliseconds m_keepAlive{30000};
};
