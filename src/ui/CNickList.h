#pragma once

#include "CNickListModel.h"

#include <QListView>
#include <QString>

#include <functional>
#include <vector>

class QMenu;

// The member rows of a channel window: operators, then voiced users, then
// the rest (by the order of the session's prefix symbols), each group
// alphabetical. A double tap opens a query; a hold or right click opens the
// menu Query, Whois, Whois (extended).
class CNickList : public QListView
{
    Q_OBJECT

public:
    using SRow = CNickListModel::SRow;

    explicit CNickList(QWidget* parent);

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

    // The selected row without its leading prefix symbols; empty when none.
    QString GetSelectedNick() const;
    void SelectRow(int index);

    // The hold menu, owned by this list; its actions act on GetSelectedNick()
    // when it is not empty.
    QMenu* BuildMenu();
    // What the actions do; by default a query window and a line on the session.
    void SetActions(std::function<void(const QString&)> openQuery,
                    std::function<void(const QString&)> sendLine);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void OpenQuery();
    void Whois(bool extended);
    void Changed();

    CNickListModel m_model;
    std::function<QString()> m_symbolsSource;
    std::function<void(const QString&)> m_openQuery;
    std::function<void(const QString&)> m_sendLine;
    // The symbols the rows were last known to be in order for.
    QString m_sortedFor;
    bool m_sorted = true;
    std::uint64_t m_revision = 0;
};
