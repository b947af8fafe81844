#include "CChannelWindow.h"

#include "CNickList.h"
#include "CSession.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "TextCompare.h"
#include "TextRender.h"
#include "Theme.h"
#include "WindowPlacement.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QResizeEvent>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// More changed members than this are cheaper to rebuild in one sort.
constexpr std::size_t kMaxRowMoves = 64;

// Wide enough for a finger; it straddles the edge, so neither side loses much.
constexpr int kHandleWidth = 8;
// A dragged member list leaves at least this much of the conversation.
constexpr int kMinTextWidth = 40;

// Nicks up to this long are shown whole wherever the window has room.
constexpr int kWholeNickLetters = 16;

// Such a nick with its mode symbol, in the list's font, beside a scroll bar.
// Its letters are of the alphabet's average width, capitals included, so
// most nicks that long fit; a longer or wider one is cut.
int CommonNickWidth()
{
    const QFontMetricsF metrics(
        MakeSettingFont(theSettings.NicklistFont, theSettings.NicklistFontSize));
    const QString alphabet = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
    const qreal letters = metrics.horizontalAdvance(alphabet) * kWholeNickLetters / alphabet.size();
    return CNickList::WidthToShow(metrics.horizontalAdvance(u'@') + letters);
}

// Draws nothing: the edge shows through, the strip only takes the drags.
class CMemberListHandle : public QWidget
{
public:
    CMemberListHandle(QWidget* parent, std::function<void(int)> dragTo)
        : QWidget(parent), m_dragTo(std::move(dragTo))
    {
        setCursor(Qt::SplitHCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Where in the strip it was taken, so the edge does not jump to the finger.
        m_grab = event->position().toPoint().x() - kHandleWidth / 2;
        m_dragging = true;
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_dragging)
            m_dragTo(parentWidget()->mapFromGlobal(event->globalPosition()).toPoint().x() - m_grab);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_dragging = false;
    }

private:
    std::function<void(int)> m_dragTo;
    int m_grab = 0;
    bool m_dragging = false;
};

} // namespace

namespace {

// Two nicks are equal to CompareNoCase exactly when their units folded this
// way are equal: each unit as Qt folds it, a pair's second half with its first.
char16_t FoldedUnit(QStringView nick, qsizetype at)
{
    const char16_t c = nick[at].unicode();
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    const char16_t last = at > 0 ? nick[at - 1].unicode() : 0;
    if (QChar::isLowSurrogate(c) && QChar::isHighSurrogate(last))
        return QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(last, c)));
    return static_cast<char16_t>(QChar::toCaseFolded(char32_t(c)));
}

std::uint32_t FoldedHash(QStringView nick)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (qsizetype i = 0; i < nick.size(); ++i)
        hash = (hash ^ FoldedUnit(nick, i)) * 0x100000001b3u;
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

bool FoldedEqual(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (FoldedUnit(a, i) != FoldedUnit(b, i))
            return false;
    }
    return true;
}

} // namespace

CChannelWindow::CChannelWindow(const QString& name, QWidget* parent,
                               std::function<QString()> prefixSymbols, const QString& logFolder)
    : CChatWindow(ChatWindowKind::Channel, name, parent), m_symbolsSource(std::move(prefixSymbols)),
      // Named after the channel, so that its log is the channel's.
      m_textView(new CTextWindow(ChatWindowKind::Channel, Name(), this, logFolder))
{
    m_activity = 0;
    m_rows.SetPrefixSymbolsSource([this] { return PrefixSymbols(); });
    m_textView->show();
    connect(m_textView, &CChatWindow::LinesShown, this, &CChatWindow::LinesShown);
    connect(m_textView, &CChatWindow::OlderLinesWanted, this, &CChatWindow::OlderLinesWanted);
    MarkRowsFollow();
    // The log's last lines go first, read before this window writes to it.
    m_textView->ShowBacklog();
    // The text view's own level rises, not the window's.
    m_textView->AddLine(u"* Now talking in "_s + Name(), theSettings.ModeColor);
}

std::pair<QDateTime, QDateTime> CChannelWindow::LoggedSpan() const
{
    return m_textView->LoggedSpan();
}

void CChannelWindow::ReadElsewhere(qint64 instant)
{
    if (m_textView->ReadUpTo(instant))
        ClearActivity();
}

std::optional<std::uint32_t> CChannelWindow::MemberModes(const QString& nick) const
{
    const SMemberEntry* member = FindMember(nick);
    return member ? std::optional(member->prefixModes) : std::nullopt;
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

void CChannelWindow::PrependLines(const std::vector<SLineRecord>& lines)
{
    m_textView->PrependLines(lines);
}

void CChannelWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ChannelFillColour());
}

int CChannelWindow::MemberListWidthFor(int windowWidth)
{
    return MemberListWidth(theSettings.NicklistWidth, CommonNickWidth(), windowWidth);
}

CChannelWindow::~CChannelWindow()
{
    delete m_nickList;
}

CNickList* CChannelWindow::NickList() const
{
    if (!m_nickList) {
        auto* self = const_cast<CChannelWindow*>(this);
        m_nickList = new CNickList(self, &self->m_rows);
        m_nickList->setFont(
            MakeSettingFont(theSettings.NicklistFont, theSettings.NicklistFontSize));
        if (m_openQuery || m_sendLine)
            m_nickList->SetActions(m_openQuery, m_sendLine);
        if (m_stateOf)
            m_nickList->SetMemberStates(m_stateOf);
        const int listWidth = MemberListWidthFor(width());
        m_nickList->setGeometry(width() - listWidth, 0, listWidth, height());
        m_nickList->show();
        // The edge that drags the list comes with it.
        self->m_listHandle =
            new CMemberListHandle(self, [self](int x) { self->DragMemberListEdgeTo(x); });
        m_listHandle->setGeometry(width() - listWidth - kHandleWidth / 2, 0, kHandleWidth,
                                  height());
        m_listHandle->show();
        m_listHandle->raise();
    }
    return m_nickList;
}

void CChannelWindow::SetMemberActions(std::function<void(const QString&)> openQuery,
                                      std::function<void(const QString&)> sendLine)
{
    m_openQuery = std::move(openQuery);
    m_sendLine = std::move(sendLine);
    if (m_nickList)
        m_nickList->SetActions(m_openQuery, m_sendLine);
}

void CChannelWindow::SetMemberStates(
    std::function<const SMemberState*(const QString& nick)> stateOf)
{
    m_stateOf = std::move(stateOf);
    if (m_nickList)
        m_nickList->SetMemberStates(m_stateOf);
}

void CChannelWindow::MemberStateChanged()
{
    // The rows read the state as they are drawn.
    if (m_nickList)
        m_nickList->viewport()->update();
}

void CChannelWindow::showEvent(QShowEvent* event)
{
    CChatWindow::showEvent(event);
    if (m_nickList)
        return;
    // A burst of joins shows each new window in turn: only the one still
    // shown after it gets its member list's view.
    if (Session() && Session()->IsHandlingServerLines()) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                NickList();
        });
        return;
    }
    NickList();
}

void CChannelWindow::resizeEvent(QResizeEvent*)
{
    const int listWidth = MemberListWidthFor(width());
    m_textView->setGeometry(0, 0, width() - listWidth, height());
    if (m_nickList)
        m_nickList->setGeometry(width() - listWidth, 0, listWidth, height());
    if (m_listHandle) {
        m_listHandle->setGeometry(width() - listWidth - kHandleWidth / 2, 0, kHandleWidth,
                                  height());
        m_listHandle->raise();
    }
}

void CChannelWindow::DragMemberListEdgeTo(int x)
{
    const int dragged = std::clamp(width() - x, 0, std::max(0, width() - kMinTextWidth));
    // Kept as shown: a drag below what nicks need stops there.
    theSettings.NicklistWidth = MemberListWidth(dragged, CommonNickWidth(), width());
    // Every channel window shares the width, and the main window places its
    // input line beside the list.
    QWidget* top = window();
    QList<QWidget*> widgets;
    for (CChannelWindow* channel : top->findChildren<CChannelWindow*>())
        widgets << channel;
    widgets << top;
    for (QWidget* widget : widgets) {
        QResizeEvent resize(widget->size(), widget->size());
        QCoreApplication::sendEvent(widget, &resize);
    }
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
    // Most names have no symbol and fit: their nick shares the text.
    if (at == 0 && text.size() <= SMemberEntry::kMaxNickLength)
        entry.nick = text;
    else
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
    members.reserve(m_liveCount);
    for (const SMember& member : m_members) {
        if (member.alive)
            members.push_back(member.entry);
    }
    return members;
}

QStringList CChannelWindow::MemberNicks() const
{
    QStringList nicks;
    nicks.reserve(MemberCount());
    for (const SMember& member : m_members) {
        if (member.alive)
            nicks << member.entry.nick;
    }
    return nicks;
}

std::uint64_t CChannelWindow::Append(SMemberEntry entry)
{
    const std::uint64_t serial = m_nextSerial++;
    const std::uint32_t hash = FoldedHash(entry.nick);
    const std::uint32_t modes = entry.prefixModes;
    m_members.push_back(SMember{std::move(entry), serial, modes, hash, true});
    ++m_liveCount;
    // At most half full, so that probe runs stay short.
    if (m_nickIndex.size() < 2 * (m_liveCount + 1))
        RebuildIndex(2 * m_liveCount + 2);
    else
        IndexMember(static_cast<std::uint32_t>(m_members.size() - 1));
    return serial;
}

void CChannelWindow::IndexMember(std::uint32_t slot)
{
    const std::size_t mask = m_nickIndex.size() - 1;
    std::size_t at = m_members[slot].hash & mask;
    while (m_nickIndex[at] != 0)
        at = (at + 1) & mask;
    m_nickIndex[at] = slot + 1;
}

void CChannelWindow::RebuildIndex(std::size_t capacity)
{
    std::size_t size = 16;
    while (size < capacity)
        size *= 2;
    m_nickIndex.assign(size, 0);
    for (std::size_t slot = 0; slot < m_members.size(); ++slot) {
        if (m_members[slot].alive)
            IndexMember(static_cast<std::uint32_t>(slot));
    }
}

void CChannelWindow::ClearMembers()
{
    m_members.clear();
    m_liveCount = 0;
    m_nickIndex.clear();
}

qsizetype CChannelWindow::FindSlot(const QString& nick) const
{
    if (m_nickIndex.empty())
        return -1;
    const std::uint32_t hash = FoldedHash(nick);
    const std::size_t mask = m_nickIndex.size() - 1;
    // The first of the equal nicks, not just any: the earliest member.
    qsizetype earliest = -1;
    for (std::size_t at = hash & mask; m_nickIndex[at] != 0; at = (at + 1) & mask) {
        const qsizetype slot = m_nickIndex[at] - 1;
        const SMember& member = m_members[static_cast<std::size_t>(slot)];
        if (member.hash == hash && (earliest < 0 || slot < earliest) &&
            FoldedEqual(member.entry.nick, nick))
            earliest = slot;
    }
    return earliest;
}

qsizetype CChannelWindow::FindSerial(std::uint64_t serial) const
{
    const auto at = std::lower_bound(
        m_members.begin(), m_members.end(), serial,
        [](const SMember& member, std::uint64_t value) { return member.serial < value; });
    if (at == m_members.end() || at->serial != serial || !at->alive)
        return -1;
    return at - m_members.begin();
}

void CChannelWindow::Erase(qsizetype slot)
{
    // Out of the index: later entries of the probe run move back into the
    // gap when their home allows, so that every run stays unbroken.
    const std::size_t mask = m_nickIndex.size() - 1;
    std::size_t gap = m_members[static_cast<std::size_t>(slot)].hash & mask;
    while (m_nickIndex[gap] != static_cast<std::uint32_t>(slot + 1))
        gap = (gap + 1) & mask;
    for (std::size_t at = (gap + 1) & mask; m_nickIndex[at] != 0; at = (at + 1) & mask) {
        const std::size_t home = m_members[m_nickIndex[at] - 1].hash & mask;
        if (((at - home) & mask) >= ((at - gap) & mask)) {
            m_nickIndex[gap] = m_nickIndex[at];
            gap = at;
        }
    }
    m_nickIndex[gap] = 0;

    SMember& member = m_members[static_cast<std::size_t>(slot)];
    member.alive = false;
    member.entry.nick = QString();
    --m_liveCount;
    // Holes go once they outnumber the members; the slots change, so the index is made anew.
    if (m_members.size() - m_liveCount > std::max<std::size_t>(64, m_liveCount))
        Compact();
}

void CChannelWindow::Compact()
{
    std::erase_if(m_members, [](const SMember& member) { return !member.alive; });
    RebuildIndex(2 * m_liveCount + 2);
}

bool CChannelWindow::HasMember(const QString& nick) const
{
    return FindSlot(nick) >= 0;
}

const SMemberEntry* CChannelWindow::FindMember(const QString& nick) const
{
    const qsizetype slot = FindSlot(nick);
    return slot < 0 ? nullptr : &m_members[static_cast<std::size_t>(slot)].entry;
}

bool CChannelWindow::RowsFollowMembers() const
{
    return m_rowsFollow && m_changed.empty() && m_followSymbols == PrefixSymbols() &&
           m_followRevision == m_rows.Revision();
}

void CChannelWindow::MarkRowsFollow()
{
    m_rowsFollow = true;
    m_followSymbols = PrefixSymbols();
    m_followRevision = m_rows.Revision();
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
    m_rows.InsertSorted(text, serial);
    if (follow)
        MarkRowsFollow();
    else
        MarkRowsLost();
}

void CChannelWindow::RemoveMember(const QString& nick)
{
    const qsizetype slot = FindSlot(nick);
    if (slot < 0)
        return;
    const bool follow = RowsFollowMembers();
    const std::uint64_t serial = m_members[static_cast<std::size_t>(slot)].serial;
    const QString display = DisplayText(m_members[static_cast<std::size_t>(slot)].entry);
    Erase(slot);

    const int found = m_rows.FindRow(display);
    if (found < 0) {
        MarkRowsLost();
        return;
    }
    // When the found row and the member's own stand in one run of the same
    // text, taking either leaves the same rows; taking the member's own keeps
    // the rows following the members.
    const int own = follow ? m_rows.FindRankedRow(display, serial) : -1;
    if (own >= 0 && IsSameTextRun(own, found)) {
        m_rows.DeleteRow(own);
        MarkRowsFollow();
        return;
    }
    m_rows.DeleteRow(found);
    MarkRowsLost();
}

bool CChannelWindow::IsSameTextRun(int first, int last) const
{
    if (first > last)
        std::swap(first, last);
    const QString text = m_rows.RowText(first);
    for (int row = first + 1; row <= last; ++row) {
        if (m_rows.RowText(row) != text)
            return false;
    }
    return true;
}

bool CChannelWindow::SetMemberModes(const QString& nick, std::uint32_t modes)
{
    const qsizetype slot = FindSlot(nick);
    if (slot < 0)
        return false;
    SMember& member = m_members[static_cast<std::size_t>(slot)];
    member.entry.prefixModes = modes;
    if (m_rowsFollow)
        m_changed.push_back(member.serial);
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
        m_followRevision != m_rows.Revision())
        return false;
    const QString symbols = PrefixSymbols();
    for (const std::uint64_t serial : m_changed) {
        const qsizetype slot = FindSerial(serial);
        if (slot < 0)
            return false;
        SMember& member = m_members[static_cast<std::size_t>(slot)];
        if (member.rowModes == member.entry.prefixModes)
            continue;
        const int row =
            m_rows.FindRankedRow(DisplayText(member.entry.nick, member.rowModes, symbols), serial);
        if (row < 0)
            return false;
        m_rows.MoveRanked(row, DisplayText(member.entry.nick, member.entry.prefixModes, symbols));
        member.rowModes = member.entry.prefixModes;
    }
    m_changed.clear();
    MarkRowsFollow();
    return true;
}

void CChannelWindow::FullRebuild()
{
    const QString symbols = PrefixSymbols();
    std::vector<CNickList::SRow> rows;
    rows.reserve(m_liveCount);
    for (SMember& member : m_members) {
        if (!member.alive)
            continue;
        member.rowModes = member.entry.prefixModes;
        rows.push_back({DisplayText(member.entry.nick, member.rowModes, symbols), member.serial});
    }
    m_rows.FillSorted(std::move(rows));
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
    ClearMembers();
    m_changed.clear();
    const QString symbols = PrefixSymbols();
    std::vector<CNickList::SRow> rows;
    bool follow = true;
    rows.reserve(static_cast<std::size_t>(m_pendingCount));
    m_members.reserve(static_cast<std::size_t>(m_pendingCount));
    RebuildIndex(2 * static_cast<std::size_t>(m_pendingCount) + 2);
    // Cut at every space, not at runs of them: empty pieces add nothing.
    for (const QStringView piece : QStringView(m_pendingNames).tokenize(u' ')) {
        const QStringView trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        QString text = trimmed.toString();
        SMemberEntry entry = ParseMember(text, symbols);
        // A nick listed again is one member, as it was first listed: copies
        // would share one probe run of the index and make every lookup
        // along it slower.
        if (FindSlot(entry.nick) >= 0)
            continue;
        // Without symbols the display text is the nick, which shares the
        // text's characters unless the nick was cut short.
        if (follow)
            follow = entry.prefixModes == 0
                         ? entry.nick.size() == text.size()
                         : DisplayText(entry.nick, entry.prefixModes, symbols) == text;
        const std::uint64_t serial = Append(std::move(entry));
        rows.push_back({std::move(text), serial});
    }
    m_pendingNames.clear();
    m_pendingCount = 0;
    // Sized for every name listed; far fewer members need far less.
    if (m_nickIndex.size() > 8 * (m_liveCount + 16))
        RebuildIndex(2 * m_liveCount + 2);
    // One sort gives what inserting each name in turn gives.
    m_rows.FillSorted(std::move(rows));
    if (follow)
        MarkRowsFollow();
    else
        MarkRowsLost();
}
