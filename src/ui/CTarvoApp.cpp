#include "CTarvoApp.h"

#include "AppIcon.h"
#include "CSessionList.h"
#include "CClientContainer.h"
#include "CDesktopNotifier.h"
#include "CFirstStartDlg.h"
#include "CMainFrame.h"
#include "CSettings.h"
#include "CSignalNotifier.h"
#include "CSingleInstance.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>

#include <csignal>

namespace {

// The program's icon is set once the window has painted its first frame:
// decoding its images, and looking up the image plugins, took a tenth of
// the time to that frame. Up to 128 pixels, what window lists draw.
class CIconAfterFirstPaint : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] { QApplication::setWindowIcon(TarvoIcon(128)); });
        }
        return false;
    }
};

} // namespace

CTarvoApp::CTarvoApp(CSingleInstance& instance) : m_instance(instance) {}

int CTarvoApp::Run()
{
    // Made before the window, so a signal during start-up already waits
    // for the event loop instead of killing the process half-way.
    CSignalNotifier signalNotifier({SIGTERM, SIGINT});
    // Outlives the window whose session uses it.
    CDesktopNotifier desktopNotifier;

    // Only a start without settings asks for the first ones.
    const bool firstStart = !QFileInfo::exists(SettingsFilePath());
    CMainFrame frame;
    if (!frame.IsCreated())
        return 1;
    frame.ClientContainer()->Sessions().SetDesktopNotifier(&desktopNotifier);
    QObject::connect(&signalNotifier, &CSignalNotifier::Received, &frame, &CMainFrame::OnExit);
    QObject::connect(&m_instance, &CSingleInstance::ActivateRequested, &frame,
                     &CMainFrame::BringToFront);
    // Quitting ends every event loop, nested ones too, so the session is
    // shut down only once nothing of it runs any more.
    QObject::connect(&frame, &CMainFrame::ExitRequested, qApp, &QCoreApplication::quit);
    m_instance.Listen();

    CIconAfterFirstPaint iconLater;
    frame.installEventFilter(&iconLater);
    frame.show();
    if (firstStart)
        QTimer::singleShot(0, &frame, [&frame] { OpenFirstStartDlg(frame); });
    const int status = QApplication::exec();
    frame.ShutDown();
    return status;
}
