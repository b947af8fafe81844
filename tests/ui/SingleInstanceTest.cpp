/*
 * Checks that one folder admits one running instance, and that a later start can reach the first
 * through a local socket. An instance takes the lock first and then listens; a later one fails to
 * lock and sends its request to the listener. Each test works in a temporary folder of its own,
 * with both sides in the same process.
 */
#include "CSingleInstance.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(SingleInstance, OneFolderOneNameWhateverItsSpelling)
{
    CTempFolder temp;
    ASSERT_TRUE(QDir(temp.Path()).mkpath(u"a/b"_s));
    ASSERT_TRUE(QDir(temp.Path()).mkpath(u"c"_s));
    const QString path = CSingleInstance::ServerPath(temp.File(u"a/b"_s));
    EXPECT_EQ(CSingleInstance::ServerPath(temp.File(u"a/b/"_s)), path);
    EXPECT_EQ(CSingleInstance::ServerPath(temp.File(u"a/./b"_s)), path);
    EXPECT_EQ(CSingleInstance::ServerPath(temp.File(u"c/../a/b"_s)), path);
    EXPECT_NE(CSingleInstance::ServerPath(temp.File(u"c"_s)), path);
}

TEST(SingleInstance, LaterStartActivatesTheRunningOne)
{
    CTempFolder temp;
    CSingleInstance running(temp.Path());
    ASSERT_TRUE(running.TryLock());
    // A socket file left by an instance that died does not stop the next one.
    QFile stale(CSingleInstance::ServerPath(temp.Path()));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(running.Listen());
    QSignalSpy activated(&running, &CSingleInstance::ActivateRequested);

    CSingleInstance later(temp.Path());
    EXPECT_FALSE(later.TryLock());
    EXPECT_TRUE(later.ActivateRunningInstance(5000));
    // wait() reports only a signal that comes while it runs, so the request has to be handled
    // here, in the event loop, and not earlier.
    EXPECT_TRUE(activated.wait(5000));
    EXPECT_EQ(activated.count(), 1);
}

TEST(SingleInstance, OtherTalkIsIgnored)
{
    CTempFolder temp;
    CSingleInstance running(temp.Path());
    ASSERT_TRUE(running.TryLock());
    ASSERT_TRUE(running.Listen());
    QSignalSpy activated(&running, &CSingleInstance::ActivateRequested);

    // A wrong word, a line that merely begins like a request, and 4096 bytes without a line end.
    for (const QByteArray& talk :
         {QByteArray("quit\n"), QByteArray("activate now\n"), QByteArray(4096, 'x')}) {
        QLocalSocket socket;
        socket.connectToServer(CSingleInstance::ServerPath(temp.Path()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(talk);
        socket.waitForBytesWritten(5000);
        QSignalSpy disconnected(&socket, &QLocalSocket::disconnected);
        // The listener has to hang up by itself, since this side does not close the socket before
        // the wait ends.
        EXPECT_TRUE(disconnected.wait(5000)) << talk.left(20).constData();
    }
    EXPECT_EQ(activated.count(), 0);
}

TEST(SingleInstance, FolderIsFreeAgainAfterTheInstanceEnds)
{
    CTempFolder temp;
    {
        CSingleInstance first(temp.Path());
        ASSERT_TRUE(first.TryLock());
        ASSERT_TRUE(first.Listen());
    }
    // The inner scope has destroyed the first instance, which must have given up both the lock and
    // the socket name.
    CSingleInstance next(temp.Path());
    EXPECT_TRUE(next.TryLock());
    EXPECT_TRUE(next.Listen());
}

} // namespace
