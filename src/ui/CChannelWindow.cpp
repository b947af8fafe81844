#include "CChannelWindow.h"

#include "CChannelBar.h"
#include "CNickList.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "TextCompare.h"
#include "TextRender.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// More changed members than this are cheaper to rebuild in one sort.
constexpr std::size_t kMaxRowMoves = 64;

} // namespace

namespace {

// Two nicks are equal to CompareNoCase exactly when these are equal: each
// unit folded as Qt folds it, a pair's second half with its first.
QString FoldedNick(const QString& nick)
{
    const bool plain = std::none_of(nick.cbegin(), nick.cend(), [](QChar c) {
        return c.unicode() >= 0x80 || (c >= u'A' && c <= u'Z');
    });
    if (plain)
        return nick;
    QString folded;
    folded.reserve(nick.size());
    char16_t last = 0;
    for (const QChar unit : nick) {
        const char16_t c = unit.unicode();
        if (QChar::isLowSurrogate(c) && QChar::isHighSurrogate(last))
            folded.append(
                QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(last, c))));
        else
            folded.append(QChar(static_cast<char16_t>(QChar::toCaseFolded(char32_t(c)))));
        last = c;
    }
    return folded;
}

} // namespace

CChannelWindow::CChannelWindow(const QString& name, QWidget* parent,
                               std::function<QString()> prefixSymbols)
    : CChatWindow(ChatWindowKind::Channel, name, parent), m_symbolsSource(std::move(prefixSymbols)),
      // Named after the channel, so that its log is the channel's.
      m_textView(new CTextWindow(ChatWindowKind::Channel, Name(), this)),
      m_nickList(new CNickList(this))
{
    m_activity = 0;
    m_nickList->SetPrefixSymbolsSource([this] { return PrefixSymbols(); });
    m_nickList->setFont(MakeSettingFont(theSettings.NicklistFont, theSettings.NicklistFontSize));
    m_textView->show();
    m_nickList->show();
    MarkRowsFollow();
    // The text view's own level rises, not the window's.
    m_textView->AddLine(u"* Now talking in "_s + Name(), theSettings.ModeColor);
}

QString CChannelWindow::PrefixSymbols() const
{
    return m_symbolsSource ? m_symbolsSource() : u"@+"_s;
}

void CChannelWindow::AddLine(const QString& text, std::int32_t colour)
{
    // The text view repaints the channel bar once its burst of lines is in.
    m_textView->AddLine(text, colour);
    SetActivity(colour == theSettings.ForegroundColor ? 2 : 1);
}

void CChannelWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 0));
}

void CChannelWindow::resizeEvent(QResizeEvent*)
{
    const int listWidth = std::clamp(theSettings.NicklistWidth, 0, width());
    m_textView->setGeometry(0, 0, width() - listWidth, height());
    m_nickList->setGeometry(width() - listWidth, 0, listWidth, height());
}

SMemberEntry CChannelWindow::ParseMember(const QString& text, const QString& symbols)
{
    SMemberEntry entry;
    qsizetype at = 0;
    for (; at < text.size(); ++at) {
        const qsizetype bit = symbols.indexOf(text.at(at));
        if (bit < 0)
            break;
        // A symbol past the mask's 32 bits is taken off but gives no bit.
        if (bit < 32)
            entry.prefixModes |= 1u << bit;
    }
    entry.nick = text.mid(at).left(SMemberEntry::kMaxNickLength);
    return entry;
}

QString CChannelWindow::DisplayText(const QString& nick, std::uint32_t modes,
                                    const QString& symbols)
{
    if (modes == 0)
        return nick;
    QString text;
    const qsizetype bits = std::min<qsizetype>(32, symbols.size());
    for (qsizetype bit = 0; bit < bits; ++bit) {
        if (modes & (1u << bit))
            text += symbols.at(bit);
    }
    return text + nick;
}

QString CChannelWindow::DisplayText(const SMemberEntry& member) const
{
    return DisplayText(member.nick, member.prefixModes, PrefixSymbols());
}

std::vector<SMemberEntry> CChannelWindow::Members() const
{
    std::vector<SMemberEntry> members;
    members.reserve(m_members.size());
    for (const auto& [serial, member] : m_members)
        members.push_back(member.entry);
    return members;
}

QStringList CChannelWindow::MemberNicks() const
{
    QStringList nicks;
    nicks.reserve(MemberCount());
    for (const auto& [serial, member] : m_members)
        nicks << member.entry.nick;
    return nicks;
}

std::uint64_t CChannelWindow::Append(const SMemberEntry& entry)
{
    const std::uint64_t serial = m_nextSerial++;
    m_members.emplace_hint(m_members.end(), serial, SMember{entry, entry.prefixModes});
    m_byNick.emplace(FoldedNick(entry.nick), serial);
    return serial;
}

CChannelWindow::MemberMap::iterator CChannelWindow::FindSlot(const QString& nick)
{
    // The first of the equal nicks, not just any: the earliest member.
    const auto [first, last] = m_byNick.equal_range(FoldedNick(nick));
    if (first == last)
        return m_members.end();
    const auto earliest = std::min_element(
        first, last, [](const auto& a, const auto& b) { return a.second < b.second; });
    return m_members.find(earliest->second);
}

CChannelWindow::MemberMap::const_iterator CChannelWindow::FindSlot(const QString& nick) const
{
    return const_cast<CChannelWindow*>(this)->FindSlot(nick);
}

void CChannelWindow::Erase(MemberMap::iterator slot)
{
    const auto [first, last] = m_byNick.equal_range(FoldedNick(slot->second.entry.nick));
    for (auto it = first; it != last; ++it) {
        if (it->second == slot->first) {
            m_byNick.erase(it);
            break;
        }
    }
    m_members.erase(slot);
}

bool CChannelWindow::HasMember(const QString& nick) const
{
    return FindSlot(nick) != m_members.end();
}

const SMemberEntry* CChannelWindow::FindMember(const QString& nick) const
{
    const auto slot = FindSlot(nick);
    return slot == m_members.end() ? nullptr : &slot->second.entry;
}

bool CChannelWindow::RowsFollowMembers() const
{
    return m_rowsFollow && m_changed.empty() && m_followSymbols == PrefixSymbols() &&
           m_followRevision == m_nickList->Revision();
}

void CChannelWindow::MarkRowsFollow()
{
    m_rowsFollow = true;
    m_followSymbols = PrefixSymbols();
    m_followRevision = m_nickList->Revision();
}

void CChannelWindow::MarkRowsLost()
{
    m_rowsFollow = false;
    m_changed.clear();
}

void CChannelWindow::AddMember(const QString& text)
{
    if (text.isEmpty())
        return;
    const QString symbols = PrefixSymbols();
    const SMemberEntry entry = ParseMember(text, symbols);
    // The row is the text as given; it is the member's own row only when it
    // reads as the member's display text.
    const bool follow =
        RowsFollowMembers() && DisplayText(entry.nick, entry.prefixModes, symbols) == text;
    const std::uint64_t serial = Append(entry);
    // The newest member has the highest serial, so after every equal row is its place.
    m_nickList->InsertSorted(text, serial);
    if (follow)
        MarkRowsFollow();
    else
        MarkRowsLost();
}

void CChannelWindow::RemoveMember(const QString& nick)
{
    const auto slot = FindSlot(nick);
    if (slot == m_members.end())
        return;
    const bool follow = RowsFollowMembers();
    const std::uint64_t serial = slot->first;
    const QString display = DisplayText(slot->second.entry);
    Erase(slot);

    const int found = m_nickList->FindRow(display);
    if (found < 0) {
        MarkRowsLost();
        return;
    }
    // When the found row and the member's own stand in one run of the same
    // text, taking either leaves the same rows; taking the member's own keeps
    // the rows following the members.
    const int own = follow ? m_nickList->FindRankedRow(display, serial) : -1;
    if (own >= 0 && IsSameTextRun(own, found)) {
        m_nickList->DeleteRow(own);
        MarkRowsFollow();
        return;
    }
    m_nickList->DeleteRow(found);
    MarkRowsLost();
}

bool CChannelWindow::IsSameTextRun(int first, int last) const
{
    if (first > last)
        std::swap(first, last);
    const QString text = m_nickList->RowText(first);
    for (int row = first + 1; row <= last; ++row) {
        if (m_nickList->RowText(row) != text)
            return false;
    }
    return true;
}

bool CChannelWindow::SetMemberModes(const QString& nick, std::uint32_t modes)
{
    const auto slot = FindSlot(nick);
    if (slot == m_members.end())
        return false;
    slot->second.entry.prefixModes = modes;
    if (m_rowsFollow)
        m_changed.push_back(slot->first);
    return true;
}

void CChannelWindow::RebuildMemberList()
{
    if (!MoveChangedRows())
        FullRebuild();
}

// Each changed member's row leaves its place and goes to the place the
// rebuild would give it: among equal rows, by member order.
bool CChannelWindow::MoveChangedRows()
{
    if (!m_rowsFollow || m_changed.size() > kMaxRowMoves || m_followSymbols != PrefixSymbols() ||
        m_followRevision != m_nickList->Revision())
        return false;
    const QString symbols = PrefixSymbols();
    for (const std::uint64_t serial : m_changed) {
        const auto slot = m_members.find(serial);
        if (slot == m_members.end())
            return false;
        SMember& member = slot->second;
        if (member.rowModes == member.entry.prefixModes)
            continue;
        const int row = m_nickList->FindRankedRow(
            DisplayText(member.entry.nick, member.rowModes, symbols), serial);
        if (row < 0)
            return false;
        m_nickList->MoveRanked(row,
                               DisplayText(member.entry.nick, member.entry.prefixModes, symbols));
        member.rowModes = member.entry.prefixModes;
    }
    m_changed.clear();
    MarkRowsFollow();
    return true;
}

void CChannelWindow::FullRebuild()
{
    const QString symbols = PrefixSymbols();
    QList<CNickList::SRow> rows;
    rows.reserve(static_cast<qsizetype>(m_members.size()));
    for (auto& [serial, member] : m_members) {
        member.rowModes = member.entry.prefixModes;
        rows.push_back({DisplayText(member.entry.nick, member.rowModes, symbols), serial});
    }
    m_nickList->FillSorted(std::move(rows));
    m_changed.clear();
    MarkRowsFollow();
}

void CChannelWindow::AppendNames(const QString& text)
{
    // Names past the cap are dropped: NAMES replies without their end must
    // not grow the list without bound. Names are counted as CommitNames
    // reads them.
    qsizetype kept = text.size();
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u' ', start);
        if (end < 0)
            end = text.size();
        if (!QStringView(text).sliced(start, end - start).trimmed().isEmpty()) {
            if (m_pendingCount == kMaxPendingNames) {
                kept = start;
                break;
            }
            ++m_pendingCount;
        }
        start = end + 1;
    }
    if (kept > 0) {
        m_pendingNames.append(QStringView(text).left(kept));
        m_pendingNames.append(u' ');
    }
}

void CChannelWindow::CommitNames()
{
    m_members.clear();
    m_byNick.clear();
    m_changed.clear();
    const QString symbols = PrefixSymbols();
    QList<CNickList::SRow> rows;
    bool follow = true;
    rows.reserve(m_pendingCount);
    m_byNick.reserve(static_cast<std::size_t>(m_pendingCount));
    // Cut at every space, not at runs of them: empty pieces add nothing.
    for (const QStringView piece : QStringView(m_pendingNames).tokenize(u' ')) {
        const QStringView trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QString text = trimmed.toString();
        const SMemberEntry entry = ParseMember(text, symbols);
        follow = follow && DisplayText(entry.nick, entry.prefixModes, symbols) == text;
        rows.push_back({text, Append(entry)});
    }
    m_pendingNames.clear();
    m_pendingCount = 0;
    // One sort gives what inserting each name in turn gives.
    m_nickList->FillSorted(std::move(rows));
    if (follow)
        MarkRowsFollow();
    else
        MarkRowsLost();
}
