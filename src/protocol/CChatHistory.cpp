/*
 * Builds the CHATHISTORY lines that fill a window's gaps and matches the server's batches and
 * refusals to them. CatchUp, Older and NextQueued pick a window, and Ask marks it in flight and
 * returns its line for the caller. BatchOpened ties a ref to the waiting window, TakeLine counts
 * what comes in, and Settle holds the bookkeeping for a request that ended. Windows, batches and
 * the queue share one folded key, so m_inFlight, the inFlight marks and m_queue must change
 * together. Ending a request starts no other: a queued one goes out when NextQueued is called.
 */
#include "CChatHistory.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The msgid wins over the time, since several lines can share a millisecond. The mark must be
// known: with neither part the result would be a bare "timestamp=Z".
QString Reference(const QString& msgid, const QDateTime& time)
{
    if (!msgid.isEmpty())
        return u"msgid="_s + msgid;
    // The format writes no zone, so the Z is added by hand and is true only after toUTC: 14:00 at
    // UTC+2 becomes 12:00:00.000Z.
    return u"timestamp="_s + time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_s) + u'Z';
}

// A name a request line can carry as one word.
bool IsTarget(const QString& name)
{
    // A leading colon would make the rest of the line one parameter, a space would shift the words
    // after it, and a CR or LF would end the command early.
    return !name.isEmpty() && !name.startsWith(u':') &&
           std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c == u' ' || c == u'\r' || c == u'\n'; });
}

} // namespace

std::vector<CChatHistory::SAnswer> CChatHistory::Reset()
{
    std::vector<SAnswer> cut;
    // Runs before the loops below wipe inFlight and the batches it reads. A request whose batch
    // had not opened yet is dropped without an entry here.
    for (const SBatch& batch : m_batches) {
        if (const SWindow* window = Find(batch.key); window && window->inFlight)
            cut.push_back({window->name, *window->inFlight, batch.lines});
    }
    for (SWindow& window : m_windows) {
        // A gap not yet fetched, a catch-up cut short among them, starts
        // where it started.
        if (!window.resumeFrom)
            window.resumeFrom = window.newest;
        window.inFlight.reset();
        window.queued = false;
        window.awaitingNames = false;
    }
    m_batches.clear();
    m_queue.clear();
    m_inFlight = 0;
    m_serverLimit = 0;
    m_queriesAsked = false;
    return cut;
}

CChatHistory::SWindow* CChatHistory::Find(const QString& window)
{
    const auto found = m_windows.find(Key(window));
    return found == m_windows.end() ? nullptr : &*found;
}

const CChatHistory::SWindow* CChatHistory::Find(const QString& window) const
{
    const auto found = m_windows.constFind(Key(window));
    return found == m_windows.cend() ? nullptr : &*found;
}

// The reference points into the hash and holds only until the next insert or erase, so it must not
// be kept across another Make.
CChatHistory::SWindow& CChatHistory::Make(const QString& window)
{
    const QString key = Key(window);
    if (const auto found = m_windows.find(key); found != m_windows.end())
        return *found;
    if (m_windows.size() >= kMaxWindows) {
        // Room is made from a window nothing is waited on for.
        for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
            // Erasing a window with a request out would leave m_inFlight counting it for good.
            // Hash order decides which idle window goes, not its age.
            if (!it->inFlight && !it->queued) {
                m_windows.erase(it);
                break;
            }
        }
    }
    SWindow& made = m_windows[key];
    made.name = window.left(kMaxNameLength);
    return made;
}

void CChatHistory::SeedNewest(const QString& window, const QDateTime& time)
{
    if (!time.isValid())
        return;
    SWindow& state = Make(window);
    // An equal time changes nothing, so a mark that already has a msgid keeps it.
    if (!state.newest.time.isValid() || time > state.newest.time)
        state.newest = {QString(), time};
    if (!state.oldest.IsKnown())
        state.oldest = {QString(), time};
}

void CChatHistory::SeedOldest(const QString& window, const QDateTime& time)
{
    if (!time.isValid())
        return;
    SWindow& state = Make(window);
    // A mark with a msgid stays, being more exact than a time. Without one, a mark at 09:00 gives
    // way to a seed at 08:00.
    if (!state.oldest.IsKnown() || (state.oldest.msgid.isEmpty() && time < state.oldest.time))
        state.oldest = {QString(), time};
}

void CChatHistory::Seen(const QString& window, const QString& msgid, const QDateTime& time)
{
    // A line with an overlong id still moves the marks by its time; it just cannot be recognised
    // later by WasShown.
    const QString id = msgid.size() <= kMaxIdLength ? msgid : QString();
    if (id.isEmpty() && !time.isValid())
        return;
    SWindow& state = Make(window);
    if (time.isValid()) {
        // A live line may come before the answer that catches the window
        // up: the marks only move outward.
        if (!state.newest.time.isValid() || time >= state.newest.time)
            state.newest = {id, time};
        // Strictly earlier here, but "or equal" for the newest: of lines with the same time, the
        // first stays oldest and the last becomes newest.
        if (!state.oldest.IsKnown() || (state.oldest.time.isValid() && time < state.oldest.time))
            state.oldest = {id, time};
    } else {
        // Without a time, arrival order decides. The mark keeps its earlier time, which later
        // lines are compared with, while Reference uses the new id.
        state.newest.msgid = id;
        if (!state.oldest.IsKnown())
            state.oldest.msgid = id;
    }
    if (id.isEmpty() || state.shownIds.contains(id))
        return;
    // The set answers lookups and the deque remembers arrival order, so both must hold the same
    // ids. With 1000 kept, the next new id pushes out the first; a repeated id returned above and
    // keeps its old place.
    if (state.shownOrder.size() >= static_cast<std::size_t>(kMaxShownIds)) {
        state.shownIds.remove(state.shownOrder.front());
        state.shownOrder.pop_front();
    }
    state.shownIds.insert(id);
    state.shownOrder.push_back(id);
}

bool CChatHistory::WasShown(const QString& window, const QString& msgid) const
{
    const SWindow* state = Find(window);
    return state && !msgid.isEmpty() && state->shownIds.contains(msgid);
}

qsizetype CChatHistory::ShownIdCount(const QString& window) const
{
    const SWindow* state = Find(window);
    return state ? state->shownIds.size() : 0;
}

void CChatHistory::Forget(const QString& window)
{
    const QString key = Key(window);
    const auto found = m_windows.find(key);
    if (found == m_windows.end())
        return;
    // The count has to drop here, as no later answer can find the window to do it.
    if (found->inFlight)
        --m_inFlight;
    std::erase_if(m_batches, [&key](const SBatch& batch) { return batch.key == key; });
    std::erase(m_queue, key);
    m_windows.erase(found);
}

void CChatHistory::Joined(const QString& channel)
{
    SWindow& state = Make(channel);
    state.awaitingNames = true;
    // A start already fixed by Reset is older than this join and must survive it, or the lines
    // missed while offline would be skipped.
    if (!state.resumeFrom)
        state.resumeFrom = state.newest;
}

bool CChatHistory::NamesEnded(const QString& channel)
{
    SWindow* state = Find(channel);
    // True once for each join: a later end of names finds the flag already lowered and starts no
    // second catch-up.
    return state && std::exchange(state->awaitingNames, false);
}

bool CChatHistory::TakeQueriesDue()
{
    return !std::exchange(m_queriesAsked, true);
}

int CChatHistory::Limited(int lines) const
{
    // With a server limit of 100, a catch-up asks for 100 lines instead of 500; a limit of 0
    // leaves the 500.
    return m_serverLimit > 0 ? std::min(lines, m_serverLimit) : lines;
}

// The caller must have checked that the window has no request out and that there is room, because
// the mark and the count are set here unconditionally. An empty name keeps the stored one.
std::optional<QString> CChatHistory::Ask(SWindow& window, EAsk ask, const QString& name)
{
    // The window's name as it is now, whatever case the server wrote it in.
    if (!name.isEmpty())
        window.name = name.left(kMaxNameLength);
    QString line = u"CHATHISTORY "_s;
    if (ask == EAsk::Older) {
        if (window.noOlder || !window.oldest.IsKnown())
            return std::nullopt;
        line += u"BEFORE "_s + window.name + u' ' +
                Reference(window.oldest.msgid, window.oldest.time) + u' ' +
                QString::number(Limited(kOlderLines));
    } else if (const SMark from = window.resumeFrom.value_or(window.newest); from.IsKnown()) {
        line += u"AFTER "_s + window.name + u' ' + Reference(from.msgid, from.time) + u' ' +
                QString::number(Limited(kMaxLines));
    } else {
        // Also reached when resumeFrom is set but unknown, even if newest has become known since:
        // a window that was empty at the join gets the latest lines, not only those after its
        // first live one.
        line += u"LATEST "_s + window.name + u" * "_s + QString::number(Limited(kMaxLines));
    }
    window.inFlight = ask;
    // A growing number rather than a clock time, so that Failed can tell which request went out
    // first.
    window.askedAt = ++m_asked;
    ++m_inFlight;
    return line;
}

std::optional<QString> CChatHistory::CatchUp(const QString& window)
{
    if (!IsTarget(window))
        return std::nullopt;
    SWindow& state = Make(window);
    if (state.inFlight || state.queued)
        return std::nullopt;
    if (m_inFlight >= kMaxInFlight) {
        // NextQueued passes Ask no name, so the spelling to send has to be stored now.
        state.name = window.left(kMaxNameLength);
        state.queued = true;
        m_queue.push_back(Key(window));
        return std::nullopt;
    }
    return Ask(state, EAsk::CatchUp, window);
}

std::optional<QString> CChatHistory::Older(const QString& window)
{
    // Find, not Make: a window never heard of has no oldest line to ask before.
    SWindow* state = Find(window);
    // Scrolling is the user's pace: with no room, the next arrival asks.
    if (!state || !IsTarget(window) || state->inFlight || state->queued ||
        m_inFlight >= kMaxInFlight)
        return std::nullopt;
    return Ask(*state, EAsk::Older, window);
}

std::optional<QString> CChatHistory::NextQueued()
{
    // Gives one line per call, so filling several free places takes calls until none comes back. A
    // key whose window is gone is skipped without using up a place.
    while (m_inFlight < kMaxInFlight && !m_queue.empty()) {
        const QString key = m_queue.front();
        m_queue.pop_front();
        const auto found = m_windows.find(key);
        if (found == m_windows.end())
            continue;
        found->queued = false;
        return Ask(*found, EAsk::CatchUp, QString());
    }
    return std::nullopt;
}

void CChatHistory::BatchOpened(const QString& ref, const QString& target)
{
    const QString key = Key(target);
    const auto found = m_windows.constFind(key);
    // Only a request out and not yet answered takes a batch.
    if (found == m_windows.cend() || !found->inFlight ||
        std::any_of(m_batches.begin(), m_batches.end(),
                    [&](const SBatch& batch) { return batch.key == key || batch.ref == ref; }))
        return;
    // One batch per window and per ref: a second one for the same target is ignored, and its lines
    // find no entry in TakeLine.
    m_batches.push_back({ref, key, 0});
}

std::optional<CChatHistory::SLineOf> CChatHistory::TakeLine(const QString& ref)
{
    const auto batch = std::find_if(m_batches.begin(), m_batches.end(),
                                    [&ref](const SBatch& open) { return open.ref == ref; });
    // The 1001st line is turned away, but the batch stays open with its count at 1000.
    if (batch == m_batches.end() || batch->lines >= kMaxBatchLines)
        return std::nullopt;
    const auto window = m_windows.constFind(batch->key);
    if (window == m_windows.cend() || !window->inFlight)
        return std::nullopt;
    ++batch->lines;
    return SLineOf{window->name, *window->inFlight};
}

CChatHistory::SAnswer CChatHistory::Settle(const QString& key)
{
    // With no request found, the answer keeps an empty window name and CatchUp as its kind.
    SAnswer answer;
    const auto batch = std::find_if(m_batches.begin(), m_batches.end(),
                                    [&key](const SBatch& open) { return open.key == key; });
    if (batch != m_batches.end()) {
        answer.lines = batch->lines;
        m_batches.erase(batch);
    }
    const auto window = m_windows.find(key);
    if (window == m_windows.end() || !window->inFlight)
        return answer;
    answer.window = window->name;
    answer.ask = *window->inFlight;
    window->inFlight.reset();
    --m_inFlight;
    if (answer.ask == EAsk::Older && answer.lines == 0)
        window->noOlder = true;
    // From here on the next catch-up starts at newest. A refusal passed on by Failed clears the
    // start as well.
    if (answer.ask == EAsk::CatchUp)
        window->resumeFrom.reset();
    return answer;
}

std::optional<CChatHistory::SAnswer> CChatHistory::BatchClosed(const QString& ref)
{
    const auto batch = std::find_if(m_batches.begin(), m_batches.end(),
                                    [&ref](const SBatch& open) { return open.ref == ref; });
    if (batch == m_batches.end())
        return std::nullopt;
    return Settle(batch->key);
}

std::vector<CChatHistory::SAnswer>
CChatHistory::EndClosedBatches(const std::function<bool(const QString&)>& isOpen)
{
    std::vector<SAnswer> ended;
    // Settle erases entry i and the next one slides into its place, so i moves on only past a
    // batch that is still open.
    for (std::size_t i = 0; i < m_batches.size();) {
        if (isOpen(m_batches[i].ref))
            ++i;
        else
            ended.push_back(Settle(m_batches[i].key));
    }
    return ended;
}

std::optional<CChatHistory::SAnswer> CChatHistory::Failed(const QStringList& words)
{
    // The target comes among the first words: FAIL CHATHISTORY CODE SUBCOMMAND TARGET :text
    constexpr qsizetype kWordsLookedAt = 6;
    QStringList keys;
    for (const QString& word : words.mid(0, kWordsLookedAt))
        keys << Key(word);
    const SWindow* named = nullptr;
    const SWindow* oldest = nullptr;
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        if (!it->inFlight)
            continue;
        // With no word matching, the lowest number loses its request: of 7 and 9, the one numbered
        // 7.
        if (!oldest || it->askedAt < oldest->askedAt)
            oldest = &*it;
        if (!named && keys.contains(it.key()))
            named = &*it;
    }
    const SWindow* failed = named ? named : oldest;
    if (!failed)
        return std::nullopt;
    const QString key = Key(failed->name);
    SAnswer answer = Settle(key);
    // A refused BEFORE is not asked again: scrolling must not loop on it.
    if (answer.ask == EAsk::Older)
        m_windows[key].noOlder = true;
    return answer;
}
