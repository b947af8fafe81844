#pragma once

#include "CBouncerNetworks.h"
#include "CSettings.h"
#include "ChatWindowKind.h"
#include "Mentions.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A window keeps at most the first 49 units of its name, never half a
// surrogate pair; a longer name finds the window that keeps its start.
inline QString WindowNameOf(const QString& name)
{
    constexpr qsizetype kMaxWindowName = 49;
    if (name.size() <= kMaxWindowName)
        return name;
    const qsizetype length =
        name.at(kMaxWindowName - 1).isHighSurrogate() ? kMaxWindowName - 1 : kMaxWindowName;
    return name.left(length);
}

// What the server-line handlers may do to the session, in names rather than
// widgets. The session implements it; tests implement it with a recorder.
// Windows are found by name ignoring letter case, through WindowNameOf.
class ISession
{
public:
    struct SWindowInfo {
        QString name;
        ChatWindowKind kind;
    };

    virtual ~ISession() = default;

    virtual void AddStatusLine(const QString& text, std::int32_t colour) = 0;
    virtual void AddDebugLine(const QString& text, std::int32_t colour) = 0;
    virtual void SendLine(const QString& text) = 0;
    // The shown window never keeps an activity colour.
    virtual void ClearShownActivity() = 0;

    // The kind of the first window of that name; none when there is none.
    virtual std::optional<ChatWindowKind> FindWindowKind(const QString& name) const = 0;
    // Creates and shows a window; nothing when the name is taken.
    virtual void OpenWindow(ChatWindowKind kind, const QString& name) = 0;
    virtual void CloseWindow(const QString& name) = 0;
    // Every window in list order.
    virtual std::vector<SWindowInfo> ListWindows() const = 0;
    virtual QString ShownWindowName() const = 0;
    // To the first window of that name; nothing when there is none.
    virtual void AddWindowLine(const QString& window, const QString& text, std::int32_t colour) = 0;
    // A line of the user's own that the server echoed: as AddWindowLine, but
    // the window's activity stays as it was.
    virtual void AddOwnWindowLine(const QString& window, const QString& text, std::int32_t colour)
    {
        AddWindowLine(window, text, colour);
    }
    // The line just added to that window names the user or was sent to the
    // user alone; text is the message as sent, formatting codes included.
    virtual void Mentioned(const QString& window, const QString& sender, const QString& text) = 0;
    // While a window is named here, the lines added to it are older than
    // all it shows: they are kept aside, until ShowOlderLines puts them above
    // its lines, unlogged.
    virtual void GatherOlderLines(const std::optional<QString>& /*window*/) {}
    virtual void ShowOlderLines(const QString& /*window*/) {}
    // The user is looking at that window now: a mention in it needs no sign.
    virtual bool IsWatched(const QString& /*window*/) const { return false; }
    // The user read that window up to instant (milliseconds since the
    // epoch) on some device: what came until then is no longer new.
    virtual void ReadElsewhere(const QString& /*window*/, qint64 /*instant*/) {}
    // A query window takes its user's new nick (and starts a new log).
    virtual void RenameWindow(const QString& window, const QString& newName) = 0;

    // The member list of a channel window; a name that is not a channel
    // window has no members and changes nothing.
    virtual void AddMember(const QString& channel, const QString& text) = 0;
    virtual void RemoveMember(const QString& channel, const QString& nick) = 0;
    virtual bool HasMember(const QString& channel, const QString& nick) const = 0;
    // The prefix-mode mask of the first member of that nick.
    virtual std::optional<std::uint32_t> MemberModes(const QString& channel,
                                                     const QString& nick) const = 0;
    // Changes that mask; false when there is no such member. Shows after
    // RebuildMemberList.
    virtual bool SetMemberModes(const QString& channel, const QString& nick,
                                std::uint32_t modes) = 0;
    virtual void RebuildMemberList(const QString& channel) = 0;
    virtual void AppendNames(const QString& channel, const QString& names) = 0;
    virtual void CommitNames(const QString& channel) = 0;
    // What is known of that member changed: its rows are drawn again.
    virtual void MemberStateChanged(const QString& /*nick*/) {}

    // The connection keys of this network: Tarvo.ini's for the first one.
    virtual const CSettings& NetworkSettings() const { return theSettings; }

    // What the server told about the user and itself.
    virtual const QString& OwnNick() const = 0;
    virtual void SetOwnNick(const QString& nick) = 0;
    virtual int NickFallbackCount() const = 0;
    virtual void SetNickFallbackCount(int count) = 0;
    virtual QString ChannelTypes() const = 0;
    virtual void SetChannelTypes(const QString& types) = 0;
    // How the server folds nicks: rfc1459 until its 005 tells otherwise.
    virtual ECaseMapping CaseMapping() const = 0;
    virtual void SetCaseMapping(ECaseMapping mapping) = 0;
    virtual QString PrefixSymbols() const = 0;
    virtual QString PrefixLetters() const = 0;
    virtual void SetPrefixes(const QString& symbols, const QString& letters) = 0;

    // The notify list by position.
    virtual int NotifyCount() const = 0;
    virtual QString NotifyName(int index) const = 0;
    virtual bool IsNotifyOnline(int index) const = 0;
    virtual void SetNotifyOnline(int index, bool online) = 0;

    // The server welcomed us (001); comes before the welcome's own joins.
    virtual void Welcomed() {}
    // The answer to the keep-alive query (PONG, or the ISON reply) arrived.
    virtual void KeepAliveAnswered() {}
    // The server listed "sts" with that value; true when this connection
    // is being closed for a secure one, so nothing more of it is handled.
    virtual bool StsOffered(const QString& /*value*/) { return false; }

    // A network of the bouncer came, went or took another name: its session
    // follows.
    virtual void BouncerNetworkChanged(const SBouncerChange& /*change*/) {}

    // What the welcome and each own join set off.
    virtual void RunConnectEvents() = 0;
    virtual void QuietUpdateCheck() = 0;
    virtual void RunJoinEvents(const QString& channel) = 0;
};
