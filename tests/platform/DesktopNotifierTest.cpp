#include "CDesktopNotifier.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Without a session bus a notification is dropped at once: no call is
// made, nothing waits, and later ones are not even tried.
TEST(DesktopNotifierTest, WithoutSessionBusDoesNothing)
{
    // Nothing left for the bus library to find or start a bus from.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("DISPLAY");
    CDesktopNotifier notifier;
    notifier.Notify(u"#a"_s, u"bob in #a"_s, u"hi tarvouser"_s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(notifier.IsUsable());
    notifier.Notify(u"#a"_s, u"bob in #a"_s, u"again"_s);
    EXPECT_FALSE(notifier.IsUsable());
}

} // namespace
