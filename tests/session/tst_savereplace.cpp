// Files the user saves are replaced only when the user says so: 保存为PDF of the print preview and
// the stocktake's text lists (on both engines), as the backups and the Excel export do.
#include "commandtable.h"
#include "messageservice.h"
#include "printpreview.h"
#include "shellwindows.h"
#include "testbook.h"
#include "tfrmmain.h"
#include "tfrmstocktake.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file never equals kEarlier.
QByteArray bytesOf(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeFile(const QString &file, const QByteArray &bytes) {
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Binds params by position on a separate QSqlQuery over dm's database, not through the module's
// Exec calls.
bool run(TdmPublic *dm, const QString &sql, const QVariantList &params = {}) {
    QSqlQuery q(dm->database());
    if (!q.prepare(sql))
        return false;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, params.at(i));
    return q.exec();
}

// Written before each save. A kept file must still hold exactly these bytes.
const QByteArray kEarlier = "written earlier\n";

// With engines, each engine gives two rows, "<engine> kept" and "<engine> replaced", so two
// engines make four rows. Without engines, the list is one empty string and the rows are just
// "kept" and "replaced".
void addAnswerRows(bool withEngines) {
    if (withEngines)
        QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("replace");
    const QStringList engines = withEngines ? testsupport::engines() : QStringList{QString()};
    for (const QString &e : engines) {
        const QString prefix = e.isEmpty() ? QString() : e + u' ';
        if (withEngines) {
            QTest::newRow(qPrintable(prefix + u"kept"_s)) << e << false;
            QTest::newRow(qPrintable(prefix + u"replaced"_s)) << e << true;
        } else {
            QTest::newRow("kept") << false;
            QTest::newRow("replaced") << true;
        }
    }
}

// The question every replacement asks: the file's name, 否 preselected.
void checkQuestion(const RecordingMessageService &msgs, const QString &file) {
    // The question must be the first message shown, before anything else the save might show.
    QVERIFY(!msgs.shown.isEmpty());
    const MessageService::Shown &q = msgs.shown.first();
    QCOMPARE(q.title, u"确认另存为"_s);
    QCOMPARE(q.text, u"%1 已存在。\n要替换它吗？"_s.arg(QFileInfo(file).fileName()));
    QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(q.icon, QMessageBox::Warning);
}

} // namespace

class TestSaveReplace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Clears registered window factories, then registers the shell windows, so openCommand can
    // build the stocktake window.
    void initTestCase() {
        CommandTable::clearFactories();
        registerShellWindows();
    }

    void previewPdf_data() { addAnswerRows(false); }
    void previewPdf() {
        QFETCH(bool, replace);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"清单.pdf"_s);
        QVERIFY(writeFile(file, kEarlier));
        // Draws one page, so a replaced file starts with "%PDF" and differs from kEarlier.
        PrintPreview preview(u"清单"_s, [](QPrinter &printer, QString *) {
            QPainter p(&printer);
            p.drawText(100, 100, u"第一页"_s);
            return true;
        });
        RecordingMessageService msgs;
        // The first queued file answer serves the save dialog; the queued button answers the
        // replace question.
        msgs.fileAnswers.enqueue(file);
        msgs.answers.enqueue(replace ? QMessageBox::Yes : QMessageBox::No);
        preview.savePdfAsked();
        checkQuestion(msgs, file);
        QCOMPARE(msgs.shown.size(), 1);
        if (replace)
            QVERIFY(bytesOf(file).startsWith("%PDF"));
        else
            QCOMPARE(bytesOf(file), kEarlier);
    }

    void stocktakeLists_data() { addAnswerRows(true); }
    void stocktakeLists() {
        QFETCH(QString, engine);
        QFETCH(bool, replace);
        TestBook book(engine);
        QVERIFY2(book.ok(), qPrintable(book.error()));
        TdmPublic *dm = book.dm();
        // One product and one held barcode, so the stocktake finds exactly F-1.
        QVERIFY(run(dm, u"INSERT INTO tabProduct (ProductNO, ProductName) VALUES ('F-1', '涤纶线')"_s));
        QVERIFY(run(dm, u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES ('F-1', '2026-01-05')"_s));
        RecordingMessageService msgs;
        TfrmMain frm(dm);
        auto *w = qobject_cast<TfrmStocktake *>(frm.openCommand(u"Stocktake"_s));
        QVERIFY(w);
        QCOMPARE(w->foundBarcodes(), QStringList{u"F-1"_s});
        QTemporaryDir dir;
        const QString file = dir.filePath(u"多出.txt"_s);
        QVERIFY(writeFile(file, kEarlier));
        msgs.fileAnswers.enqueue(file);
        msgs.answers.enqueue(replace ? QMessageBox::Yes : QMessageBox::No);
        // saveList returns true only when the file was written, which here is exactly when the
        // user answers Yes.
        QCOMPARE(w->saveList(true), replace);
        checkQuestion(msgs, file);
        QCOMPARE(msgs.shown.size(), 1);
        if (replace)
            QVERIFY2(bytesOf(file).contains("F-1"), bytesOf(file).constData());
        else
            QCOMPARE(bytesOf(file), kEarlier);
    }
};

QTEST_MAIN(TestSaveReplace)
#include "tst_savereplace.moc"
