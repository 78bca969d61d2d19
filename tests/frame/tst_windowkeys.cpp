// The keys of the windows pressed as a clerk presses them (offscreen key events on the focused
// widget of a real main window): every window that takes barcodes opens with the focus in its
// barcode field; there the menu's Ctrl+ keys and the window's own keys win over the field, Ctrl+C
// copies only selected text, and Alt+S/Alt+P never type into the field. A field meant for typing
// keeps its keys. Every key a toolbar's tooltip names works. The item history selects its barcode
// when it comes forward; the scanner settings' test field takes the scanner's Enter.
#include "commandids.h"
#include "commandtable.h"
#include "mdiwindow.h"
#include "messageservice.h"
#include "scanfield.h"
#include "shellwindows.h"
#include "testbook.h"
#include "tfrmitemhistory.h"
#include "tfrmmain.h"
#include "tfrmscansetup.h"
#include "tfrmstockbill.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The windows that take barcodes, by command.
const QStringList kDocuments = {CommandId::DuctIn, CommandId::DuctInBack, CommandId::LeadOut,
                                CommandId::SendOut, CommandId::Order};
const QStringList kBarcodeWindows = kDocuments + QStringList{CommandId::Copy, CommandId::ItemHistory};

// The field a window takes barcodes in.
QLineEdit *barcodeField(QWidget *w) {
    if (auto *history = qobject_cast<TfrmItemHistory *>(w))
        return history->barcodeBox();
    auto *scan = w->findChild<ScanField *>();
    return scan ? scan->edit() : nullptr;
}

bool registerProduct(TdmPublic *dm, const QString &barcode) {
    QSqlQuery q(dm->database());
    q.prepare(u"INSERT INTO tabProduct (ProductNO, ProductName, CUnit, specs, chishu, isOut) "
              "VALUES (?, ?, '个', '50x30', 100, 0)"_s);
    q.addBindValue(barcode);
    q.addBindValue(u"线轴"_s);
    return q.exec();
}

// A main window shown and active, as the clerk has it.
struct Shell {
    explicit Shell(TdmPublic *dm) : frm(dm) {
        frm.resize(1366, 768);
        frm.show();
        QApplication::setActiveWindow(&frm);
    }
    bool active() { return QTest::qWaitForWindowActive(&frm); }
    QWidget *open(const QString &command) {
        QWidget *w = frm.openCommand(command);
        QApplication::processEvents();
        return w;
    }
    int windows() const { return int(frm.mdiArea()->subWindowList().size()); }
    TfrmMain frm;
};

// With SD_KEYS_SHOTS naming a folder, a picture of the screen (or of the widget's window where
// there is no screen to grab) for looking at by eye.
void shot(QWidget *w, const QString &name) {
    const QString dir = qEnvironmentVariable("SD_KEYS_SHOTS");
    if (dir.isEmpty())
        return;
    QApplication::processEvents();
    QPixmap picture = w->screen() ? w->screen()->grabWindow(0) : QPixmap();
    if (picture.isNull() || QGuiApplication::platformName() == u"offscreen"_s)
        picture = w->window()->grab();
    picture.save(QDir(dir).filePath(name + u".png"_s));
}

void press(const QKeySequence &key) {
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    const QKeyCombination combo = key[0];
    QTest::keyClick(focus, combo.key(), combo.keyboardModifiers());
    QApplication::processEvents();
}

} // namespace

class TestWindowKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        CommandTable::clearFactories();
        registerShellWindows();
    }

    // Each window that takes barcodes opens with the focus in its barcode field, and the menu's
    // keys pressed there open the menu's windows: Ctrl+A 供应商资料表, Ctrl+C 条码登记表 (nothing
    // selected), Ctrl+U 库存汇总表 and, outside a document, Ctrl+Z 出入库明细帐. In a document
    // Ctrl+Z is the document's own reset.
    void menuKeysFromTheBarcodeField_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("opens");
        const QList<std::pair<QString, QString>> menuKeys = {{u"Ctrl+A"_s, CommandId::Supplier},
                                                             {u"Ctrl+C"_s, CommandId::Product},
                                                             {u"Ctrl+U"_s, u"StorageSum"_s},
                                                             {u"Ctrl+Z"_s, CommandId::Movement}};
        for (const QString &w : kBarcodeWindows)
            for (const auto &[key, opens] : menuKeys)
                QTest::newRow(qPrintable(w + u' ' + key))
                    << w << key << (key == u"Ctrl+Z"_s && kDocuments.contains(w) ? QString() : opens);
    }
    void menuKeysFromTheBarcodeField() {
        QFETCH(QString, window);
        QFETCH(QString, key);
        QFETCH(QString, opens);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        Shell shell(book.dm());
        QVERIFY(shell.active());
        QWidget *w = shell.open(window);
        QVERIFY(w);
        QLineEdit *field = barcodeField(w);
        QVERIFY(field);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        if (key == u"Ctrl+A"_s)
            shot(w, u"opened-"_s + window);
        const int before = shell.windows();
        QToolButton *reset =
            kDocuments.contains(window) ? qobject_cast<MdiWindow *>(w)->toolButton(u"tbRetry"_s) : nullptr;
        std::unique_ptr<QSignalSpy> resets(reset ? new QSignalSpy(reset, &QToolButton::clicked) : nullptr);
        press(QKeySequence(key));
        if (opens.isEmpty()) {
            QVERIFY(resets);
            QCOMPARE(resets->size(), 1);
            QCOMPARE(shell.windows(), before);
            QVERIFY(!shell.frm.openedWindow(CommandId::Movement));
        } else {
            QWidget *opened = shell.frm.openedWindow(opens);
            QVERIFY2(opened, qPrintable(u"%1 did not open %2"_s.arg(key, opens)));
            QCOMPARE(shell.frm.mdiArea()->activeSubWindow()->widget(), opened);
            if (resets)
                QCOMPARE(resets->size(), 0);
        }
        QVERIFY(field->text().isEmpty());
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    }

    // With text selected in the barcode field, Ctrl+C copies it and opens nothing.
    void copyWithSelectedText_data() {
        QTest::addColumn<QString>("window");
        for (const QString &w : kBarcodeWindows)
            QTest::newRow(qPrintable(w)) << w;
    }
    void copyWithSelectedText() {
        QFETCH(QString, window);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        Shell shell(book.dm());
        QVERIFY(shell.active());
        QWidget *w = shell.open(window);
        QLineEdit *field = barcodeField(w);
        QVERIFY(field);
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QApplication::clipboard()->clear();
        field->setText(u"HT0042"_s);
        field->selectAll();
        const int before = shell.windows();
        press(QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), u"HT0042"_s);
        QCOMPARE(shell.windows(), before);
        QVERIFY(!shell.frm.openedWindow(CommandId::Product));
        QCOMPARE(field->text(), u"HT0042"_s);
    }

    // The window's Alt keys act from the barcode field (and from a report's date field): the
    // command runs, and no letter is typed into the field.
    void altKeysActWhereTheFocusIs_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("effect");
        for (const QString &w : {CommandId::Copy, CommandId::ItemHistory, CommandId::Movement}) {
            QTest::newRow(qPrintable(w + u" Alt+S"_s)) << w << u"Alt+S"_s << u"excel"_s;
            QTest::newRow(qPrintable(w + u" Alt+P"_s)) << w << u"Alt+P"_s << u"preview"_s;
        }
    }
    void altKeysActWhereTheFocusIs() {
        QFETCH(QString, window);
        QFETCH(QString, key);
        QFETCH(QString, effect);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        Shell shell(book.dm());
        QVERIFY(shell.active());
        QWidget *w = shell.open(window);
        QVERIFY(w);
        QLineEdit *field = barcodeField(w);
        QDateEdit *date = w->findChild<QDateEdit *>(u"dtpFrom"_s);
        if (field) {
            QTRY_COMPARE(QApplication::focusWidget(), field);
        } else {
            QVERIFY(date);
            date->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), date);
        }
        const QDate from = date ? date->date() : QDate();
        // The command ran: its button or action fired (an empty list then has nothing to save).
        const QString name = effect == u"excel"_s ? u"tbExcel"_s : u"tbPreview"_s;
        std::unique_ptr<QSignalSpy> ran;
        if (auto *action = w->findChild<QAction *>(name))
            ran = std::make_unique<QSignalSpy>(action, &QAction::triggered);
        else if (auto *button = w->findChild<QToolButton *>(name))
            ran = std::make_unique<QSignalSpy>(button, &QToolButton::clicked);
        QVERIFY(ran);
        press(QKeySequence(key));
        QCOMPARE(ran->size(), 1);
        if (effect == u"preview"_s)
            QCOMPARE(msgs.dialogsRun, QStringList{u"PrintPreview"_s});
        if (field)
            QCOMPARE(field->text(), QString());
        if (date)
            QCOMPARE(date->date(), from);
        // A scan after the key is the barcode alone.
        if (field) {
            QTest::keyClicks(field, u"HT7"_s);
            QCOMPARE(field->text(), u"HT7"_s);
        }
    }

    // A field meant for typing keeps the keys of text editing: Ctrl+A selects the document's
    // remark, Ctrl+Z undoes typing there; no menu window opens and the document is not reset.
    void typingFieldsKeepTheirKeys_data() {
        QTest::addColumn<QString>("window");
        for (const QString &w : kDocuments)
            QTest::newRow(qPrintable(w)) << w;
    }
    void typingFieldsKeepTheirKeys() {
        QFETCH(QString, window);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        Shell shell(book.dm());
        QVERIFY(shell.active());
        auto *doc = qobject_cast<TfrmStockBill *>(shell.open(window));
        QVERIFY(doc);
        QLineEdit *remark = doc->remarkBox();
        remark->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), remark);
        QTest::keyClicks(remark, u"AB"_s);
        const int before = shell.windows();
        QSignalSpy resets(doc->button(u"tbRetry"_s), &QToolButton::clicked);
        press(QKeySequence(u"Ctrl+A"_s));
        QCOMPARE(remark->selectedText(), u"AB"_s);
        press(QKeySequence(u"Ctrl+Z"_s));
        QVERIFY2(remark->text().size() < 2, qPrintable(remark->text())); // the typing undone
        QCOMPARE(resets.size(), 0);
        QCOMPARE(shell.windows(), before);
    }

    // Every key a toolbar button's tooltip names, pressed from where the focus is when the
    // window opens, clicks that button once.
    void tooltipKeysWork_data() {
        QTest::addColumn<QString>("window");
        for (const QString &w : kBarcodeWindows + QStringList{CommandId::Movement, CommandId::StorageDetail})
            QTest::newRow(qPrintable(w)) << w;
    }
    void tooltipKeysWork() {
        QFETCH(QString, window);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        RecordingMessageService msgs;
        Shell shell(book.dm());
        QVERIFY(shell.active());
        QWidget *w = shell.open(window);
        QVERIFY(w);
        QApplication::processEvents();
        QWidget *start = QApplication::focusWidget();
        QVERIFY(start);
        static const QRegularExpression named(u"\\(([^()]+)\\)\\s*$"_s);
        int named_ = 0;
        const QList<QToolButton *> buttons = w->findChildren<QToolButton *>();
        for (QToolButton *b : buttons) {
            const QRegularExpressionMatch m = named.match(b->toolTip());
            if (!m.hasMatch())
                continue;
            const QKeySequence key = QKeySequence::fromString(m.captured(1), QKeySequence::PortableText);
            if (key.isEmpty() || key[0].key() == Qt::Key_unknown)
                continue;
            ++named_;
            // The command's effect is not the point here: that the key reaches it is.
            QAction *action = b->defaultAction(); // a toolbar of actions (the import window)
            b->setEnabled(true);
            b->disconnect(w);
            std::unique_ptr<QSignalSpy> ran;
            if (action) {
                action->setEnabled(true);
                action->disconnect(w);
                ran = std::make_unique<QSignalSpy>(action, &QAction::triggered);
            } else {
                ran = std::make_unique<QSignalSpy>(b, &QToolButton::clicked);
            }
            start->setFocus();
            QTest::keyClick(start, key[0].key(), key[0].keyboardModifiers());
            QVERIFY2(ran->size() == 1,
                     qPrintable(u"%1: %2 (%3) did not run"_s.arg(window, b->toolTip(), b->objectName())));
        }
        QVERIFY(named_ > 0);
    }

    // The tooltip leaves out a key that is not bound.
    void tooltipNamesOnlyItsKey_data() {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("bound") << u"确认物料入库单(Ctrl+S)"_s << u"Ctrl+S"_s << u"确认物料入库单(Ctrl+S)"_s;
        QTest::newRow("not bound") << u"删除物料入库单(DEL)"_s << QString() << u"删除物料入库单"_s;
        QTest::newRow("another key") << u"打印(Ctrl+P)"_s << u"Alt+P"_s << u"打印"_s;
        QTest::newRow("function key bound") << u"向前(F3)"_s << u"F3"_s << u"向前(F3)"_s;
        QTest::newRow("a note") << u"商品(线轴)"_s << QString() << u"商品(线轴)"_s;
        QTest::newRow("a letter") << u"方案(A)"_s << QString() << u"方案(A)"_s;
        QTest::newRow("no brackets") << u"删除明细"_s << QString() << u"删除明细"_s;
    }
    void tooltipNamesOnlyItsKey() {
        QFETCH(QString, tip);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QCOMPARE(MdiWindow::tipForKey(tip, QKeySequence(key)), shown);
    }

    // The item history coming forward again selects the barcode it shows: the next scan
    // replaces it instead of being added to it.
    void itemHistorySelectsItsBarcodeComingForward_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("command") << u"command"_s;
        QTest::newRow("key Ctrl+I") << u"key"_s;
        QTest::newRow("window activated") << u"activated"_s;
    }
    void itemHistorySelectsItsBarcodeComingForward() {
        QFETCH(QString, how);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(registerProduct(book.dm(), u"HT0001"_s));
        QVERIFY(registerProduct(book.dm(), u"HT0002"_s));
        RecordingMessageService msgs;
        Shell shell(book.dm());
        QVERIFY(shell.active());
        auto *history = qobject_cast<TfrmItemHistory *>(shell.open(CommandId::ItemHistory));
        QVERIFY(history);
        QLineEdit *field = history->barcodeBox();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, u"HT0001"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(history->history().barcode, u"HT0001"_s);
        // To another window and back.
        QWidget *in = shell.open(CommandId::DuctIn);
        QTRY_COMPARE(QApplication::focusWidget(), barcodeField(in));
        // The clerk clicks into the other window's field: the history's field loses its
        // selection, as a field does when the focus leaves it so.
        barcodeField(in)->setFocus(Qt::MouseFocusReason);
        QVERIFY(!field->hasSelectedText());
        if (how == u"command"_s) {
            QCOMPARE(shell.open(CommandId::ItemHistory), history);
        } else if (how == u"key"_s) {
            press(QKeySequence(u"Ctrl+I"_s));
        } else {
            shell.frm.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(history->parentWidget()));
            QApplication::processEvents();
        }
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QCOMPARE(field->selectedText(), u"HT0001"_s);
        shot(history, u"itemhistory-forward-"_s + how);
        QTest::keyClicks(QApplication::focusWidget(), u"HT0002"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(field->text(), u"HT0002"_s);
        QCOMPARE(history->history().barcode, u"HT0002"_s);
        QVERIFY(!history->history().events.isEmpty()); // registered: not 未登记
        QVERIFY2(msgs.shown.isEmpty(), qPrintable(msgs.texts().join(u'\n')));
    }

    // The import window's hand-over question takes Enter as 是, as the product editor's does: a
    // question left to its default hands the marked barcodes over.
    void handOverQuestionTakesEnterAsYes() {
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QVERIFY(registerProduct(book.dm(), u"HT0001"_s));
        QSqlQuery q(book.dm()->database());
        QVERIFY(q.exec(u"INSERT INTO tabGetTxt (BarRecNo, CrtDate) VALUES ('HT0001', '2026-01-05')"_s));
        RecordingMessageService msgs; // no scripted answer: each question gets its default button
        Shell shell(book.dm());
        QVERIFY(shell.active());
        auto *copy = qobject_cast<MdiWindow *>(shell.open(CommandId::Copy));
        QVERIFY(copy);
        QAction *select = copy->findChild<QAction *>(u"tbSelect"_s);
        QAction *toStockIn = copy->findChild<QAction *>(u"tbDuctIn"_s);
        QVERIFY(select && toStockIn);
        select->trigger();
        toStockIn->trigger();
        QVERIFY2(!msgs.shown.isEmpty(), "no question asked");
        QVERIFY(msgs.shown.first().text.startsWith(u"是否确认所选条码记录导入到《商品入库单》"_s));
        auto *in = qobject_cast<TfrmStockBill *>(shell.frm.openedWindow(CommandId::DuctIn));
        QVERIFY(in);
        QCOMPARE(in->lines().size(), 1);
        QCOMPARE(in->lines().constFirst().BarCode, u"HT0001"_s);
    }

    // The scanner settings dialog, shown: a scanner's barcode and Enter in the test field are
    // logged, and the dialog stays open without saving anything.
    void scanSetupTestFieldTakesEnter_data() {
        QTest::addColumn<int>("enter");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void scanSetupTestFieldTakesEnter() {
        QFETCH(int, enter);
        TestBook book;
        QVERIFY2(book.ok(), qPrintable(book.error()));
        QFile::remove(ScanSettings::filePath());
        TfrmScanSetup dlg;
        dlg.burstBox()->setValue(60); // changed, not meant to be kept
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        dlg.testField()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), dlg.testField());
        QSignalSpy finished(&dlg, &QDialog::finished);
        QTest::keyClicks(dlg.testField(), u"6901234"_s);
        QTest::keyClick(dlg.testField(), Qt::Key(enter));
        QApplication::processEvents();
        shot(&dlg, u"scansetup-after-enter"_s);
        QVERIFY(dlg.isVisible());
        QCOMPARE(finished.size(), 0);
        QVERIFY2(dlg.testLog()->toPlainText().contains(u"6901234"_s),
                 qPrintable(dlg.testLog()->toPlainText()));
        QVERIFY(dlg.testField()->text().isEmpty());
        QVERIFY(!QFile::exists(ScanSettings::filePath()));
        dlg.reject();
    }
};

QTEST_MAIN(TestWindowKeys)
#include "tst_windowkeys.moc"
