#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The batches a server holds open on this connection. Lines inside one are
// handled as any line, as they come; only a netsplit or netjoin batch keeps
// more than its reference: per window, how many left or came and the first
// of their nicks, for the one line the window gets when the batch ends. A
// chathistory batch is only told apart: its lines are history.
// Bounded whatever the server sends: a few open batches with short
// references, each window's nicks cut at kMaxListedNicks.
class CBatches
{
public:
    static constexpr int kMaxOpen = 32;
    // Far above any real server's reference; a longer one opens nothing.
    static constexpr qsizetype kMaxReferenceLength = 64;
    static constexpr int kMaxListedNicks = 20;

    enum class EKind { Other, Netsplit, Netjoin, ChatHistory };

    struct SWindowFold {
        QString window;
        int count = 0;
        QStringList nicks;
    };
    // A netsplit or netjoin batch that ended, with what its lines did.
    struct SFolded {
        EKind kind = EKind::Other;
        QString from;
        QString to;
        std::vector<SWindowFold> windows;
    };

    // BATCH +ref type params. An open batch of the same reference, or the
    // oldest one when too many are open, ends first and is returned.
    std::vector<SFolded> Open(const QString& ref, const QString& type, const QString& from,
                              const QString& to);
    // BATCH -ref; nothing for a reference that is not open or folded nothing.
    std::optional<SFolded> Close(const QString& ref);
    // Every open batch ends: the connection is over.
    std::vector<SFolded> CloseAll();

    // The kind of the open batch a line's batch tag names; Other for a tag
    // that names none.
    EKind KindOf(const std::optional<QString>& ref) const;
    // One nick that left or came, seen in that window.
    void Fold(const QString& ref, const QString& window, const QString& nick);

    int OpenCount() const { return static_cast<int>(m_open.size()); }

private:
    struct SBatch {
        QString ref;
        SFolded folded;
    };

    std::vector<SFolded> Ended(std::vector<SBatch>::iterator batch);
    std::vector<SBatch>::iterator Find(const QString& ref);

    std::vector<SBatch> m_open;
};
