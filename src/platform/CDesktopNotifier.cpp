#include "CDesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kService = u"org.freedesktop.Notifications"_s;
constexpr qsizetype kMaxGroups = 256;

} // namespace

CDesktopNotifier::CDesktopNotifier(QObject* parent) : QObject(parent) {}

void CDesktopNotifier::Notify(const QString& group, const QString& title, const QString& body)
{
    if (m_state == EState::Unusable)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_state = EState::Unusable;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, u"/org/freedesktop/Notifications"_s, kService, u"Notify"_s);
    // Services may read the body as markup; what others wrote is text.
    call << u"Tarvo"_s << m_shownIds.value(group, 0) << u"tarvo"_s << title << body.toHtmlEscaped()
         << QStringList() << QVariantMap() << -1;
    // Asking first whether the service is there would block; its answer to
    // the call itself tells the same without waiting.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, group](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<std::uint32_t> reply = *finished;
                if (reply.isValid()) {
                    m_state = EState::Usable;
                    // Closed windows leave their ids behind; forgetting
                    // them all now and then only costs a fresh notification.
                    if (m_shownIds.size() >= kMaxGroups)
                        m_shownIds.clear();
                    m_shownIds.insert(group, reply.value());
                    return;
                }
                const QDBusError::ErrorType error = reply.error().type();
                if (m_state == EState::Unknown &&
                    (error == QDBusError::ServiceUnknown || error == QDBusError::NoServer ||
                     error == QDBusError::Disconnected))
                    m_state = EState::Unusable;
            });
}
