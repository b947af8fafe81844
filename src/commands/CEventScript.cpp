#include "CEventScript.h"

#include "CCommands.h"
#include "Codepage.h"
#include "ProgramFolder.h"
#include "TextCompare.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

void CEventScript::LoadEventScript()
{
    LoadEventScript(ProgramFilePath(u"Tarvo_events.ini"_s));
}

void CEventScript::LoadEventScript(const QString& path)
{
    for (QStringList& section : m_sections)
        section.clear();
    // Only a regular file: a pipe or a device would never end.
    if (!QFileInfo(path).isFile())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    LoadFromText(DecodeFromCodepage(kCodepageAnsi, bytes));
}

void CEventScript::LoadFromText(const QString& text)
{
    for (QStringList& section : m_sections)
        section.clear();
    int current = kLeading;
    qsizetype start = 0;
    while (start <= text.size()) {
        // A NUL byte ends a line too, so nothing behind it is lost.
        qsizetype end = start;
        while (end < text.size() && text.at(end) != u'\n' && text.at(end) != u'\0')
            ++end;
        QString line = text.mid(start, end - start).trimmed();
        start = end + 1;

        // Section lines are whole lines: "[Join] ; x" is an ordinary line.
        if (TextEqualsNoCase(line, u"[Connect]"_s)) {
            current = kConnect;
            continue;
        }
        if (TextEqualsNoCase(line, u"[Join]"_s)) {
            current = kJoin;
            continue;
        }
        const qsizetype comment = line.indexOf(u';');
        if (comment >= 0) {
            line.truncate(comment);
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
        }
        // An empty line would run nothing.
        if (!line.isEmpty())
            m_sections[current].append(line);
    }
}

void CEventScript::RunEventSection(int index)
{
    if (index != kConnect && index != kJoin)
        return;
    // A copy: a line that is run may not change what is left to run.
    const QStringList lines = m_sections[index];
    for (const QString& line : lines)
        m_commands.Execute(line, false);
}

const QStringList& CEventScript::Lines(int index) const
{
    static const QStringList kNone;
    return index >= 0 && index < kSectionCount ? m_sections[index] : kNone;
}
