/*
 * Keeps the batches that are open, by reference, and gathers what happens inside each into one
 * entry per window. Open starts a batch, Fold adds nicks to it, and Close or CloseAll hands the
 * result over. A batch can also end early inside Open, so the caller has to handle what Open
 * returns as well. Batches that folded nothing end without a result.
 */
#include "CBatches.h"

#include "TextCompare.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

std::vector<CBatches::SBatch>::iterator CBatches::Find(const QString& ref)
{
    return std::find_if(m_open.begin(), m_open.end(),
                        [&ref](const SBatch& batch) { return batch.ref == ref; });
}

// Needs a valid iterator, not end(), and leaves it invalid. The result holds one entry at most.
std::vector<CBatches::SFolded> CBatches::Ended(std::vector<SBatch>::iterator batch)
{
    std::vector<SFolded> ended;
    // Only a batch that folded something has a line to show.
    if (!batch->folded.windows.empty())
        ended.push_back(std::move(batch->folded));
    m_open.erase(batch);
    return ended;
}

std::vector<CBatches::SFolded> CBatches::Open(const QString& ref, const QString& type,
                                              const QString& from, const QString& to)
{
    if (ref.isEmpty() || ref.size() > kMaxReferenceLength)
        return {};
    std::vector<SFolded> ended;
    // Ending the old batch first keeps references unique, which Find relies on. At the limit the
    // front one goes: new batches are added at the back, so it is the oldest.
    if (const auto reused = Find(ref); reused != m_open.end())
        ended = Ended(reused);
    else if (m_open.size() >= kMaxOpen)
        ended = Ended(m_open.begin());
    SBatch batch;
    batch.ref = ref;
    if (type.compare(u"netsplit"_s, Qt::CaseInsensitive) == 0)
        batch.folded.kind = EKind::Netsplit;
    else if (type.compare(u"netjoin"_s, Qt::CaseInsensitive) == 0)
        batch.folded.kind = EKind::Netjoin;
    else if (type.compare(u"chathistory"_s, Qt::CaseInsensitive) == 0)
        batch.folded.kind = EKind::ChatHistory;
    if (batch.folded.kind == EKind::Netsplit || batch.folded.kind == EKind::Netjoin) {
        batch.folded.from = from;
        batch.folded.to = to;
    }
    m_open.push_back(std::move(batch));
    return ended;
}

// An unknown reference and a batch that folded nothing both give nullopt.
std::optional<CBatches::SFolded> CBatches::Close(const QString& ref)
{
    const auto batch = Find(ref);
    if (batch == m_open.end())
        return std::nullopt;
    std::vector<SFolded> ended = Ended(batch);
    if (ended.empty())
        return std::nullopt;
    return std::move(ended.front());
}

std::vector<CBatches::SFolded> CBatches::CloseAll()
{
    // Results come in the order the batches were opened.
    std::vector<SFolded> ended;
    for (SBatch& batch : m_open) {
        if (!batch.folded.windows.empty())
            ended.push_back(std::move(batch.folded));
    }
    m_open.clear();
    return ended;
}

CBatches::EKind CBatches::KindOf(const std::optional<QString>& ref) const
{
    // A line without a batch and one naming an unknown batch are both treated as Other.
    if (!ref)
        return EKind::Other;
    const auto batch = std::find_if(m_open.begin(), m_open.end(),
                                    [&ref](const SBatch& open) { return open.ref == *ref; });
    return batch == m_open.end() ? EKind::Other : batch->folded.kind;
}

void CBatches::Fold(const QString& ref, const QString& window, const QString& nick)
{
    const auto batch = Find(ref);
    if (batch == m_open.end())
        return;
    std::vector<SWindowFold>& windows = batch->folded.windows;
    // Names differing only in case share one entry, which keeps the spelling seen first.
    auto fold = std::find_if(windows.begin(), windows.end(), [&window](const SWindowFold& seen) {
        return TextEqualsNoCase(seen.window, window);
    });
    if (fold == windows.end()) {
        windows.push_back({window, 0, {}});
        // push_back may move the vector's storage, so the iterator is taken anew.
        fold = windows.end() - 1;
    }
    // The count goes on after the list of nicks is full, so count minus the list's size tells how
    // many are not named. A nick folded twice counts twice.
    ++fold->count;
    if (fold->nicks.size() < kMaxListedNicks)
        fold->nicks << nick;
}
