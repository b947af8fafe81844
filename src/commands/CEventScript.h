#pragma once

#include <QString>
#include <QStringList>

#include <array>

class CCommands;

// Tarvo_events.ini: command lines run after the server accepted the
// registration ([Connect]) and after each own join ([Join]), exactly as if
// they had been typed. Read once at start-up, never written.
class CEventScript
{
public:
    // Lines before the first section line belong to kLeading and never run.
    enum ESection : int { kLeading = 0, kConnect = 1, kJoin = 2 };

    explicit CEventScript(CCommands& commands) : m_commands(commands) {}

    // The program folder's Tarvo_events.ini, or a further network's script
    // at path; a missing or unreadable file leaves every section empty,
    // without a word.
    void LoadEventScript();
    void LoadEventScript(const QString& path);
    // The text of a script in the locale's code page.
    void LoadFromText(const QString& text);
    void RunEventSection(int index);

    // The kept lines of a section, comments cut, in file order.
    const QStringList& Lines(int index) const;

private:
    static constexpr int kSectionCount = 3;

    CCommands& m_commands;
    std::array<QStringList, kSectionCount> m_sections;
};
