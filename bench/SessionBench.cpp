/*
 * Drives the client's own classes inside this process, with no server or socket: IRC lines go
 * straight into a session's HandleServerLine(), and bare text straight into a window or a
 * CLineBuffer. Main runs six measurements one after the other, and each prints its own result. All
 * but the search build an SSession, which resets the global theSettings, so a changed setting does
 * not carry over into the next. Times come from QElapsedTimer, memory from the process's resident
 * size before and after.
 */
#include "BenchText.h"
#include "CClientContainer.h"
#include "CLineBuffer.h"
#include "CSessionList.h"
#include "CSettings.h"
#include "CTextWindow.h"
#include "ProgramFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// In-process measurements of the session: a big channel, the scrollback's
// memory, a redraw of a huge window against a small one, and a repaint of
// lines that are each one 64 KiB word against one of ordinary lines, a
// search through a million lines that finds nothing, and showing another
// of 300 windows.
namespace {

using namespace Qt::Literals::StringLiterals;

long ResidentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:   123456 kB" gives 123456. The result is 0 when the file or the line
    // cannot be had.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// A channel message of 80 to 120 bytes with a colour code now and then.
QString MessageLine(int i)
{
    const QString text = (i % 7 == 0 ? u"\x03"
                                       "04,12"_s
                                     : QString()) +
                         u"message number %1 "_s.arg(i) +
                         QString::fromLatin1(ChatWords(static_cast<std::uint32_t>(i), 40 + i % 40));
    return u":user%1!u@host.example PRIVMSG #big :"_s.arg(i % 500) + text;
}

// A container with its first session, on a fresh temporary program folder. The folder is set
// before the settings and the container are touched, so they start from an empty one.
struct SSession {
    SSession()
    {
        SetProgramFolder(folder.path());
        theSettings.ResetToDefaults();
        container = std::make_unique<CClientContainer>(nullptr);
        container->resize(480, 800);
        container->Create();
        // Taken only after Create(). The container owns the session, so this pointer is good only
        // as long as the container.
        bar = &container->Sessions().First();
        container->show();
    }
    // Declared before the container, so it is destroyed after it and the directory is still there
    // while the container shuts down.
    QTemporaryDir folder;
    std::unique_ptr<CClientContainer> container;
    CSession* bar = nullptr;
};

double Milliseconds(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void BigChannel()
{
    SSession session;
    CSession& bar = *session.bar;
    // The JOIN comes from tarvouser, the nick the 353 and 366 replies below are addressed to, and
    // it has to come before the names of #big.
    bar.HandleServerLine(u":tarvouser!t@h JOIN :#big"_s);

    QElapsedTimer timer;
    timer.start();
    QString names;
    for (int i = 0; i < 50000; ++i) {
        names += (i % 50 == 0 ? u"@"_s : i % 20 == 0 ? u"+"_s : QString()) + u"user%1 "_s.arg(i);
        // A reply is sent once the names pass 400 characters; the last name sends the remainder.
        if (names.size() > 400 || i == 49999) {
            bar.HandleServerLine(u":irc.bench 353 tarvouser = #big :"_s + names.trimmed());
            names.clear();
        }
    }
    bar.HandleServerLine(u":irc.bench 366 tarvouser #big :End of NAMES list"_s);
    const double namesMs = Milliseconds(timer);

    timer.restart();
    // Even steps give and odd steps take operator status: step 3 is "-o user21". No member is met
    // twice, as 1999 * 7 is still below 50000.
    for (int i = 0; i < 2000; ++i)
        bar.HandleServerLine(
            u":op!o@h MODE #big %1o user%2"_s.arg(i % 2 ? u'-' : u'+').arg(i * 7 % 50000));
    const double modesMs = Milliseconds(timer);

    timer.restart();
    for (int i = 0; i < 10000; ++i)
        bar.HandleServerLine(MessageLine(i));
    // Still inside the timing, so that work the lines have queued in the event loop, such as
    // painting, is counted too.
    QApplication::processEvents();
    const double messagesMs = Milliseconds(timer);

    std::printf("big channel: 50 000 names %.0f ms, 2 000 modes %.0f ms, 10 000 lines %.0f ms, "
                "total %.0f ms\n",
                namesMs, modesMs, messagesMs, namesMs + modesMs + messagesMs);
}

void Scrollback()
{
    SSession session;
    // Must follow the SSession, whose constructor sets the defaults again. Without logging, no
    // file writing mixes into the figures.
    theSettings.Logging = 0;
    CChatWindow* window = session.bar->CreateChatWindow(ChatWindowKind::Query, u"flood"_s);
    const long before = ResidentKiB();
    for (int i = 0; i < 1000000; ++i) {
        // The first 30 characters are cut off, which takes the whole sender mask with them, as
        // that is at most 23 long.
        window->AddLine(MessageLine(i).mid(30), theSettings.ForegroundColor);
        // Lets queued events run now and then, so that they do not pile up for the whole million
        // lines.
        if (i % 100000 == 0)
            QApplication::processEvents();
    }
    const long after = ResidentKiB();
    // A growth of 200000 KiB prints as 195.3 MiB, 205 bytes per line and 19.5 MiB per 100 000. The
    // last 10 is the number of 100 000s in a million.
    std::printf(
        "scrollback: 1 000 000 lines, %.1f MiB, %.0f bytes per line (%.1f MiB per 100 000)\n",
        static_cast<double>(after - before) / 1024.0,
        static_cast<double>(after - before) * 1024.0 / 1e6,
        static_cast<double>(after - before) / 1024.0 / 10.0);
}

double RedrawMs(QWidget* window)
{
    QImage image(window->size(), QImage::Format_RGB32);
    // Warm up fonts and caches, then take the best of a few runs.
    window->render(&image);
    // Other load on the machine can only make a run slower, so the shortest of the twenty is the
    // closest to the true cost.
    double best = 1e9;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer timer;
        timer.start();
        window->render(&image);
        best = std::min(best, Milliseconds(timer));
    }
    return best;
}

void Draw()
{
    SSession session;
    theSettings.Logging = 0;
    CChatWindow* small = session.bar->CreateChatWindow(ChatWindowKind::Query, u"small"_s);
    for (int i = 0; i < 100; ++i)
        small->AddLine(MessageLine(i), theSettings.ForegroundColor);
    CChatWindow* huge = session.bar->CreateChatWindow(ChatWindowKind::Query, u"huge"_s);
    for (int i = 0; i < 1000000; ++i)
        huge->AddLine(MessageLine(i), theSettings.ForegroundColor);
    const double smallMs = RedrawMs(small);
    const double hugeMs = RedrawMs(huge);
    // A ratio near 1 means that a paint costs the same however many lines the window holds.
    std::printf("draw: 100 lines %.2f ms, 1 000 000 lines %.2f ms, ratio %.2f (target <= 1.2)\n",
                smallMs, hugeMs, hugeMs / smallMs);
}

void LongWords()
{
    SSession session;
    theSettings.Logging = 0;
    CChatWindow* ordinary = session.bar->CreateChatWindow(ChatWindowKind::Query, u"ordinary"_s);
    for (int i = 0; i < 100; ++i)
        ordinary->AddLine(MessageLine(i), theSettings.ForegroundColor);
    CChatWindow* words = session.bar->CreateChatWindow(ChatWindowKind::Query, u"words"_s);
    // More than fill the view, each line one word.
    for (int i = 0; i < 20; ++i)
        words->AddLine(QString(64 * 1024, QChar(u'a' + i % 26)), theSettings.ForegroundColor);
    QApplication::processEvents();

    // The first paint is timed on its own and before RedrawMs(), whose untimed warm-up paint would
    // otherwise hide what laying out the words for the first time costs.
    QImage image(words->size(), QImage::Format_RGB32);
    QElapsedTimer timer;
    timer.start();
    words->render(&image);
    const double firstMs = Milliseconds(timer);
    const double ordinaryMs = RedrawMs(ordinary);
    const double wordsMs = RedrawMs(words);
    std::printf("long words: ordinary lines %.2f ms, 64 KiB words %.2f ms (first %.0f ms), "
                "ratio %.2f\n",
                ordinaryMs, wordsMs, firstMs, wordsMs / ordinaryMs);
}

// The worst search: no line holds the text, so every block is read. The
// text holds an "s", which a letter outside ASCII may fold into, so each
// line is also checked for such letters.
void Search()
{
    CLineBuffer lines;
    for (int i = 0; i < 1000000; ++i)
        lines.Append(QTime(12, 0), MessageLine(i), 0);
    // Packing still under way would compete with the search for the processor, so the clock starts
    // only when it is done.
    lines.WaitForPacking();
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        // Starts past the newest line and goes back to the oldest; -1 means no match. Anything
        // else is reported, as a search that stops early is not the worst case.
        const int found = lines.FindOlder(u"no such words here", lines.Count());
        runs.push_back(Milliseconds(timer));
        if (found != -1)
            std::printf("search: unexpected match in line %d\n", found);
    }
    std::sort(runs.begin(), runs.end());
    std::printf("search: 1 000 000 lines, no match, %.1f ms (median of %zu, target < 100)\n",
                runs[runs.size() / 2], runs.size());
}

} // namespace

// Ten networks of thirty channels, each with fifty members and a screenful
// of lines: showing another of the 300 windows, with its paint.
void SwitchWindows()
{
    SSession session;
    CSessionList& sessions = session.container->Sessions();
    constexpr int kNetworks = 10;
    constexpr int kChannels = 30;
    // Starts at 1 because the container already has its first network, which makes ten in all.
    for (int n = 1; n < kNetworks; ++n) {
        // Each network gets its own copy of the settings, so the new nick does not change
        // theSettings or the other networks.
        auto settings = std::make_unique<CSettings>(theSettings);
        settings->Nick1 = u"tarvo%1"_s.arg(n);
        sessions.AddNetwork(u"net%1"_s.arg(n), std::move(settings));
    }
    QApplication::processEvents();
    // Read after the networks are there, so the difference below is the cost of the channels and
    // their lines alone.
    const long before = ResidentKiB();
    for (const auto& network : sessions.Sessions()) {
        const QString nick = network->OwnNick();
        for (int c = 0; c < kChannels; ++c) {
            const QString channel = u"#chan%1"_s.arg(c);
            network->HandleServerLine(u":"_s + nick + u"!t@h JOIN :"_s + channel);
            QString names;
            // 49 members, and the own nick added to the reply makes fifty.
            for (int m = 0; m < 49; ++m)
                names += u"member%1 "_s.arg(m);
            network->HandleServerLine(u":irc.bench 353 "_s + nick + u" = "_s + channel + u" :"_s +
                                      names + nick);
            network->HandleServerLine(u":irc.bench 366 "_s + nick + u" "_s + channel + u" :End"_s);
            for (int i = 0; i < 40; ++i)
                network->HandleServerLine(MessageLine(i).replace(u"#big"_s, channel));
        }
    }
    QApplication::processEvents();
    // Read before the windows are shown one by one, so what a first show allocates is not in the
    // figure per channel.
    const long after = ResidentKiB();
    // Taken from the list rather than computed, so that any windows besides the channels are
    // switched to as well.
    const int windows = sessions.Windows().GetCount();
    // Each window once first: what is measured is a switch, not a first show.
    for (int k = 0; k < windows; ++k) {
        sessions.ActivateWindow(k);
        QApplication::processEvents();
    }
    std::vector<double> times;
    for (int k = 0; k < 200; ++k) {
        QElapsedTimer timer;
        timer.start();
        // Steps of 37 jump between networks instead of going to the neighbour: with 300 windows
        // the order is 0, 37, 74 and so on, and step 9 lands on 33.
        sessions.ActivateWindow((k * 37) % windows);
        // repaint() paints at once instead of queuing it, so the paint falls within the measured
        // time.
        session.container->repaint();
        QApplication::processEvents();
        times.push_back(Milliseconds(timer));
    }
    std::sort(times.begin(), times.end());
    std::printf("switch: %d windows, slowest %.2f ms, showing another %.2f ms (median, "
                "target < 16)\n",
                windows, times.back(), times[times.size() / 2]);
    std::printf("channels: %.1f KiB resident per joined channel, 50 members, 40 lines\n",
                static_cast<double>(after - before) / (kNetworks * kChannels));
}

int main(int argc, char** argv)
{
    // Has to be set before QApplication is made, which picks its platform then. The benchmark so
    // runs without a display, and a platform set from outside is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BigChannel();
    Scrollback();
    Draw();
    LongWords();
    Search();
    SwitchWindows();
    return 0;
}
