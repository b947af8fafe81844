#include "CUpdateCheck.h"

#include "CConnection.h"
#include "IPrompt.h"
#include "UpdateReply.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// How often the user-interface thread looks whether the exchange is done.
constexpr int kPollMs = 20;

// The user sees where Yes would take them before answering.
QString UpdateQuestion(const SUpdateReply& reply)
{
    const QString found =
        QCoreApplication::translate("CUpdateCheck", "New version %1 is available.")
            .arg(reply.version) +
        u'\n';
    if (!IsWebAddressText(reply.url))
        return found + QCoreApplication::translate("CUpdateCheck", "Visit the Tarvo website now?");
    return found + QCoreApplication::translate("CUpdateCheck", "Visit the Tarvo website at %1 now?")
                       .arg(QUrl(reply.url).host());
}

} // namespace

// Written by the exchange's thread until done is set, read by the check after.
struct CUpdateCheck::SExchange {
    CConnection connection;
    SUpdateServer server;
    bool opened = false;
    int error = 0;
    QByteArray received;
    // Set as soon as the connection stands, for a check given up before done.
    std::atomic<bool> connected{false};
    std::atomic<bool> done{false};

    void Run()
    {
        opened = connection.Open(server.host, server.port, {}, false);
        connected.store(opened, std::memory_order_release);
        if (!opened) {
            error = connection.LastError();
        } else {
            const QByteArray request = UpdateRequest(server);
            connection.Send(request.constData(), static_cast<int>(request.size()));
            // One receive, one byte short of the buffer, so the text always
            // ends inside it; a body sent in a later packet is not read.
            std::vector<char> buffer(kUpdateBufferSize, '\0');
            const int count = connection.Receive(buffer.data(), kUpdateBufferSize - 1);
            if (count > 0)
                received = QByteArray(buffer.data(), count);
            connection.Close();
        }
        done.store(true, std::memory_order_release);
    }
};

CUpdateCheck::CUpdateCheck(QObject* owner, bool quiet, IPrompt& prompt, OpenWebPage openWebPage,
                           SUpdateCheckOptions options)
    : QObject(owner), m_quiet(quiet), m_prompt(prompt), m_openWebPage(std::move(openWebPage)),
      m_options(std::move(options)), m_exchange(std::make_shared<SExchange>())
{
    m_exchange->server = UpdateServer();
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &CUpdateCheck::Poll);
}

CUpdateCheck::~CUpdateCheck()
{
    // The thread keeps its own share of the exchange and ends on its own.
    if (!m_exchange->done.load(std::memory_order_acquire))
        m_exchange->connection.Abort();
}

void CUpdateCheck::Start()
{
    m_deadline.setRemainingTime(m_options.timeoutMs);
    std::thread([exchange = m_exchange] { exchange->Run(); }).detach();
    m_poll.start();
}

void CUpdateCheck::Poll()
{
    if (m_exchange->done.load(std::memory_order_acquire)) {
        m_poll.stop();
        Report(m_exchange->opened, m_exchange->error, m_exchange->received);
        return;
    }
    if (!m_deadline.hasExpired())
        return;
    m_poll.stop();
    m_exchange->connection.Abort();
    // A server that took the connection and said nothing in time gave an
    // empty reply; only a connection that never stood is told as a failure.
    Report(m_exchange->connected.load(std::memory_order_acquire), ETIMEDOUT, {});
}

void CUpdateCheck::Report(bool opened, int error, const QByteArray& received)
{
    // The owner may go while a message box is open.
    const QPointer<CUpdateCheck> alive(this);
    if (!opened) {
        if (!m_quiet)
            m_prompt.Ask(tr("Unable to open update URL: %1").arg(error), u"Tarvo"_s,
                         PromptButtons::Ok, PromptIcon::None);
    } else {
        const SUpdateReply reply = ParseUpdateReply(received, m_options.ownVersion);
        if (reply.newer) {
            const QString text = UpdateQuestion(reply);
            const PromptAnswer answer =
                m_prompt.Ask(text, tr("Update found!"), PromptButtons::YesNo, PromptIcon::Question);
            if (alive && answer == PromptAnswer::Yes && IsWebAddressText(reply.url) &&
                m_openWebPage)
                m_openWebPage(QUrl(reply.url));
        } else if (reply.hasBody && !m_quiet) {
            m_prompt.Ask(tr("No new version is available"), u"Tarvo"_s, PromptButtons::Ok,
                         PromptIcon::None);
        }
    }
    if (alive)
        Finish();
}

void CUpdateCheck::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT Finished();
    deleteLater();
}

CUpdateCheck* UpdateCheck(QObject* owner, bool quiet, IPrompt& prompt, OpenWebPage openWebPage,
                          SUpdateCheckOptions options)
{
    auto* check =
        new CUpdateCheck(owner, quiet, prompt, std::move(openWebPage), std::move(options));
    check->Start();
    return check;
}
