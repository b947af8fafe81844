/*
 * Stands in for a session with windows: it implements ISession over plain vectors and strings, and
 * passes server lines to a real CServerLines, which calls back through that same interface. A test
 * drives it with HandleServerLine and the helpers beside it, then compares or clears public fields
 * such as sent, shown and events. Window lookups go by name through the shared windows list, where
 * each channel's members and half-collected names live too. StartConnection resets the capability
 * state, so a certificate has to be presented after it. Work done on another thread shows up in
 * sent once the event loop has run, which AwaitSent sees to.
 */
#pragma once

#include "CServerLines.h"
#include "ISession.h"
#include "LocalClock.h"
#include "QtPrinters.h"
#include "TextCompare.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <array>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <tuple>
#include <vector>

// One line as shown: the window, the text and its colour.
struct SShown {
    // For chat windows this is the name as the window list stores it, not as the caller spelled
    // it.
    QString window;
    QString text;
    std::int32_t colour;

    // All three fields take part, so a line in the wrong colour fails a test just as a wrong text
    // does.
    bool operator==(const SShown& other) const
    {
        return std::tie(window, text, colour) == std::tie(other.window, other.text, other.colour);
    }
};

// GoogleTest finds this by argument lookup and uses it when a comparison fails. std::hex stays set
// on a stream, so std::dec is put back for whatever is printed next.
inline void PrintTo(const SShown& shown, std::ostream* os)
{
    *os << "{" << shown.window.toStdString() << ", \"" << shown.text.toStdString() << "\", 0x"
        << std::hex << shown.colour << std::dec << "}";
}

// A session without widgets: windows with their member lists, and a record
// of what was shown (Debug's echo aside), sent and set off. It starts as the
// program does, with Debug and Status, Status shown, and the own nick "me".
class CRecordingSession : public ISession
{
public:
    // Bit n of modes stands for the symbol at position n of symbols. With "@+", '@' is 1 and '+'
    // is 2, so "@+nick" is held as nick with modes 3.
    struct SMember {
        QString nick;
        std::uint32_t modes = 0;
    };
    struct SWindow {
        QString name;
        ChatWindowKind kind;
        std::vector<SMember> members;
        // Names gathered by AppendNames, parted by spaces, until CommitNames turns them into
        // members.
        QString pendingNames;
    };

    CRecordingSession()
    {
        // The order matters: shownIndex starts at 1, which has to be Status.
        windows.push_back({QStringLiteral("Debug"), ChatWindowKind::System, {}, {}});
        windows.push_back({QStringLiteral("Status"), ChatWindowKind::System, {}, {}});
    }

    // Lines go through the real handlers.
    void HandleServerLine(const QString& line) { m_lines.Handle(line); }
    // As the session does when it connects again.
    void StartConnection(const SSaslCredentials& credentials = {}, const QString& bouncerBind = {})
    {
        m_lines.Caps().Reset(credentials, bouncerBind);
    }
    // Call it after StartConnection, which forgets a certificate presented earlier.
    void PresentCertificate() { m_lines.Caps().SetCertificatePresented(); }
    // The connection is over, as the session tells it.
    void EndConnection() { m_lines.ConnectionEnded(); }
    // The server offers these capabilities and acknowledges them.
    void AcknowledgeCaps(const QString& caps)
    {
        // What the client requests between the two lines lands in sent but is not looked at: the
        // whole offer is acknowledged, asked for or not.
        HandleServerLine(QStringLiteral(":srv CAP * LS :") + caps);
        HandleServerLine(QStringLiteral(":srv CAP * ACK :") + caps);
    }
    const CMonitor& Monitor() const { return m_lines.Monitor(); }
    CMonitor& Monitor() { return m_lines.Monitor(); }
    int OpenBatches() const { return m_lines.Batches().OpenCount(); }
    CLabels& Labels() { return m_lines.Labels(); }
    void SetScramNonce(const QByteArray& nonce) { m_lines.Caps().SetScramNonce(nonce); }
    // Runs the event loop until count lines were sent in all: a SCRAM proof
    // is worked out on a thread of its own. False when they did not come.
    bool AwaitSent(qsizetype count = 1)
    {
        // Returns as soon as the count is reached, at the latest after 20 seconds. The count is
        // the total in sent, so a caller that has not cleared it must add the lines already there.
        return QTest::qWaitFor([&] { return sent.size() >= count; }, 20000);
    }
    QStringList AcknowledgedCaps() const { return m_lines.Caps().Acknowledged(); }
    qsizetype CapHeldBytes() const { return m_lines.Caps().HeldBytes(); }
    const CMemberStates& MemberStates() const { return m_lines.Members(); }
    CChatHistory& History() { return m_lines.History(); }

    void AddStatusLine(const QString& text, std::int32_t colour) override
    {
        // Recorded under a fixed name, with no window lookup and without the LineAdded call that
        // AddWindowLine makes.
        shown.push_back({QStringLiteral("Status"), text, colour});
        // shown and shownTimes grow together, so equal indexes mean the same line as long as a
        // test clears both or neither.
        shownTimes << LineTime();
    }
    void AddDebugLine(const QString& text, std::int32_t) override { debug << text; }
    void SendLine(const QString& text) override { sent << text; }
    void ClearShownActivity() override { ++clears; }

    std::optional<ChatWindowKind> FindWindowKind(const QString& name) const override
    {
        const SWindow* window = Find(name);
        return window ? std::optional(window->kind) : std::nullopt;
    }
    void OpenWindow(ChatWindowKind kind, const QString& name) override
    {
        // A window that exists already is neither added twice nor brought to the front.
        if (Find(name))
            return;
        windows.push_back({WindowNameOf(name), kind, {}, {}});
        shownIndex = static_cast<int>(windows.size()) - 1;
    }
    void CloseWindow(const QString& name) override
    {
        for (std::size_t k = 0; k < windows.size(); ++k) {
            // Erasing shifts the later windows down, so the loop must stop right after it. The
            // window before the closed one becomes the shown one: closing index 2 shows 1, and
            // closing index 0 stays at 0 instead of going to -1.
            if (TextEqualsNoCase(windows[k].name, WindowNameOf(name))) {
                windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(k));
                shownIndex = std::max(0, static_cast<int>(k) - 1);
                return;
            }
        }
    }
    std::vector<SWindowInfo> ListWindows() const override
    {
        std::vector<SWindowInfo> list;
        for (const SWindow& window : windows)
            list.push_back({window.name, window.kind});
        return list;
    }
    // Needs at least one window in the list, and shownIndex within it.
    QString ShownWindowName() const override { return windows[shownIndex].name; }
    void AddWindowLine(const QString& name, const QString& text, std::int32_t colour) override
    {
        // A line for a window that does not exist is dropped, and the handlers are not told of it.
        if (const SWindow* window = Find(name)) {
            shown.push_back({window->name, text, colour});
            shownTimes << LineTime();
            m_lines.LineAdded(window->name);
        }
    }
    void AddOwnWindowLine(const QString& name, const QString& text, std::int32_t colour) override
    {
        AddWindowLine(name, text, colour);
        // Kept even when no such window exists, so own can hold a text that shown does not.
        own << text;
    }
    void Mentioned(const QString& window, const QString& sender, const QString& text) override
    {
        mentions.push_back({window, sender, text});
    }
    void RenameWindow(const QString& name, const QString& newName) override
    {
        if (SWindow* window = Find(name))
            window->name = WindowNameOf(newName);
    }

    void AddMember(const QString& channel, const QString& text) override
    {
        SWindow* window = Channel(channel);
        // Splitting names at spaces yields empty pieces; they end here instead of becoming members
        // without a nick.
        if (!window || text.isEmpty())
            return;
        SMember member;
        qsizetype at = 0;
        // Takes leading symbols until the first character that is not one. A symbol at position 32
        // or later is still cut from the nick but sets no bit, as shifting a 32-bit value that far
        // is undefined.
        for (qsizetype bit; at < text.size() && (bit = symbols.indexOf(text.at(at))) >= 0; ++at)
            member.modes |= bit < 32 ? 1u << bit : 0u;
        member.nick = text.mid(at).left(256);
        // Duplicates are not looked for: a nick added twice is listed twice, and FindMember
        // returns the first.
        window->members.push_back(member);
    }
    void RemoveMember(const QString& channel, const QString& nick) override
    {
        if (SWindow* window = Channel(channel)) {
            // The distance from the first element turns the found pointer into the iterator that
            // erase needs.
            if (SMember* member = FindMember(*window, nick))
                window->members.erase(window->members.begin() + (member - &window->members[0]));
        }
    }
    bool HasMember(const QString& channel, const QString& nick) const override
    {
        // A member without modes counts too: MemberModes then returns an optional holding 0, not
        // an empty one.
        return MemberModes(channel, nick).has_value();
    }
    std::optional<std::uint32_t> MemberModes(const QString& channel,
                                             const QString& nick) const override
    {
        // Channel has no const form; the cast is only for the lookup, and nothing is changed
        // through it.
        SWindow* window = const_cast<CRecordingSession*>(this)->Channel(channel);
        const SMember* member = window ? FindMember(*window, nick) : nullptr;
        return member ? std::optional(member->modes) : std::nullopt;
    }
    bool SetMemberModes(const QString& channel, const QString& nick, std::uint32_t modes) override
    {
        SWindow* window = Channel(channel);
        SMember* member = window ? FindMember(*window, nick) : nullptr;
        if (member)
            member->modes = modes;
        return member != nullptr;
    }
    void RebuildMemberList(const QString& channel) override { rebuilds << channel; }
    void MemberStateChanged(const QString& nick) override { stateChanges << nick; }
    void AppendNames(const QString& channel, const QString& names) override
    {
        // The space at the end keeps the last name of one reply apart from the first of the next:
        // "a b" and then "c" give "a b c ".
        if (SWindow* window = Channel(channel))
            window->pendingNames += names + u' ';
    }
    void CommitNames(const QString& channel) override
    {
        SWindow* window = Channel(channel);
        if (!window)
            return;
        // The new list replaces the old one entirely, so a commit with nothing pending leaves the
        // channel empty.
        window->members.clear();
        for (const QString& piece : QString(window->pendingNames + u' ').split(u' '))
            AddMember(channel, piece.trimmed());
        window->pendingNames.clear();
    }

    const QString& OwnNick() const override { return ownNick; }
    void SetOwnNick(const QString& nick) override { ownNick = nick; }
    int NickFallbackCount() const override { return fallbackCount; }
    void SetNickFallbackCount(int count) override { fallbackCount = count; }
    QString ChannelTypes() const override { return channelTypes; }
    void SetChannelTypes(const QString& types) override { channelTypes = types; }
    ECaseMapping CaseMapping() const override { return caseMapping; }
    void SetCaseMapping(ECaseMapping mapping) override { caseMapping = mapping; }
    QString PrefixSymbols() const override { return symbols; }
    QString PrefixLetters() const override { return letters; }
    // Members keep their mode bits when the symbols change, so the same bits then read as the new
    // symbols at those positions.
    void SetPrefixes(const QString& newSymbols, const QString& newLetters) override
    {
        symbols = newSymbols;
        letters = newLetters;
    }

    int NotifyCount() const override { return static_cast<int>(notify.size()); }
    // The index is not checked here or in the two methods below; it must lie between 0 and
    // NotifyCount() - 1.
    QString NotifyName(int index) const override { return notify[index].first; }
    bool IsNotifyOnline(int index) const override { return notify[index].second; }
    void SetNotifyOnline(int index, bool online) override { notify[index].second = online; }

    bool StsOffered(const QString& value) override
    {
        stsOffers << value;
        return closeOnSts;
    }
    void RunConnectEvents() override { events << QStringLiteral("[Connect]"); }
    void QuietUpdateCheck() override { events << QStringLiteral("update check"); }
    void RunJoinEvents(const QString& channel) override
    {
        events << QStringLiteral("[Join] ") + channel;
    }

    // The members of a channel as the nick list shows them, in member order.
    QStringList Members(const QString& channel)
    {
        // An unknown channel and one without members both give an empty list.
        QStringList texts;
        if (const SWindow* window = Channel(channel)) {
            for (const SMember& member : window->members) {
                QString text;
                // Goes through the symbols in their order, so modes 3 with "@+" gives "@+nick"
                // whatever order the symbols came in.
                for (int bit = 0; bit < std::min<int>(32, symbols.size()); ++bit) {
                    if (member.modes & (1u << bit))
                        text += symbols.at(bit);
                }
                texts << text + member.nick;
            }
        }
        return texts;
    }

    QStringList WindowNames() const
    {
        QStringList names;
        for (const SWindow& window : windows)
            names << window.name;
        return names;
    }

    std::vector<SWindow> windows;
    int shownIndex = 1;
    QString ownNick = QStringLiteral("me");
    int fallbackCount = 0;
    QString channelTypes = QStringLiteral("#");
    ECaseMapping caseMapping = ECaseMapping::Rfc1459;
    QString symbols = QStringLiteral("@+");
    QString letters = QStringLiteral("ov");
    std::vector<std::pair<QString, bool>> notify;

    std::vector<SShown> shown;
    QList<QTime> shownTimes; // the stamp each shown line would get
    QStringList debug;
    QStringList sent;
    // The user's own lines the server echoed, as shown.
    QStringList own;
    QStringList events;
    QStringList rebuilds;
    QStringList stateChanges;
    // Each "sts" value listed, and whether the session closes for it.
    QStringList stsOffers;
    bool closeOnSts = false;
    // Each mention: window, sender, text.
    std::vector<std::array<QString, 3>> mentions;
    int clears = 0;
    // The clock the handlers read; tests move it on.
    std::chrono::steady_clock::time_point now{};

private:
    SWindow* Find(const QString& name)
    {
        for (SWindow& window : windows) {
            // WindowNameOf is applied to the wanted name because OpenWindow stores names that way.
            // The pointer returned is good until windows next grows or shrinks.
            if (TextEqualsNoCase(window.name, WindowNameOf(name)))
                return &window;
        }
        return nullptr;
    }
    const SWindow* Find(const QString& name) const
    {
        return const_cast<CRecordingSession*>(this)->Find(name);
    }
    SWindow* Channel(const QString& name)
    {
        SWindow* window = Find(name);
        // A system or other window whose name matches is not a channel, so the member methods
        // leave it alone.
        return window && window->kind == ChatWindowKind::Channel ? window : nullptr;
    }
    static SMember* FindMember(SWindow& window, const QString& nick)
    {
        for (SMember& member : window.members) {
            if (TextEqualsNoCase(member.nick, nick))
                return &member;
        }
        return nullptr;
    }

    // Holds a reference to this session and reads now at each call, so a test moves time by
    // assigning to now. Being declared last, it is built after the fields its callbacks use and
    // destroyed before them.
    CServerLines m_lines{*this, [this] { return now; }};
};
