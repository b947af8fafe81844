#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The wording of every event line. Each builder only joins its pieces:
// nothing is escaped, trimmed or cut, and control codes pass through.
QString FormatMessageText(const QString& nick, const QString& text);
QString FormatActionText(const QString& nick, const QString& text);
QString FormatJoinText(const QString& nick, const QString& userhost, const QString& channel);
// What a join line adds when the server tells the account (empty when not
// logged in) and the real name.
QString FormatJoinDetails(const QString& account, const QString& realName);
QString FormatHostChangeText(const QString& nick, const QString& userhost);
QString FormatPartText(const QString& nick, const QString& userhost, const QString& channel,
                       const QString& message);
QString FormatQuitText(const QString& nick, const QString& userhost, const QString& message);
QString FormatKickText(const QString& kicker, const QString& victim, const QString& reason);
QString FormatNickText(const QString& oldNick, const QString& newNick);
QString FormatModeText(const QString& who, const QString& modes);
QString FormatTopicText(const QString& topic);
QString FormatTopicSetByText(const QString& who, const QString& time);
QString FormatTopicChangeText(const QString& nick, const QString& topic);
QString FormatNotifyOnText(const QString& name);
QString FormatNotifyOffText(const QString& name);
QString FormatInviteText(const QString& nick, const QString& channel);
// Someone else invited to a channel the user is in.
QString FormatMemberInviteText(const QString& nick, const QString& invited, const QString& channel);
// "* Netsplit irc.a <-> irc.b: 3 quits: alice, bob, carol": count people, the
// first of whom are nicks; "..." when some are left out.
QString FormatNetsplitText(const QString& from, const QString& to, int count,
                           const QStringList& nicks);
QString FormatNetjoinText(const QString& from, const QString& to, int count,
                          const QStringList& nicks);

// An idle time in seconds as "1 days 2 hrs 3 mins 4 secs", leaving out the
// larger units that are 0; empty for 0.
QString FormatIdleDuration(std::int64_t seconds);
// Seconds since 1970 UTC as local "yyyy-mm-dd hh:mm:ss".
QString FormatLocalTime(std::int64_t secondsSinceEpoch);
