#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>

// What the connection needs of the session. Every call arrives on the
// user-interface thread, in the order the worker made them.
class ISessionHost
{
public:
    virtual ~ISessionHost() = default;

    // A progress or error line: Debug, then Status, in ModeColor.
    virtual void ShowConnectionMessage(const QString& text) = 0;
    // The echo of a sent line in Debug.
    virtual void ShowSentLine(const QString& echo) = 0;
    // "Not connected!" in Status.
    virtual void ShowNotConnected() = 0;
    // Complete lines from the server, in arrival order.
    virtual void LinesReceived(const QStringList& lines) = 0;
    // Thirty seconds have passed: time for the keep-alive query.
    virtual void KeepAliveDue() = 0;
    // The keep-alive probe went onto the wire at that moment.
    virtual void ProbeWritten(std::chrono::steady_clock::time_point) {}
    // The certificate's issuer is not trusted and ServerSecureBehaviour asks.
    virtual bool AskUntrustedIssuer() = 0;
    // The TLS handshake presented the client certificate; comes before the
    // connection's first line.
    virtual void ClientCertificatePresented() {}
    // The TLS handshake found the server's certificate issued by a trusted
    // authority (not one accepted by leave); comes before the first line.
    virtual void TrustedCertificate() {}
    // The connection could not be made, broke or was given up; the session
    // disconnects and may make it again.
    virtual void ConnectionEnded() = 0;
};
