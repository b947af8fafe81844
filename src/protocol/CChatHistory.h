#pragma once

#include "Mentions.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// What the server's history is asked for, per window of a connection: the
// newest and the oldest line each window holds (by msgid where known, else
// by time), the msgids of its recent lines (so an answer shows none twice),
// the requests in flight and the batches that answer them. No widgets.
// Bounded whatever the server sends: windows, ids, requests and the lines
// taken of one answer are all capped.
class CChatHistory
{
public:
    // Asked for at most when catching a window up, and when scrolling up.
    static constexpr int kMaxLines = 500;
    static constexpr int kOlderLines = 100;
    // Requests out at once; more catch-ups wait their turn.
    static constexpr int kMaxInFlight = 16;
    static constexpr qsizetype kMaxWindows = 1024;
    // A window remembers this many ids of its recent lines.
    static constexpr qsizetype kMaxShownIds = 2 * kMaxLines;
    // Lines of one answer past this are dropped: twice what is ever asked.
    static constexpr int kMaxBatchLines = 2 * kMaxLines;
    // Longer ids are not kept: they would not fit a request line.
    static constexpr qsizetype kMaxIdLength = 128;
    static constexpr qsizetype kMaxNameLength = 200;

    enum class EAsk { CatchUp, Older };

    // A request that ended, with the lines its answer held.
    struct SAnswer {
        QString window;
        EAsk ask = EAsk::CatchUp;
        int lines = 0;
    };
    // Where a line of an answer goes.
    struct SLineOf {
        QString window;
        EAsk ask = EAsk::CatchUp;
    };

    explicit CChatHistory(std::function<ECaseMapping()> caseMapping)
        : m_caseMapping(std::move(caseMapping))
    {
    }

    // A new connection: no limit known, nothing asked. Each window's newest
    // line is where its next catch-up starts: the rejoin's own lines, and
    // whatever else comes before that answer, are newer than the gap it
    // fetches. Returns the requests cut short.
    std::vector<SAnswer> Reset();
    // ISUPPORT's CHATHISTORY=N; 0 when the server sets none.
    void SetServerLimit(int limit) { m_serverLimit = limit > 0 ? limit : 0; }

    // The newest line the window shows from its log.
    void SeedNewest(const QString& window, const QDateTime& time);
    // The oldest: scrolling to the top asks for what came before it.
    void SeedOldest(const QString& window, const QDateTime& time);
    // A line the window got, with its msgid and server time where it had them.
    void Seen(const QString& window, const QString& msgid, const QDateTime& time);
    bool WasShown(const QString& window, const QString& msgid) const;
    // The window closed: a window opened again under its name starts anew.
    void Forget(const QString& window);

    // The user joined: the channel is caught up once its names ended, from
    // what it held before this join.
    void Joined(const QString& channel);
    bool NamesEnded(const QString& channel);
    // Whether the open queries were asked about on this connection; marks them so.
    bool TakeQueriesDue();

    // LATEST or AFTER for the window; none while one for it is out, or when
    // too many are (it is then queued for NextQueued).
    std::optional<QString> CatchUp(const QString& window);
    // BEFORE its oldest line; none when nothing older is known to exist.
    std::optional<QString> Older(const QString& window);
    // A queued catch-up for which there is room now.
    std::optional<QString> NextQueued();

    // BATCH +ref chathistory target: the answer to that target's request.
    void BatchOpened(const QString& ref, const QString& target);
    // Where a line of that batch goes; none for a batch nobody asked for or
    // past the lines one answer may hold. Counts the line.
    std::optional<SLineOf> TakeLine(const QString& ref);
    // BATCH -ref: the request it answered.
    std::optional<SAnswer> BatchClosed(const QString& ref);
    // Answers whose batch is no longer open (isOpen says which are).
    std::vector<SAnswer> EndClosedBatches(const std::function<bool(const QString&)>& isOpen);
    // FAIL CHATHISTORY with these words: the request it names, else the oldest out.
    std::optional<SAnswer> Failed(const QStringList& words);

    int InFlight() const { return m_inFlight; }
    qsizetype WindowCount() const { return m_windows.size(); }
    qsizetype ShownIdCount(const QString& window) const;

private:
    struct SMark {
        QString msgid;
        QDateTime time;
        bool IsKnown() const { return !msgid.isEmpty() || time.isValid(); }
    };
    struct SWindow {
        QString name;
        SMark newest;
        SMark oldest;
        // Where the next catch-up starts, fixed when the connection was lost
        // or the channel joined (unknown: the latest lines); kept until a
        // catch-up is answered.
        std::optional<SMark> resumeFrom;
        QSet<QString> shownIds;
        std::deque<QString> shownOrder;
        std::optional<EAsk> inFlight;
        std::uint64_t askedAt = 0;
        bool queued = false;
        bool awaitingNames = false;
        // An answer to BEFORE came back empty: there is nothing older.
        bool noOlder = false;
    };
    struct SBatch {
        QString ref;
        QString key;
        int lines = 0;
    };

    QString Key(const QString& window) const
    {
        return FoldedNick(QStringView(window).left(kMaxNameLength), m_caseMapping());
    }
    SWindow* Find(const QString& window);
    const SWindow* Find(const QString& window) const;
    SWindow& Make(const QString& window);
    int Limited(int lines) const;
    std::optional<QString> Ask(SWindow& window, EAsk ask, const QString& name);
    SAnswer Settle(const QString& key);

    std::function<ECaseMapping()> m_caseMapping;
    QHash<QString, SWindow> m_windows;
    std::vector<SBatch> m_batches;
    std::deque<QString> m_queue;
    int m_inFlight = 0;
    std::uint64_t m_asked = 0;
    int m_serverLimit = 0;
    bool m_queriesAsked = false;
};
