// The shipped demo book as a new user meets it: created on first use, the administrator logs in
// with an empty password and every registered window opens by its command.
#include "bookconfig.h"
#include "commandtable.h"
#include "demobook.h"
#include "dmpublic.h"
#include "gbk.h"
#include "mdichild.h"
#include "messageservice.h"
#include "shellwindows.h"
#include "testbook.h"
#include "testsupport.h"
#include "tfrmmain.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace Qt::StringLiterals;

// The test copies the shipped Config.ini into a scratch config home and connects to the first book
// it lists. It prepares that book as the demo book, then drives the main window with the
// administrator's codes.
class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void demoAdministratorOpensEveryWindow() {
        testsupport::ScratchHome home;
        // Pointing XDG_CONFIG_HOME at the scratch home is how the test steers BookConfig::load
        // towards the copied file.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        // SD_SOURCE_DIR must name the source tree. Otherwise the open fails and the test stops
        // here.
        QFile shipped(qEnvironmentVariable("SD_SOURCE_DIR") + u"/stockdesk/files/Config.ini"_s);
        QVERIFY(shipped.open(QIODevice::ReadOnly));
        home.writeFile(u"Config.ini"_s, shipped.readAll());

        BookConfig config;
        QCOMPARE(config.load(), BookConfig::Status::Ok);
        QVERIFY(!config.books().isEmpty());
        const RecBook demo = config.books().first();
        TdmPublic dm;
        TestBook::installErrorReporter(dm);
        QVERIFY(dm.ConnectDB(config.connectionString(demo)));
        QString error;
        QVERIFY2(DemoBook::prepare(dm, &error), qPrintable(error));

        RecordingMessageService msgs;
        CommandTable::clearFactories();
        registerShellWindows();
        TfrmMain frm(&dm);
        frm.show();
        frm.ApplyPermissions(DemoBook::everyCommandCode(), u"admin"_s);
        int opened = 0;
        // A command is skipped when its target has no factory or the factory has no create. Every
        // other command must open a window whose class equals its target, and at least four must
        // open.
        for (const ShellCommand &c : CommandTable::commands()) {
            const CommandTable::ChildWindow *factory = CommandTable::childWindow(c.target);
            if (!factory || !factory->create)
                continue;
            frm.triggerCommand(c.id);
            QWidget *w = frm.openedWindow(c.id);
            QVERIFY2(w, qPrintable(c.caption));
            QCOMPARE(MdiChild::windowClass(w), c.target);
            ++opened;
        }
        QVERIFY(opened >= 4);
        // No message may have been shown. On failure, all shown texts are joined into the failure
        // message.
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
        // Closing everything asks nothing: no window holds unsaved work.
        QVERIFY(frm.close());
        QVERIFY(msgs.shown.isEmpty());
    }

    // Every non-empty command code must appear in DemoBook::everyCommandCode, split on commas with
    // empty parts skipped.
    void demoAdministratorHoldsEveryCode() {
        const QStringList codes = DemoBook::everyCommandCode().split(u',', Qt::SkipEmptyParts);
        for (const ShellCommand &c : CommandTable::commands())
            if (!c.code.isEmpty())
                QVERIFY2(codes.contains(c.code), qPrintable(c.code));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
