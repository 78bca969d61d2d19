#include "snapshotdriver.h"

#include "commandids.h"
#include "handover.h"
#include "holdingarea.h"
#include "listgrid.h"
#include "messageservice.h"
#include "scanfield.h"
#include "stockbillstore.h"
#include "tfrmbook.h"
#include "tfrmmain.h"
#include "tfrmmanager.h"
#include "tfrmmanedit.h"
#include "tfrmproductionbill.h"
#include "tfrmstockbill.h"
#include "tfrmstockoverview.h"
#include "tfrmusersetup_detail.h"
#include "tpassdlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

#include <cstdio>
#include <functional>

SnapshotDriver *SnapshotDriver::installFromEnvironment(QObject *parent) {
    const QString png = qEnvironmentVariable("STOCKDESK_SNAPSHOT");
    if (png.isEmpty())
        return nullptr;
    return new SnapshotDriver(png, qEnvironmentVariable("STOCKDESK_SNAPSHOT_USER"),
                              !qEnvironmentVariableIsEmpty("STOCKDESK_SNAPSHOT_TOUR"), parent);
}

SnapshotDriver::SnapshotDriver(const QString &png, const QString &user, bool tour, QObject *parent)
    : QObject(parent), png_(png), user_(user), tour_(tour) {
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &SnapshotDriver::poll);
    timer_.start();
}

void SnapshotDriver::poll() {
    // Give up after 20 s (60 s for the tour) rather than hang a test run.
    if (++ticks_ > (tour_ ? 600 : 200)) {
        std::fprintf(stderr, "snapshot: timed out\n");
        QApplication::exit(2);
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *book = qobject_cast<TFrmBook *>(modal)) {
        book->onOk();
        return;
    }
    if (auto *login = qobject_cast<TPassDlg *>(modal)) {
        login->edtUser->setText(user_);
        login->edtPass->clear();
        login->btnOk->click();
        return;
    }
    if (!frmMain || !frmMain->isVisible() || (modal && mainShownTicks_ < 15))
        return;
    if (mainShownTicks_ == 0 && frmMain->screen())
        frmMain->setGeometry(frmMain->screen()->availableGeometry());
    // Let the window settle and the clock tick once before the picture.
    if (++mainShownTicks_ < 15)
        return;
    if (mainShownTicks_ == 15) {
        const bool saved = frmMain->grab().save(png_, "PNG");
        std::fprintf(stderr, "snapshot: %s %s\n", saved ? "saved" : "could not save", qPrintable(png_));
        if (!saved || !tour_) {
            timer_.stop();
            QApplication::exit(saved ? 0 : 3);
        }
        return;
    }
    tourStep();
}

bool SnapshotDriver::grabScreen(const QString &step) {
    QString name = png_;
    if (name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        name.chop(4);
    name += u'-' + step + QStringLiteral(".png");
    QScreen *screen = QGuiApplication::primaryScreen();
    const bool saved = screen && screen->grabWindow(0).save(name, "PNG");
    std::fprintf(stderr, "snapshot: %s %s\n", saved ? "saved" : "could not save", qPrintable(name));
    return saved;
}

namespace {

// An action that may open a modal window runs outside the driver's timer: Qt does not fire a
// timer again while its own handler is still running, so the tour could not go on inside it.
void later(const std::function<void()> &action) {
    QTimer::singleShot(0, frmMain, action);
}

// The first step of the production documents' block, after the supplier list's.
constexpr int kProductionStep = 27;
// The upload archive's steps, after the production documents'.
constexpr int kUploadsStep = kProductionStep + 7;
// The item history's block, after the upload archive's, and the row menu it shows.
constexpr int kHistoryStep = kUploadsStep + 2;
QPointer<QMenu> &historyMenu() {
    static QPointer<QMenu> menu;
    return menu;
}

// The explained stocktake's step, after the item history's.
constexpr int kStocktakeStep = kHistoryStep + 3;

// Scanning into a stock-in, then the scanner's settings.
constexpr int kScanStep = kStocktakeStep + 2;

// The book check, then a delete the movement rule refuses, after the scanning steps.
constexpr int kBookCheckStep = kScanStep + 5;

// The stock overview's pages, after the book check's steps.
constexpr int kOverviewStep = kBookCheckStep + 3;
void showOverviewPage(int page) {
    auto *overview = frmMain->openedWindowAs<TfrmStockOverview>(CommandId::StockOverview);
    if (!overview)
        return;
    if (page == TfrmStockOverview::Ageing)
        overview->showBucket(0, QString());
    overview->pages()->setCurrentIndex(page);
}

// Types a barcode and Enter into the field as a scanner does.
void typeScan(QWidget *field, const QString &barcode) {
    for (const QChar c : barcode) {
        QKeyEvent key(QEvent::KeyPress, int(c.toUpper().unicode()), Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &key);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
}

} // namespace

void SnapshotDriver::tourStep() {
    // Each step acts, then waits about a second for the screen to settle before its picture.
    if (settle_ > 0) {
        --settle_;
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    auto act = [this](int wait) {
        ++step_;
        settle_ = wait;
    };
    switch (step_) {
    case 0:
        act(10);
        later([] { frmMain->triggerCommand(CommandId::Product); });
        return;
    case 1:
        grabScreen(QStringLiteral("registry"));
        act(10);
        later([] { frmMain->triggerCommand(CommandId::Copy); });
        return;
    case 2: {
        grabScreen(QStringLiteral("capture"));
        QStringList held;
        HoldingArea(*frmMain->windowContext().dm).heldNotInStock(&held);
        act(10);
        later([held] {
            if (auto *in = frmMain->openWindowAs<BarcodeReceiver>(CommandId::DuctIn)) {
                HandOver handOver;
                deliverBarcodes(*in, held, handOver);
            }
        });
        return;
    }
    case 3:
        if (modal) { // the refusals of the hand-over
            if (waited_++ < 10)
                return;
            waited_ = 0;
            grabScreen(QStringLiteral("stockin-refusals"));
            settle_ = 10;
            modal->close();
            return;
        }
        grabScreen(QStringLiteral("stockin"));
        act(0);
        if (QWidget *in = frmMain->openedWindow(CommandId::DuctIn)) // Ctrl+P as the clerk presses it
            QCoreApplication::postEvent(in, new QKeyEvent(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier));
        return;
    case 4:
        // The print preview (or what stands in its way) is modal: its picture, then close it.
        if (!modal || waited_++ < 10)
            return;
        waited_ = 0;
        grabScreen(QStringLiteral("stockin-print"));
        act(5);
        modal->close();
        return;
    case 5:
        if (modal) {
            modal->close();
            return;
        }
        act(10);
        later([] { frmMain->WindowCommand(0); });
        return;
    case 6:
        grabScreen(QStringLiteral("tiled"));
        // Quitting with the stock-in unsaved asks first.
        QTimer::singleShot(0, frmMain, [] { frmMain->close(); });
        act(10);
        return;
    case 7:
        if (!modal || waited_++ < 10)
            return;
        waited_ = 0;
        grabScreen(QStringLiteral("quit-question"));
        modal->close(); // 取消: nothing is saved, the program stays
        act(5);
        return;
    case 8: {
        // Customer browsing: the held barcodes handed to the browsing list, the picture pane open.
        QStringList held;
        HoldingArea(*frmMain->windowContext().dm).heldNotInStock(&held);
        act(10);
        later([held] {
            if (auto *look = frmMain->openWindowAs<BarcodeReceiver>(CommandId::Look)) {
                HandOver handOver;
                deliverBarcodes(*look, held, handOver);
                if (QWidget *w = look->receiverWindow()) {
                    if (auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
                        frame->showMaximized();
                    if (auto *tree = w->findChild<QTreeView *>())
                        tree->setCurrentIndex(tree->model()->index(1, 0));
                    if (auto *picture = w->findChild<QToolButton *>(QStringLiteral("tbPicture")))
                        picture->click();
                }
            }
        });
        return;
    }
    case 9: {
        grabScreen(QStringLiteral("browsing"));
        // Five of them become a customer order.
        QStringList held;
        HoldingArea(*frmMain->windowContext().dm).heldNotInStock(&held);
        act(10);
        later([held] {
            if (auto *order = frmMain->openWindowAs<BarcodeReceiver>(CommandId::Order)) {
                HandOver handOver;
                deliverBarcodes(*order, held.mid(0, 5), handOver);
                if (auto *frame = qobject_cast<QMdiSubWindow *>(order->receiverWindow()->parentWidget()))
                    frame->showMaximized();
            }
        });
        return;
    }
    case 10:
        grabScreen(QStringLiteral("order"));
        act(0);
        if (QWidget *order = frmMain->openedWindow(CommandId::Order))
            QCoreApplication::postEvent(order,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier));
        return;
    case 11:
        if (!modal || waited_++ < 10)
            return;
        waited_ = 0;
        grabScreen(QStringLiteral("order-print"));
        act(5);
        modal->close();
        return;
    // The personnel window: the tree with a person, the query page, the recommendations.
    case 12:
        act(10);
        later([] { frmMain->triggerCommand(CommandId::Manager); });
        return;
    case 13:
        grabScreen(QStringLiteral("personnel-tree"));
        act(10);
        if (auto *m = frmMain->openedWindowAs<TfrmManager>(CommandId::Manager))
            m->selectPerson(QStringLiteral("001001"));
        return;
    case 14:
        grabScreen(QStringLiteral("personnel-person"));
        act(10);
        if (auto *m = frmMain->openedWindowAs<TfrmManager>(CommandId::Manager))
            m->showPage(TfrmManager::QueryPage);
        return;
    case 15:
        grabScreen(QStringLiteral("personnel-query"));
        act(10);
        if (auto *m = frmMain->openedWindowAs<TfrmManager>(CommandId::Manager)) {
            m->showPage(TfrmManager::IntroPage);
            m->openIntroEditor();
        }
        return;
    case 16:
        grabScreen(QStringLiteral("personnel-intro"));
        act(0);
        if (auto *m = frmMain->openedWindowAs<TfrmManager>(CommandId::Manager))
            if (m->introEditor())
                m->introEditor()->hide();
        return;
    case 17:
        // The movements of this month from the main toolbar's 出入库明细, then their print preview.
        act(10);
        later([] { frmMain->triggerCommand(CommandId::Movement); });
        return;
    case 18:
        grabScreen(QStringLiteral("report-movements"));
        act(0);
        if (QWidget *report = frmMain->openedWindow(CommandId::Movement)) // Alt+P: 打印预览
            QCoreApplication::postEvent(report, new QKeyEvent(QEvent::KeyPress, Qt::Key_P, Qt::AltModifier));
        return;
    case 19:
        if (!modal || waited_++ < 10)
            return;
        waited_ = 0;
        grabScreen(QStringLiteral("report-print"));
        act(5);
        modal->close();
        return;
    case 20:
        act(10);
        later([] { frmMain->triggerCommand(CommandId::Client); });
        return;
    case 21:
        grabScreen(QStringLiteral("clients"));
        act(0);
        later([] { frmMain->triggerCommand(QStringLiteral("CodeGround")); });
        return;
    case 22:
        // The code list is modal: its picture, then close it (nothing changed, nothing written).
        if (!modal || waited_++ < 10)
            return;
        waited_ = 0;
        grabScreen(QStringLiteral("codelist"));
        modal->close();
        act(5);
        return;
    // The stock-in journal with the document just saved and its lines, then the supplier list.
    case 23:
        act(10);
        later([] {
            if (auto *in = qobject_cast<TfrmStockBill *>(frmMain->openedWindow(CommandId::DuctIn)))
                in->saveBill();
        });
        return;
    case 24:
        if (modal) { // 数据保存完毕!
            modal->close();
            return;
        }
        act(10);
        later([] { frmMain->triggerCommand(CommandId::JournalIn); });
        return;
    case 25:
        grabScreen(QStringLiteral("journal-in"));
        act(10);
        later([] { frmMain->triggerCommand(CommandId::Supplier); });
        return;
    case 26:
        grabScreen(QStringLiteral("suppliers"));
        act(0);
        return;
    // The production documents: a requisition of the items in stock in 主仓库 and a return read
    // from composite barcodes, each with its print preview.
    case kProductionStep:
    case kProductionStep + 3: {
        if (modal) {
            modal->close();
            return;
        }
        const bool requisition = step_ == kProductionStep;
        act(10);
        later([requisition] {
            const QString command = requisition ? CommandId::LeadOut : CommandId::SendOut;
            auto *doc = frmMain->openWindowAs<TfrmProductionBill>(command);
            if (!doc)
                return;
            QStringList barcodes;
            for (int i = 1; i <= 4; ++i)
                barcodes << (requisition ? QString(QStringLiteral("6902000000") + QString::number(i))
                                         : QString(QStringLiteral("0012HT000001000000P") +
                                                   QString::number(i) + QStringLiteral("00012.500000,01")));
            HandOver handOver(QStringLiteral("1"));
            deliverBarcodes(*doc, barcodes, handOver);
            doc->numberBox()->setText(requisition ? QStringLiteral("LL-2026-001")
                                                  : QStringLiteral("TL-2026-001"));
            doc->contractBox()->setText(QStringLiteral("GC-0815"));
            doc->wrkNoBox()->setText(QStringLiteral("并线"));
            doc->wrkGrpBox()->setText(QStringLiteral("王五"));
            doc->getManBox()->setText(QStringLiteral("李四"));
        });
        return;
    }
    case kProductionStep + 1:
    case kProductionStep + 4:
        grabScreen(step_ == kProductionStep + 1 ? QStringLiteral("leadout") : QStringLiteral("sendout"));
        act(0);
        if (QWidget *doc =
                frmMain->openedWindow(step_ == kProductionStep + 2 ? CommandId::LeadOut : CommandId::SendOut))
            QCoreApplication::postEvent(doc, new QKeyEvent(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier));
        return;
    case kProductionStep + 2:
    case kProductionStep + 5:
        if (!modal || waited_++ < 10)
            return;
        waited_ = 0;
        grabScreen(step_ == kProductionStep + 2 ? QStringLiteral("leadout-print")
                                                : QStringLiteral("sendout-print"));
        act(5);
        modal->close();
        return;
    case kProductionStep + 6:
        if (modal) {
            modal->close();
            return;
        }
        act(0);
        return;
    case kUploadsStep:
        act(10);
        later([] { frmMain->triggerCommand(CommandId::Uploads); });
        return;
    case kUploadsStep + 1:
        grabScreen(QStringLiteral("uploads"));
        act(0);
        return;
    // The item history: the row menu of the stock-in's lines (单品追溯), then the history of that
    // item with its product card and state.
    case kHistoryStep:
        if (modal) {
            modal->close();
            return;
        }
        act(10);
        later([] {
            auto *in = frmMain->openWindowAs<TfrmStockBill>(CommandId::DuctIn);
            if (!in || in->tlSaleItem()->model()->sourceRowCount() == 0)
                return;
            ListGrid *lines = in->tlSaleItem();
            lines->setCurrentSourceRow(0);
            auto *menu = new QMenu(lines);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            if (!lines->fillRowMenu(menu, 0)) {
                delete menu;
                return;
            }
            historyMenu() = menu;
            const QRect row = lines->view()->visualRect(lines->model()->indexOfSourceRow(0, 0));
            menu->popup(lines->view()->viewport()->mapToGlobal(row.center()));
        });
        return;
    case kHistoryStep + 1:
        grabScreen(QStringLiteral("history-rowmenu"));
        act(10);
        later([] {
            if (QMenu *menu = historyMenu()) {
                if (QAction *history = menu->actions().value(0))
                    history->trigger();
                menu->close();
            }
        });
        return;
    case kHistoryStep + 2:
        grabScreen(QStringLiteral("history"));
        act(0);
        return;
    // The explained stocktake of 主仓库: what the tour held against its stock, with one barcode
    // nobody registered scanned as well.
    case kStocktakeStep:
        if (modal) {
            modal->close();
            return;
        }
        act(10);
        later([] {
            HoldingArea(*frmMain->windowContext().dm).addBarcode(QStringLiteral("6909990001"));
            frmMain->triggerCommand(CommandId::Stocktake);
        });
        return;
    case kStocktakeStep + 1:
        grabScreen(QStringLiteral("stocktake"));
        act(0);
        return;
    case kScanStep: {
        // A new stock-in scanned into: items that may be received, one of them twice, an item
        // already in stock and an unknown barcode, the refusals beside the scan field.
        QStringList candidates;
        for (int i = 1; i <= 12; ++i)
            candidates << QStringLiteral("69010000%1").arg(i, 4, 10, QLatin1Char('0'));
        for (int i = 1; i <= 6; ++i)
            candidates << QStringLiteral("69020000%1").arg(i, 4, 10, QLatin1Char('0'));
        const QList<StockBillStore::Check> checks =
            StockBillStore(*frmMain->windowContext().dm, StockBillStore::StockIn).checkStockIn(candidates);
        QStringList taken, inStock;
        for (int i = 0; i < checks.size(); ++i)
            (checks[i].verdict == StockBillStore::Verdict::Accepted ? taken : inStock) << candidates[i];
        QStringList scans = taken.mid(0, 6);
        if (!scans.isEmpty())
            scans << scans.first();
        scans << inStock.mid(0, 1) << QStringLiteral("6939999999");
        act(10);
        later([scans] {
            BarcodeReceiver *receiver = frmMain->openWindowAs<BarcodeReceiver>(CommandId::DuctIn);
            auto *in = receiver ? qobject_cast<TfrmStockBill *>(receiver->receiverWindow()) : nullptr;
            if (!in)
                return;
            if (auto *frame = qobject_cast<QMdiSubWindow *>(in->parentWidget()))
                frame->showMaximized();
            in->NewBill();
            QLineEdit *field = in->scanField()->edit();
            field->setFocus();
            for (const QString &b : scans)
                typeScan(field, b);
        });
        return;
    }
    case kScanStep + 1:
        grabScreen(QStringLiteral("stockin-scan"));
        act(10);
        later([] { frmMain->triggerCommand(CommandId::ScanSetup); });
        return;
    case kScanStep + 2:
        if (!modal || waited_++ < 10)
            return;
        waited_ = 0;
        grabScreen(QStringLiteral("scan-setup"));
        act(5);
        modal->close();
        return;
    case kScanStep + 3:
        // The permission boxes of an account, on the tab with the later commands.
        later([] {
            TFrmUserSetup_Detail d(QStringLiteral("admin"), frmMain->QxText(), frmMain);
            d.pages->setCurrentIndex(2);
            MessageService::instance().exec(d);
        });
        act(5);
        return;
    case kScanStep + 4:
        if (!modal || waited_++ < 10)
            return;
        waited_ = 0;
        grabScreen(QStringLiteral("permissions"));
        act(5);
        modal->close();
        return;
    case kBookCheckStep:
        if (modal) {
            modal->close();
            return;
        }
        act(10);
        later([] { frmMain->triggerCommand(CommandId::BookCheck); });
        return;
    case kBookCheckStep + 1:
        grabScreen(QStringLiteral("bookcheck"));
        act(0);
        // The stock-in of the month, two of whose items a stock-out issued since: its delete is
        // refused as the stock-in window shows it.
        later([] {
            TdmPublic &dm = *frmMain->windowContext().dm;
            StockBillStore in(dm, StockBillStore::StockIn);
            BillHeader h;
            QString id, refusal;
            if (!in.nextId(&id) || !in.loadHeader(StockBillStore::Seek::Prior, id, &h))
                return;
            while (h.number != QStringLiteral("RK-TOUR-01"))
                if (!in.loadHeader(StockBillStore::Seek::Prior, h.id, &h))
                    return;
            if (in.deleteBill(h, &refusal) == StockBillStore::Outcome::Refused)
                MessageService::instance().show(frmMain, MessageService::defaultTitle(), refusal,
                                                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::Yes);
        });
        return;
    case kBookCheckStep + 2:
        if (!modal || waited_++ < 10)
            return;
        waited_ = 0;
        grabScreen(QStringLiteral("delete-refused"));
        act(5);
        modal->close();
        return;
    // The stock overview: its four pages, the ages with the items of the youngest bucket.
    case kOverviewStep:
        if (modal) {
            modal->close();
            return;
        }
        act(10);
        later([] { frmMain->triggerCommand(CommandId::StockOverview); });
        return;
    case kOverviewStep + 1:
    case kOverviewStep + 2:
    case kOverviewStep + 3:
    case kOverviewStep + 4: {
        static const char *const names[] = {"overview", "overview-movements", "overview-ageing",
                                            "overview-slow"};
        const int page = step_ - kOverviewStep - 1;
        grabScreen(QString::fromLatin1(names[page]));
        act(page < 3 ? 5 : 0);
        if (page < 3)
            later([page] { showOverviewPage(page + 1); });
        return;
    }
    default:
        timer_.stop();
        QApplication::exit(0);
    }
}
