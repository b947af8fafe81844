#include "CNickRows.h"

#include "TextCompare.h"

#include <algorithm>
#include <bit>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

int CompareViewsNoCase(QStringView a, QStringView b)
{
    return CompareNoCase(a, b);
}

qsizetype Precedence(const QString& row, const QString& symbols)
{
    if (row.isEmpty())
        return -1;
    // A handful of symbols: a plain walk beats a search call on every comparison.
    const QChar first = row.front();
    const QChar* symbol = symbols.constData();
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        if (symbol[i] == first)
            return i;
    }
    return -1;
}

// The first of count places for which after holds, after being false up to
// some place and true from there on: found by halving.
template <typename After> int FirstAfter(int count, const After& after)
{
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (after(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

} // namespace

void CNickRows::SetPrefixSymbolsSource(std::function<QString()> source)
{
    m_symbolsSource = std::move(source);
}

QString CNickRows::PrefixSymbols() const
{
    return m_symbolsSource ? m_symbolsSource() : u"@+"_s;
}

int CNickRows::CompareRows(const QString& a, const QString& b, const QString& symbols)
{
    const qsizetype pa = Precedence(a, symbols);
    const qsizetype pb = Precedence(b, symbols);
    if (pa < 0 && pb < 0)
        return CompareViewsNoCase(a, b);
    if (pa < 0)
        return 1;
    if (pb < 0)
        return -1;
    if (pa != pb)
        return pa < pb ? -1 : 1;
    // Only the first symbol ranks; a second one sorts as text.
    return CompareViewsNoCase(QStringView(a).mid(1), QStringView(b).mid(1));
}

int CNickRows::CompareRows(const QString& a, const QString& b) const
{
    return CompareRows(a, b, PrefixSymbols());
}

bool CNickRows::IsSorted() const
{
    return m_model.Count() == 0 || (m_sorted && m_sortedFor == PrefixSymbols());
}

int CNickRows::InsertSorted(const QString& text, std::uint64_t tag)
{
    const QString symbols = PrefixSymbols();
    int index = m_model.Count();
    if (IsSorted()) {
        // In a sorted list the first row after text is found by halving,
        // with the same result as walking from the top.
        index = FirstAfter(m_model.Count(), [&](int i) {
            return CompareRows(m_model.At(i).text, text, symbols) > 0;
        });
        if (m_model.Count() == 0) {
            m_sorted = true;
            m_sortedFor = symbols;
        }
    } else {
        // Out of order for these symbols: walk, and stay unsorted until cleared.
        m_sorted = false;
        for (int i = 0; i < m_model.Count(); ++i) {
            if (CompareRows(m_model.At(i).text, text, symbols) > 0) {
                index = i;
                break;
            }
        }
    }
    const bool atEnd = index == m_model.Count();
    m_model.Insert(index, {text, tag});
    Changed();
    return atEnd ? -1 : index;
}

void CNickRows::FillSorted(std::vector<SRow> rows)
{
    const QString symbols = PrefixSymbols();
    // What CompareRows looks at, found once per row instead of once per
    // comparison: the rank of the first symbol (none last), then the text
    // after it, whose first eight units, when plain ASCII, are also packed
    // folded into one number that decides most comparisons alone.
    struct SKey {
        std::uint64_t head;
        std::uint32_t rank;
        std::uint32_t row;
    };
    constexpr qsizetype kHeadUnits = 8;
    const auto nameOf = [&](const SKey& key) {
        const QStringView text = rows[key.row].text;
        return key.rank < symbols.size() ? text.mid(1) : text;
    };
    std::vector<SKey> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QString& text = rows[i].text;
        const qsizetype precedence = Precedence(text, symbols);
        SKey key{0, static_cast<std::uint32_t>(precedence < 0 ? symbols.size() : precedence),
                 static_cast<std::uint32_t>(i)};
        const QStringView name = nameOf(key);
        // A zero byte stands for the end or for a unit the number cannot hold.
        const qsizetype units = std::min(kHeadUnits, name.size());
        for (qsizetype at = 0; at < units; ++at) {
            const char16_t c = name[at].unicode();
            if (c == 0 || c >= 0x80)
                break;
            const char16_t folded = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
            key.head |= std::uint64_t(folded) << (8 * (kHeadUnits - 1 - at));
        }
        keys.push_back(key);
    }
    const auto nameOrder = [&](const SKey& a, const SKey& b) {
        if (a.head != b.head) {
            // The first differing byte decides when both hold a unit there.
            const int shift = (63 - std::countl_zero(a.head ^ b.head)) / 8 * 8;
            if (((a.head >> shift) & 0xff) != 0 && ((b.head >> shift) & 0xff) != 0)
                return a.head < b.head ? -1 : 1;
            return CompareNoCase(nameOf(a), nameOf(b));
        }
        // Eight equal plain units: the rest decides.
        if ((a.head & 0xff) != 0)
            return CompareNoCase(nameOf(a).mid(kHeadUnits), nameOf(b).mid(kHeadUnits));
        return CompareNoCase(nameOf(a), nameOf(b));
    };
    // Equal rows keep their order, as one insert after another leaves them.
    std::sort(keys.begin(), keys.end(), [&](const SKey& a, const SKey& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        const int order = nameOrder(a, b);
        return order != 0 ? order < 0 : a.row < b.row;
    });
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (const SKey& key : keys)
        order.push_back(key.row);
    m_model.Reset(std::move(rows), std::move(order));
    m_sorted = true;
    m_sortedFor = symbols;
    Changed();
}

int CNickRows::InsertRanked(const QString& text, std::uint64_t tag)
{
    if (!IsSorted())
        return InsertSorted(text, tag);
    const QString symbols = PrefixSymbols();
    const int index = FirstAfter(m_model.Count(), [&](int i) {
        const SRow& row = m_model.At(i);
        const int order = CompareRows(row.text, text, symbols);
        return order > 0 || (order == 0 && row.tag > tag);
    });
    m_model.Insert(index, {text, tag});
    Changed();
    return index;
}

int CNickRows::MoveRanked(int row, const QString& text)
{
    if (row < 0 || row >= m_model.Count())
        return -1;
    if (!IsSorted()) {
        const std::uint64_t tag = m_model.At(row).tag;
        DeleteRow(row);
        return InsertRanked(text, tag);
    }
    // The place among the other rows, found by halving as InsertRanked does.
    const QString symbols = PrefixSymbols();
    const std::uint64_t tag = m_model.At(row).tag;
    const int index = FirstAfter(m_model.Count() - 1, [&](int i) {
        const SRow& candidate = m_model.At(i < row ? i : i + 1);
        const int order = CompareRows(candidate.text, text, symbols);
        return order > 0 || (order == 0 && candidate.tag > tag);
    });
    m_model.Move(row, index, text);
    Changed();
    return index;
}

int CNickRows::FindRankedRow(const QString& text, std::uint64_t tag) const
{
    const QString symbols = PrefixSymbols();
    if (!IsSorted()) {
        for (int i = 0; i < m_model.Count(); ++i) {
            const SRow& row = m_model.At(i);
            if (row.tag == tag && CompareRows(row.text, text, symbols) == 0)
                return i;
        }
        return -1;
    }
    const int at = FirstAfter(m_model.Count(), [&](int i) {
        const SRow& row = m_model.At(i);
        const int order = CompareRows(row.text, text, symbols);
        return !(order < 0 || (order == 0 && row.tag < tag));
    });
    if (at == m_model.Count() || m_model.At(at).tag != tag ||
        CompareRows(m_model.At(at).text, text, symbols) != 0)
        return -1;
    return at;
}

void CNickRows::ClearRows()
{
    m_model.Reset({}, {});
    m_sorted = true;
    m_sortedFor = PrefixSymbols();
    Changed();
}

int CNickRows::FindRow(const QString& text) const
{
    const int count = m_model.Count();
    for (int step = 1; step <= count; ++step) {
        const int i = step % count;
        const QString& row = m_model.At(i).text;
        // Texts equal ignoring case have the same length, so most rows go on one compare.
        if (row.size() == text.size() && TextEqualsNoCase(row, text))
            return i;
    }
    return -1;
}

void CNickRows::DeleteRow(int index)
{
    if (index < 0 || index >= m_model.Count())
        return;
    m_model.Remove(index);
    Changed();
}

QStringList CNickRows::RowTexts() const
{
    QStringList texts;
    texts.reserve(m_model.Count());
    for (int i = 0; i < m_model.Count(); ++i)
        texts << m_model.At(i).text;
    return texts;
}

void CNickRows::Changed()
{
    ++m_revision;
}
