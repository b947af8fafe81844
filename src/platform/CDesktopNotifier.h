#pragma once

#include "IDesktopNotifier.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>

// Desktop notifications through the session bus's notification service.
// Every call is asynchronous; without a session bus, or once the service
// has answered that it is not there, nothing is sent at all.
class CDesktopNotifier : public QObject, public IDesktopNotifier
{
    Q_OBJECT

public:
    explicit CDesktopNotifier(QObject* parent = nullptr);

    void Notify(const QString& group, const QString& title, const QString& body) override;

    // False once it is known that no notification can be shown.
    bool IsUsable() const { return m_state != EState::Unusable; }

private:
    enum class EState { Unknown, Usable, Unusable };

    EState m_state = EState::Unknown;
    // The service's id of each group's last notification, so the next one
    // replaces it.
    QHash<QString, std::uint32_t> m_shownIds;
};
