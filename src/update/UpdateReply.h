#pragma once

#include <QByteArray>
#include <QString>

// The maker's web server that knows the newest version. Reached over plain
// HTTP; the environment variable TARVO_UPDATE_SERVER=host:port replaces it
// (for tests, and for packagers who run a server of their own).
inline constexpr char kUpdateServer[] = "update.tarvo-irc.org";
inline constexpr int kUpdatePort = 80;
inline constexpr int kUpdateBufferSize = 10240;

struct SUpdateServer {
    QByteArray host;
    int port = kUpdatePort;
};

// kUpdateServer, or what TARVO_UPDATE_SERVER names. An override that is no
// host:port is reported on stderr and ignored.
SUpdateServer UpdateServer();

// The four lines asked of the server, each ended by CR LF, the last empty.
QByteArray UpdateRequest(const SUpdateServer& server);

// Compared code unit by code unit; the end of a text sorts before any
// character, so "2008.12.28a" is newer than "2008.12.28".
bool IsNewerVersion(const QString& offered, const QString& own);

// What the body of the reply says. hasBody is false when the reply holds no
// empty line; version and url are the last values of their keys.
struct SUpdateReply {
    bool hasBody = false;
    bool newer = false;
    QString version;
    QString url;
};

// received: the bytes of the one receive; they end at their first zero byte.
SUpdateReply ParseUpdateReply(const QByteArray& received, const QString& ownVersion);

// Only an http or https address with a host may be handed to the browser.
bool IsWebAddressText(const QString& address);
