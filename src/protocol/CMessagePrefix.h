#pragma once

#include <QString>

// The source of a server line: nick!user@host, or a server name.
class CMessagePrefix
{
public:
    static constexpr int kMaxNick = 100;
    static constexpr int kMaxUser = 100;
    static constexpr int kMaxHost = 1024;

    CMessagePrefix() = default;
    explicit CMessagePrefix(const QString& prefix);

    const QString& Nick() const { return m_nick; }
    const QString& User() const { return m_user; }
    const QString& Host() const { return m_host; }

    QString GetUserHost() const;
    // The nick, or the server name for a server source.
    QString GetSourceName() const;

private:
    QString m_nick;
    QString m_user;
    QString m_host;
};
