/*
 * Builds the texts of the event lines from nicks, hosts, channels and messages that the callers
 * pass in. The functions keep no state and do not depend on each other's order; they share small
 * helpers for the optional text in parentheses, for joining parts and for the netsplit and netjoin
 * wording. The callers add the result to a window and choose its colour. The last two functions
 * turn seconds into an idle time and a local date.
 */
#include "EventTexts.h"

#include <QDateTime>

using namespace Qt::Literals::StringLiterals;

namespace {

// " (" text ")" when there is a text; the optional tail of part, quit and kick lines.
QString InParentheses(const QString& text)
{
    return text.isEmpty() ? QString() : u" ("_s + text + u')';
}

// The parts in one allocation: the texts of a flood are made here, line by line.
template <typename... Parts> QString Joined(const Parts&... parts)
{
    QString text;
    // The fold expression sums the lengths first, so the appends below need not grow the text.
    // Each part must convert to a QStringView.
    text.reserve((QStringView(parts).size() + ...));
    (text.append(QStringView(parts)), ...);
    return text;
}

} // namespace

QString FormatMessageText(const QString& nick, const QString& text)
{
    return Joined(u"<", nick, u"> ", text);
}

QString FormatActionText(const QString& nick, const QString& text)
{
    return Joined(u"* ", nick, u" ", text);
}

QString FormatJoinText(const QString& nick, const QString& userhost, const QString& channel)
{
    return u"* "_s + nick + u" ("_s + userhost + u")"_s + u" has joined "_s + channel;
}

QString FormatJoinDetails(const QString& account, const QString& realName)
{
    // Both pieces begin with a blank, so the result can be put right behind a join text: "bob" and
    // "Bob B" give " [account: bob] (Bob B)". When both are empty nothing is added.
    const QString accountText =
        account.isEmpty() ? QString() : Joined(u" [account: ", account, u"]");
    return accountText + InParentheses(realName);
}

QString FormatHostChangeText(const QString& nick, const QString& userhost)
{
    return Joined(u"* ", nick, u" is now ", userhost);
}

QString FormatPartText(const QString& nick, const QString& userhost, const QString& channel,
                       const QString& message)
{
    // Gives "* bob (b@host) has left #a (bye)", or ends after the channel when there is no
    // message.
    return u"* "_s + nick + u" ("_s + userhost + u")"_s + u" has left "_s + channel +
           InParentheses(message);
}

QString FormatQuitText(const QString& nick, const QString& userhost, const QString& message)
{
    return u"* "_s + nick + u" ("_s + userhost + u")"_s + u" has quit IRC"_s +
           InParentheses(message);
}

QString FormatKickText(const QString& kicker, const QString& victim, const QString& reason)
{
    // The kicker is the first argument, but the victim comes first in the text.
    return u"* "_s + victim + u" was kicked by "_s + kicker + InParentheses(reason);
}

QString FormatNickText(const QString& oldNick, const QString& newNick)
{
    return u"* "_s + oldNick + u" is now known as "_s + newNick;
}

QString FormatModeText(const QString& who, const QString& modes)
{
    return u"* "_s + who + u" sets mode: "_s + modes;
}

QString FormatTopicText(const QString& topic)
{
    return u"* Topic is '"_s + topic + u'\'';
}

QString FormatTopicSetByText(const QString& who, const QString& time)
{
    return u"* Set by "_s + who + u" at "_s + time;
}

QString FormatTopicChangeText(const QString& nick, const QString& topic)
{
    return u"* "_s + nick + u" sets topic to '"_s + topic + u'\'';
}

QString FormatNotifyOnText(const QString& name)
{
    return u"* "_s + name + u" has connected IRC"_s;
}

QString FormatNotifyOffText(const QString& name)
{
    return u"* "_s + name + u" has left IRC"_s;
}

QString FormatInviteText(const QString& nick, const QString& channel)
{
    return u"* "_s + nick + u" has invited you to "_s + channel;
}

QString FormatMemberInviteText(const QString& nick, const QString& invited, const QString& channel)
{
    return Joined(u"* ", nick, u" invited ", invited, u" to ", channel);
}

namespace {

// The common body of the two functions below. Without server names, one nick gives "* Netsplit: 1
// quit: alice".
QString ServerSplitText(const QString& what, const QString& from, const QString& to, int count,
                        const QString& one, const QString& many, const QStringList& nicks)
{
    QString text = u"* "_s + what;
    // The servers are left out only when both names are empty.
    if (!from.isEmpty() || !to.isEmpty())
        text += u' ' + from + u" <-> "_s + to;
    text += u": "_s + QString::number(count) + u' ' + (count == 1 ? one : many) + u": "_s +
            nicks.join(u", "_s);
    // The caller may pass fewer nicks than it counted: a count of 5 with three nicks ends in ",
    // ...".
    if (count > nicks.size())
        text += u", ..."_s;
    return text;
}

} // namespace

QString FormatNetsplitText(const QString& from, const QString& to, int count,
                           const QStringList& nicks)
{
    return ServerSplitText(u"Netsplit"_s, from, to, count, u"quit"_s, u"quits"_s, nicks);
}

QString FormatNetjoinText(const QString& from, const QString& to, int count,
                          const QStringList& nicks)
{
    return ServerSplitText(u"Netjoin"_s, from, to, count, u"join"_s, u"joins"_s, nicks);
}

QString FormatIdleDuration(std::int64_t seconds)
{
    // Division truncates toward zero, so a negative time keeps its signs.
    const std::int64_t days = seconds / 86400;
    // Each unit is what remains below the next larger one: 93784 seconds are 1 day, 2 hours, 3
    // minutes and 4 seconds.
    const std::int64_t hours = (seconds / 3600) % 24;
    const std::int64_t minutes = (seconds / 60) % 60;
    const std::int64_t secs = seconds % 60;
    const auto n = [](std::int64_t value) { return QString::number(value); };
    // The tests are for "not 0" and not for "above 0", so -90 gives "-1 mins -30 secs".
    if (days != 0)
        return n(days) + u" days "_s + n(hours) + u" hrs "_s + n(minutes) + u" mins "_s + n(secs) +
               u" secs"_s;
    // Once a unit is shown, the smaller ones follow even when they are 0: 3605 gives "1 hrs 0 mins
    // 5 secs".
    if (hours != 0)
        return n(hours) + u" hrs "_s + n(minutes) + u" mins "_s + n(secs) + u" secs"_s;
    if (minutes != 0)
        return n(minutes) + u" mins "_s + n(secs) + u" secs"_s;
    if (secs != 0)
        return n(secs) + u" secs"_s;
    return QString();
}

QString FormatLocalTime(std::int64_t secondsSinceEpoch)
{
    const QDateTime time = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch);
    // Date and clock time come from the same QDateTime, so they belong to the same instant in the
    // local zone.
    const QDate date = time.date();
    const QTime clock = time.time();
    // Padding with zeros keeps the width fixed for years of four digits, as in "2024-03-05
    // 07:08:09".
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                             clock.hour(), clock.minute(), clock.second());
}
