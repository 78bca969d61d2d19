// Pictures of the messages of access, accounts and backups as a user sees them: every box is the
// desktop's own, shown over the window that asks, and the whole screen is saved while it is up.
// Run under a display with a window manager at 1366 × 768 (see tests/shell/screenshot-tour.sh):
//
//     xvfb-run -a -s "-screen 0 1366x768x24" sh -c 'openbox & sleep 1; accessshots <out-dir>'
//
// Not a test: it checks nothing, it leaves PNG files to look at.
#include "bookarchive.h"
#include "commandtable.h"
#include "databasebackup.h"
#include "dmpublic.h"
#include "gbk.h"
#include "messageservice.h"
#include "passwordstore.h"
#include "printpreview.h"
#include "shellwindows.h"
#include "testbook.h"
#include "tfrmbook.h"
#include "tfrmcopy.h"
#include "tfrmmain.h"
#include "tfrmusersetup.h"
#include "tpassdlg.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

QString g_out;
int g_count = 0;

void settle(int ms = 400) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void shoot(const QString &name) {
    const QString file = u"%1/%2-%3.png"_s.arg(g_out).arg(++g_count, 2, 10, QChar(u'0')).arg(name);
    QGuiApplication::primaryScreen()->grabWindow(0).save(file, "PNG");
}

// The desktop's boxes, each pictured once it is up and then answered: questions with the answer
// queued (Yes when none is), file dialogs with the file queued.
class ShotService : public MessageService {
public:
    QStringList names;
    QList<QMessageBox::StandardButton> answers;
    QStringList files;

    QMessageBox::StandardButton show(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override {
        QMessageBox box(icon, title, text, buttons, parent);
        box.setDefaultButton(defaultButton);
        fitTitle(box);
        const QString name = names.isEmpty() ? u"box"_s : names.takeFirst();
        QMessageBox::StandardButton answer = answers.isEmpty() ? QMessageBox::Yes : answers.takeFirst();
        if (!(buttons & answer))
            answer = defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
        QTimer::singleShot(500, &box, [&box, name, answer] {
            shoot(name);
            box.done(answer);
        });
        return QMessageBox::StandardButton(box.exec());
    }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    int exec(QDialog &dialog) override { return dialog.exec(); }
};

bool run(TdmPublic *dm, const QString &sql) {
    QSqlQuery q(dm->database());
    return q.exec(sql);
}

void writeConfig(testsupport::ScratchHome &home, const QStringList &lines) {
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += kit::Gbk::encode(l) + "\r\n";
    home.writeFile(u"Config.ini"_s, bytes);
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"/tmp/access-shots"_s;
    QDir().mkpath(g_out);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    ShotService shots;
    MessageService::install(&shots);
    registerShellWindows();

    {
        // A clerk without the stock-out's code hands held barcodes to a stock-out.
        TestBook book;
        TdmPublic *dm = book.dm();
        run(dm, u"INSERT INTO tabProduct (ProductNO, ProductName) VALUES ('6901000001', '涤纶线')"_s);
        run(dm, u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES ('6901000001', '2026-03-01')"_s);
        TfrmMain frm(dm);
        frm.ApplyPermissions(u"301,"_s, u"clerk"_s);
        frm.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        frm.show();
        auto *copy = qobject_cast<TfrmCopy *>(frm.openCommand(u"Copy"_s));
        settle();
        copy->toggleMark(0);
        shots.names << u"handover-question"_s << u"handover-refused"_s;
        copy->handOverTo(TfrmCopy::Document::StockOut);

        // The user dialog: the question before a delete, and the refusals.
        run(dm, u"UPDATE tabPower SET Qx = '101,' WHERE Acct = 'admin'"_s);
        run(dm,
            u"INSERT INTO tabPower (Acct, Pwd, Qx, Remark) VALUES ('Boss', '', '103,101,105,104,102,', '管理员')"_s);
        run(dm, u"INSERT INTO tabPower (Acct, Pwd, Qx, Remark) VALUES ('clerk', '', '301,', '库管')"_s);
        dm->CurrentAcct = u"boss"_s;
        TfrmUserSetup users(dm, &frm);
        users.show();
        settle();
        users.grid->selectRow(1);
        shots.names << u"delete-question"_s << u"delete-logged-in"_s;
        users.btnDelete->click();
        dm->CurrentAcct = u"clerk"_s;
        shots.names << u"delete-question-manager"_s << u"delete-last-manager"_s;
        users.btnDelete->click();
        users.close();

        // Backups: the same file again, and a restore.
        dm->ExecCom2(u"INSERT INTO tabBookMeta (MetaKey, MetaValue) VALUES ('BookNo', 'zb')"_s, 0);
        const QString file =
            DatabaseBackup::proposedFile(QDate::currentDate(), DatabaseBackup::bookCode(*dm));
        shots.files << file;
        shots.names << u"backup-done"_s;
        DatabaseBackup::backup(&frm, *dm);
        shots.files << file;
        shots.names << u"backup-replace"_s;
        shots.answers << QMessageBox::No;
        DatabaseBackup::backup(&frm, *dm);
        shots.files << file;
        shots.names << u"restore-question"_s;
        shots.answers << QMessageBox::No;
        DatabaseBackup::restore(&frm, *dm, [] { return true; });

        // 保存为PDF over a file there already.
        PrintPreview preview(
            u"库存明细表"_s,
            [](QPrinter &printer, QString *) {
                QPainter p(&printer);
                p.drawText(200, 200, u"库存明细表"_s);
                return true;
            },
            &frm);
        preview.resize(900, 650);
        preview.show();
        settle();
        const QString pdf = book.home().file(u"库存明细表.pdf"_s);
        QFile(pdf).open(QIODevice::WriteOnly);
        shots.files << pdf;
        shots.names << u"pdf-replace"_s;
        shots.answers << QMessageBox::No;
        preview.savePdfAsked();
        preview.close();

        // The login into a database without a book's tables.
        for (const QString &t : {u"tabPower"_s})
            run(dm, u"DROP TABLE "_s + t);
        dm->DBName = book.dbName();
        TPassDlg login(dm, &frm);
        login.show();
        login.edtUser->setText(u"admin"_s);
        settle();
        shots.names << u"login-book-incomplete"_s;
        login.btnOk->click();
        login.close();
    }

    {
        // The book dialog: the password file said, a book whose file is gone, a server that
        // accepts and never answers (while it waits and when it gives up), a server refusing.
        testsupport::ScratchHome home;
        QTcpServer silent;
        silent.listen(QHostAddress::LocalHost);
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 closedPort = closed.serverPort();
        closed.close();
        writeConfig(
            home,
            {u"BookNo=zb,Company=总部,StartDate=2026-01-01,svrName=.,svrDB=zongbu,svrUser=,svrPass=,fsvrDB="_s,
             u"BookNo=fz,Company=分厂,StartDate=2026-01-01,svrName=127.0.0.1:%1,svrDB=fenchang,svrUser=clerk,"
             u"svrPass=x,fsvrDB="_s.arg(silent.serverPort()),
             u"BookNo=gone,Company=旧服务器,StartDate=2026-01-01,svrName=127.0.0.1:%1,svrDB=old,"
             u"svrUser=clerk,svrPass=x,fsvrDB="_s.arg(closedPort)});
        QTemporaryDir passwords;
        TFrmBook dlg(nullptr,
                     PasswordStore(PasswordStore::Backend::File, passwords.filePath(u"bookpasswords"_s)));
        dlg.setCheckServers(true);
        dlg.show();
        settle();
        shoot(u"book-dialog"_s);
        shots.names << u"book-file-missing"_s;
        dlg.onOk();
        auto *list = dlg.findChild<QTreeWidget *>(u"lvBook"_s);
        list->setCurrentItem(list->topLevelItem(1));
        QTimer::singleShot(1500, [] { shoot(u"book-waiting"_s); });
        shots.names << u"book-server-silent"_s;
        dlg.onOk();
        list->setCurrentItem(list->topLevelItem(2));
        shots.names << u"book-server-unreachable"_s;
        dlg.onOk();
    }
    MessageService::install(nullptr);
    return 0;
}
