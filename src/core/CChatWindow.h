#pragma once

#include "CLineBuffer.h"
#include "ChatWindowKind.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class CSession;

// What every chat window has: a name, a kind, the network it belongs to and
// the activity level that colours its button on the channel bar. The
// session sees every window through this class; the member operations do
// something only in a channel window.
class CChatWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxNameLength = 49;
    // The activity of a window whose lines named the user; HighlightColor shows it.
    static constexpr int kMentionActivity = 3;

    CChatWindow(ChatWindowKind kind, const QString& name, QWidget* parent);

    const QString& Name() const { return m_name; }
    ChatWindowKind Kind() const { return m_kind; }
    int Activity() const { return m_activity; }

    // The session sets the level back to 0 when the user has seen the window;
    // everything else only raises it through SetActivity.
    void ClearActivity() { m_activity = 0; }

    // The user read this window up to instant (milliseconds since the epoch)
    // on another device: what came until then is no longer new.
    virtual void ReadElsewhere(qint64 /*instant*/) { ClearActivity(); }

    // The times of the oldest and newest line the window showed from its
    // log when it opened; invalid when none had its own.
    virtual std::pair<QDateTime, QDateTime> LoggedSpan() const { return {}; }

    // Raises the level; never lowers it.
    virtual void SetActivity(int level);
    virtual void AddLine(const QString& text, std::int32_t colour);
    virtual void SetName(const QString& name);
    // Lines older than all the window shows, oldest first: put above them,
    // never logged, the view kept on the line being read.
    virtual void PrependLines(const std::vector<SLineRecord>& /*lines*/) {}

    // A name cut to what a window holds, never inside a surrogate pair.
    static QString BoundName(const QString& name);

    // None for Debug, which belongs to every network.
    CSession* Session() const { return m_session; }
    void SetSession(CSession* session) { m_session = session; }

    virtual void AddMember(const QString& /*text*/) {}
    virtual void RemoveMember(const QString& /*nick*/) {}
    virtual bool HasMember(const QString& /*nick*/) const { return false; }
    virtual std::optional<std::uint32_t> MemberModes(const QString& /*nick*/) const
    {
        return std::nullopt;
    }
    virtual bool SetMemberModes(const QString& /*nick*/, std::uint32_t /*modes*/) { return false; }
    virtual void RebuildMemberList() {}
    virtual void AppendNames(const QString& /*text*/) {}
    virtual void CommitNames() {}
    // What the server told of a member changed: draw the members again.
    virtual void MemberStateChanged() {}

Q_SIGNALS:
    // New lines were drawn: the window's button may need a new colour.
    void LinesShown();
    // The user scrolled up to the oldest line: older ones are wanted.
    void OlderLinesWanted();

protected:
    QString m_name;
    ChatWindowKind m_kind;
    int m_activity = 0;
    CSession* m_session = nullptr;
};
