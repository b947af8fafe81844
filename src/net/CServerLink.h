#pragma once

#include "CConnection.h"
#include "CLineFramer.h"
#include "COutbox.h"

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
    // An absolute path; a TLS connection presents it when the server asks.
    QString clientCertificate;
    // What the connection's lines are read and written in (Codepage), until
    // SetCodepage.
    int codepage = 0;
    // Off: every line goes at once (FloodProtection).
    bool floodProtection = true;
};

// The connection to the IRC server and its worker thread: registration,
// reading and framing, keep-alive, and the writer used by both threads.
//
// The worker never touches the session. What it has for the user interface
// goes into its connection's queue under a mutex, and the UI thread drains
// that queue when a wake-up posted to its event loop arrives, so nothing of
// an old connection reaches a new one. Where it must wait for the UI thread
// (received lines, the certificate question) it also leaves the wait when
// told to stop, so a Disconnect run while lines are being handled never
// deadlocks.
//
// Only the worker writes to the socket: SendLine queues the line and returns
// at once, so a server that stops reading can never freeze the UI thread.
class CServerLink : public QObject
{
    Q_OBJECT

public:
    explicit CServerLink(ISessionHost& host);
    ~CServerLink() override;

    using Clock = std::chrono::steady_clock;

    void Connect(const SConnectParams& params);
    // Stops the worker (abandoning it after about five seconds), closes the
    // socket and reports; true when a connection had been open. The queue
    // gets kFlushOnDisconnect, or until flushBy where that comes first:
    // links closed together share one wait.
    bool Disconnect(Clock::time_point flushBy = Clock::time_point::max());
    // The line is cut before a CR, LF or zero byte, so that text from
    // elsewhere can never become a second command on the wire, and queued
    // for the worker, paced unless it may go ahead (see COutbox).
    void SendLine(const QString& text);
    // The keep-alive: ahead of paced lines, never queued twice, and the
    // host hears when it was written (ProbeWritten).
    void SendProbe(const QString& text);

    // The open connection's lines from now on: those sent after it are
    // encoded in codepage (those queued before keep their bytes), and each
    // line whose end arrives after it is decoded in it.
    void SetCodepage(int codepage);

    bool IsOpen() const;
    bool IsWorkerActive() const;
    // The server welcomed us (001): the registration limit no longer applies.
    void Welcomed();

    // A connection given up: nothing received for this long, or no welcome
    // this long after connecting.
    static constexpr std::chrono::milliseconds kSilenceLimit{90000};
    static constexpr std::chrono::milliseconds kWelcomeLimit{60000};

    // For tests: the keep-alive interval, the pace of sent lines, and the
    // limits of connect, handshake, a stalled write, a silent server and the
    // welcome. They apply from the next Connect.
    void SetKeepAliveInterval(std::chrono::milliseconds interval) { m_keepAlive = interval; }
    void SetPacing(int burst, std::chrono::milliseconds interval)
    {
        m_burst = burst;
        m_interval = interval;
    }
    void SetTimeouts(int openMs, int sendStallMs)
    {
        m_openTimeoutMs = openMs;
        m_sendStallMs = sendStallMs;
    }
    void SetSilenceLimits(std::chrono::milliseconds silence, std::chrono::milliseconds welcome)
    {
        m_silenceLimit = silence;
        m_welcomeLimit = welcome;
    }
    // How long Disconnect waits for the queued lines to go out.
    static constexpr std::chrono::milliseconds kFlushOnDisconnect{2000};

    // The bytes SendLine puts on the wire for text (line end included).
    static QByteArray EncodeLine(const QString& text, int codepage);

    struct SShared;

    // Runs what the worker handed over, in order; the worker's wake-up.
    Q_INVOKABLE void DrainInbox();

    // The worker's hand-overs, run on the UI thread.
    void ShowNotConnected();
    void ShowSentLine(const QString& echo);
    void DeliverLines(const QStringList& lines);
    void KeepAliveDue();
    bool AskUntrustedIssuer();
    void CertificatePresented();
    void CertificateTrusted();
    void EndConnection();
    // "Not sent: <line>" in Status for the first few lines thrown away.
    void ReportNotSent(const QStringList& shown);

private:
    void Send(const QString& text, bool probe);

    ISessionHost& m_host;
    std::shared_ptr<SShared> m_current;
    std::thread m_thread;
    std::chrono::milliseconds m_keepAlive{30000};
    int m_burst = COutbox::kBurst;
    std::chrono::milliseconds m_interval = COutbox::kInterval;
    int m_openTimeoutMs = CConnection::kOpenTimeoutMs;
    int m_sendStallMs = CConnection::kSendStallMs;
    std::chrono::milliseconds m_silenceLimit = kSilenceLimit;
    std::chrono::milliseconds m_welcomeLimit = kWelcomeLimit;
};
