#pragma once

#include "CChatWindow.h"
#include "CNickRows.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class CNickList;
struct SMemberState;
class CTextWindow;

// One member of a channel: the nick without prefix symbols, and bit i set
// for each prefix mode whose symbol is character i of the prefix symbols.
struct SMemberEntry {
    static constexpr int kMaxNickLength = 256;
    QString nick;
    std::uint32_t prefixModes = 0;
};

// The window of a joined channel: the conversation on the left, the nick
// list on the right, and the member list behind it in order of arrival.
//
// The nick list is kept equal to what a rebuild from the member list gives:
// the display texts in row order, equal rows in member order. While it is,
// a mode change moves one row; whenever a change cannot be followed that
// way (a row text that differs from the display text, new prefix symbols),
// the next RebuildMemberList rebuilds the whole list once.
class CChannelWindow : public CChatWindow
{
    Q_OBJECT

public:
    // Far above any real channel; names of a list past it before its end
    // are dropped.
    static constexpr qsizetype kMaxPendingNames = 100000;

    // prefixSymbols gives the session's symbols at the moment of use;
    // "@+" when none is given.
    CChannelWindow(const QString& name, QWidget* parent,
                   std::function<QString()> prefixSymbols = {}, const QString& logFolder = {});

    // The member list's view goes before the rows it shows.
    ~CChannelWindow() override;

    void AddLine(const QString& text, std::int32_t colour) override;
    void ReadElsewhere(qint64 instant) override;
    std::pair<QDateTime, QDateTime> LoggedSpan() const override;
    void PrependLines(const std::vector<SLineRecord>& lines) override;

    // A nick as a NAMES reply lists it, with its leading prefix symbols.
    void AddMember(const QString& text) override;
    void RemoveMember(const QString& nick) override;
    bool HasMember(const QString& nick) const override;
    // The first member of that nick ignoring case, or none.
    const SMemberEntry* FindMember(const QString& nick) const;
    std::optional<std::uint32_t> MemberModes(const QString& nick) const override;
    // Changes the first such member's modes; the rows follow at RebuildMemberList.
    bool SetMemberModes(const QString& nick, std::uint32_t modes) override;
    void RebuildMemberList() override;
    void AppendNames(const QString& text) override;
    void CommitNames() override;

    // The prefix symbols of the set bits, in symbol order, then the nick.
    QString DisplayText(const SMemberEntry& member) const;
    std::vector<SMemberEntry> Members() const;
    QStringList MemberNicks() const;
    int MemberCount() const { return static_cast<int>(m_liveCount); }
    const QString& PendingNames() const { return m_pendingNames; }

    QString PrefixSymbols() const;
    CTextWindow* TextView() const { return m_textView; }
    // The member list's view, made the first time it is needed: most
    // channel windows of many networks are never looked at.
    CNickList* NickList() const;
    // What the member list's menu does, for the view once it is made.
    void SetMemberActions(std::function<void(const QString&)> openQuery,
                          std::function<void(const QString&)> sendLine);
    // What the server told of the members, for the view once it is made.
    void SetMemberStates(std::function<const SMemberState*(const QString& nick)> stateOf);
    void MemberStateChanged() override;
    // The strip over the edge between text and member list that drags it.
    QWidget* MemberListHandle() const
    {
        NickList();
        return m_listHandle;
    }

    // The member list's width in a channel window that wide, from the
    // settings: NicklistWidth, widened for common nicks where there is room.
    static int MemberListWidthFor(int windowWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct SMember {
        SMemberEntry entry;
        std::uint64_t serial = 0;
        // The modes its row shows while the rows follow the members.
        std::uint32_t rowModes = 0;
        // Of the nick folded as CompareNoCase compares.
        std::uint32_t hash = 0;
        // An erased member stays as a hole until the next compaction.
        bool alive = true;
    };

    static SMemberEntry ParseMember(const QString& text, const QString& symbols);
    static QString DisplayText(const QString& nick, std::uint32_t modes, const QString& symbols);
    std::uint64_t Append(SMemberEntry entry);
    // An index into m_members, or -1.
    qsizetype FindSlot(const QString& nick) const;
    qsizetype FindSerial(std::uint64_t serial) const;
    void Erase(qsizetype slot);
    void ClearMembers();
    void IndexMember(std::uint32_t slot);
    void RebuildIndex(std::size_t capacity);
    void Compact();
    bool IsSameTextRun(int first, int last) const;
    bool RowsFollowMembers() const;
    void MarkRowsFollow();
    void MarkRowsLost();
    bool MoveChangedRows();
    void FullRebuild();
    void DragMemberListEdgeTo(int x);

    std::function<QString()> m_symbolsSource;
    CTextWindow* m_textView;
    CNickRows m_rows;
    mutable CNickList* m_nickList = nullptr;
    std::function<void(const QString&)> m_openQuery;
    std::function<void(const QString&)> m_sendLine;
    std::function<const SMemberState*(const QString&)> m_stateOf;
    mutable QWidget* m_listHandle = nullptr;
    // In order of serial, which grows with every addition: member-list order.
    std::vector<SMember> m_members;
    std::size_t m_liveCount = 0;
    // Open addressing by the folded nick's hash: a slot of m_members plus
    // one, 0 when free. Equal nicks share one probe run.
    std::vector<std::uint32_t> m_nickIndex;
    std::uint64_t m_nextSerial = 0;
    QString m_pendingNames;
    qsizetype m_pendingCount = 0;

    bool m_rowsFollow = true;
    QString m_followSymbols;
    std::uint64_t m_followRevision = 0;
    std::vector<std::uint64_t> m_changed;
};
