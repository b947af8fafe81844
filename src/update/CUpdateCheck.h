#pragma once

#include "VersionString.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class IPrompt;
class QUrl;

// Hands a web address to the desktop's browser.
using OpenWebPage = std::function<void(const QUrl&)>;

// The longest the check waits for the update server, name lookup included.
inline constexpr int kUpdateTimeoutMs = 10000;

struct SUpdateCheckOptions {
    QString ownVersion = VersionString();
    int timeoutMs = kUpdateTimeoutMs;
};

// One question to the update server. The exchange runs on a thread of its
// own, so the user interface never waits for the network; the messages are
// asked on the user-interface thread once the reply is in. A check that
// outlasts its time limit is given up with ETIMEDOUT. The object deletes
// itself when it is done; destroying it earlier (with its owner) drops the
// check without a message.
class CUpdateCheck : public QObject
{
    Q_OBJECT

public:
    // prompt must outlive the check; quiet shows only "Update found!".
    CUpdateCheck(QObject* owner, bool quiet, IPrompt& prompt, OpenWebPage openWebPage,
                 SUpdateCheckOptions options = {});
    ~CUpdateCheck() override;

    void Start();

Q_SIGNALS:
    // Emitted once, after the last message was answered.
    void Finished();

private:
    struct SExchange;

    void Poll();
    void Report(bool opened, int error, const QByteArray& received);
    void Finish();

    bool m_quiet;
    IPrompt& m_prompt;
    OpenWebPage m_openWebPage;
    SUpdateCheckOptions m_options;
    // Shared with the exchange's thread, which may outlive this object when
    // a name lookup hangs.
    std::shared_ptr<SExchange> m_exchange;
    QTimer m_poll;
    QDeadlineTimer m_deadline;
    bool m_finished = false;
};

// Starts a check over owner (the main window): quiet is false for the menu
// command, true for the check after registering.
CUpdateCheck* UpdateCheck(QObject* owner, bool quiet, IPrompt& prompt, OpenWebPage openWebPage,
                          SUpdateCheckOptions options = {});
