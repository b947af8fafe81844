#pragma once

#include "CNickListModel.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// The rows of a channel's member list, in the list's order: what the list
// shows, kept whether or not the list is made yet. A channel window the
// user never looks at needs no view for its members.
class CNickRows
{
public:
    using SRow = CNickListModel::SRow;

    // Where the prefix symbols come from; "@+" when nothing is set.
    void SetPrefixSymbolsSource(std::function<QString()> source);
    QString PrefixSymbols() const;

    // Negative when a comes before b.
    static int CompareRows(const QString& a, const QString& b, const QString& symbols);
    int CompareRows(const QString& a, const QString& b) const;

    // Inserts after every row that compares equal; the new index, or -1
    // when the row went to the end.
    int InsertSorted(const QString& text, std::uint64_t tag = 0);
    // Clears the list and inserts every row in order as InsertSorted would,
    // in one go.
    void FillSorted(std::vector<SRow> rows);
    // While the list is sorted: the place among equal rows is by tag.
    int InsertRanked(const QString& text, std::uint64_t tag);
    int FindRankedRow(const QString& text, std::uint64_t tag) const;
    // The row takes text and moves to where InsertRanked would put it.
    int MoveRanked(int row, const QString& text);

    void ClearRows();
    // The row whose whole text equals text ignoring case, searched from the
    // second row on and then the first; -1 when none.
    int FindRow(const QString& text) const;
    void DeleteRow(int index);

    int RowCount() const { return m_model.Count(); }
    QString RowText(int index) const { return m_model.At(index).text; }
    QStringList RowTexts() const;
    // Counts every change, so an owner can tell whether the rows are still its own.
    std::uint64_t Revision() const { return m_revision; }
    // Whether the rows are in order for the current prefix symbols.
    bool IsSorted() const;

    CNickListModel& Model() { return m_model; }

private:
    void Changed();

    CNickListModel m_model;
    std::function<QString()> m_symbolsSource;
    // The symbols the rows were last known to be in order for.
    QString m_sortedFor;
    bool m_sorted = true;
    std::uint64_t m_revision = 0;
};
