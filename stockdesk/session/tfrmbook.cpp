/*
 * Implements the account-book chooser. The list mirrors config_.books() and is rebuilt by reload()
 * after every create or delete, so a row index is also an index into config_. OK turns the
 * selected row into a connection string and database name, which choose() hands back. Before
 * accepting, an embedded book's file is checked on disk, and a server book is test-connected when
 * server checks are on. New books come from either a Creation callback or a CreationWizard, both
 * process-wide defaults that the constructor copies.
 */
#include "tfrmbook.h"

#include "connectionstring.h"
#include "dmpublic.h"
#include "messageservice.h"
#include "programfolder.h"
#include "screenplace.h"
#include "sqlitebookfile.h"
#include "tfrmbookmsg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A function-local static, built on first use. It stays empty until setDefaultWizard stores one.
TFrmBook::CreationWizard &defaultWizard() {
    static TFrmBook::CreationWizard wizard;
    return wizard;
}

// The default creation delegates to TFrmBookMsg::createBook with the same arguments.
TFrmBook::Creation &defaultCreation() {
    static TFrmBook::Creation creation = [](QWidget *parent, const QStringList &codes,
                                            const TFrmBook::LineWriter &writeLine) {
        return TFrmBookMsg::createBook(parent, codes, writeLine);
    };
    return creation;
}

// The hourglass for as long as the wizard and the rewrite of Config.ini take.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

// Only dialogs constructed afterwards see the change, because the constructor copies the default.
void TFrmBook::setDefaultWizard(CreationWizard wizard) {
    defaultWizard() = std::move(wizard);
}

void TFrmBook::setDefaultCreation(Creation creation) {
    defaultCreation() = std::move(creation);
}

// creation_ is left empty whenever a wizard is installed, so onNew falls through to the wizard.
// Without a wizard it takes the default creation.
TFrmBook::TFrmBook(QWidget *parent, PasswordStore store)
    : QDialog(parent), config_(std::move(store)), wizard_(defaultWizard()),
      creation_(wizard_ ? Creation() : defaultCreation()) {
    setObjectName(QStringLiteral("FrmBook"));
    setWindowTitle(QStringLiteral("选择帐套"));

    lblTitle_ = new QLabel(QStringLiteral("北岭毛纺集团条码信息管理系统"), this);
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lblTitle_->setAlignment(Qt::AlignCenter);
    QFont titleFont = lblTitle_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    lblTitle_->setFont(titleFont);

    lvBook_ = new QTreeWidget(this);
    lvBook_->setObjectName(QStringLiteral("lvBook"));
    lvBook_->setColumnCount(2);
    lvBook_->setHeaderLabels({QStringLiteral("帐套代号"), QStringLiteral("公司名称")});
    lvBook_->setRootIsDecorated(false);
    lvBook_->setSelectionMode(QAbstractItemView::SingleSelection);
    lvBook_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvBook_->setColumnWidth(0, 100);
    lvBook_->header()->setStretchLastSection(true);
    // The selected row reads bold black on the pale green, whether or not the list has the focus.
    QPalette pal = lvBook_->palette();
    // Setting both the Active and Inactive groups keeps the selection colours when focus leaves
    // the list.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, selectedColor());
        pal.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    lvBook_->setPalette(pal);
    // Lets eventFilter turn Return and Enter on the list into OK.
    lvBook_->installEventFilter(this);
    connect(lvBook_, &QTreeWidget::currentItemChanged, this, &TFrmBook::markCurrent);

    actNew_ = new QAction(QStringLiteral("新建(&N)"), this);
    actNew_->setObjectName(QStringLiteral("actNew"));
    actNew_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_N));
    actDelete_ = new QAction(QStringLiteral("删除(&D)"), this);
    actDelete_->setObjectName(QStringLiteral("actDelete"));
    actDelete_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_D));
    // Adding the actions to the dialog itself, with window context, keeps Alt+N and Alt+D live
    // while the popup menu is closed.
    for (QAction *a : {actNew_, actDelete_}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a); // the shortcuts work anywhere in the dialog, menu open or not
    }
    connect(actNew_, &QAction::triggered, this, &TFrmBook::onNew);
    connect(actDelete_, &QAction::triggered, this, &TFrmBook::onDelete);

    menuBook_ = new QMenu(this);
    menuBook_->setObjectName(QStringLiteral("menuBook"));
    menuBook_->addAction(actNew_);
    menuBook_->addAction(actDelete_);

    btnMenu_ = new QToolButton(this);
    btnMenu_->setObjectName(QStringLiteral("btnMenu"));
    btnMenu_->setText(QStringLiteral("↓"));
    btnMenu_->setToolTip(QStringLiteral("选择帐套新建 、删除操作"));
    connect(btnMenu_, &QToolButton::clicked, this,
            [this] { menuBook_->popup(btnMenu_->mapToGlobal(QPoint(0, btnMenu_->height()))); });

    btnOk_ = new QPushButton(QStringLiteral("确定(&S)"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setDefault(true);
    connect(btnOk_, &QPushButton::clicked, this, &TFrmBook::onOk);
    btnClose_ = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose_->setObjectName(QStringLiteral("btnClose"));
    // With autoDefault off, focusing Close never takes over Enter from OK.
    btnClose_->setAutoDefault(false);
    connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnMenu_);
    buttons->addStretch();
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnClose_);
    // Where no secret service runs, the dialog says once where the passwords go instead.
    lblStore_ = new QLabel(config_.passwordStore().fallbackNotice(), this);
    lblStore_->setObjectName(QStringLiteral("lblStore"));
    lblStore_->setWordWrap(true);
    // The notice shows only when the password store returns a non-empty text.
    lblStore_->setVisible(!lblStore_->text().isEmpty());
    QFont small = lblStore_->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    lblStore_->setFont(small);

    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setWordWrap(true);
    // Hidden until tryServer shows it for the duration of a connection attempt.
    lblStatus_->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle_);
    layout->addWidget(lvBook_, 1);
    layout->addWidget(lblStatus_);
    layout->addWidget(lblStore_);
    layout->addLayout(buttons);
    resize(420, 300);

    // Runs last because it may raise message boxes over this dialog, and it sets the current item,
    // which calls markCurrent.
    reload();
}

void TFrmBook::reload() {
    // The list is rebuilt from whatever books() holds even when loading failed. The message is
    // raised after the rows are in place.
    const BookConfig::Status status = config_.load();
    lvBook_->clear();
    for (const RecBook &b : config_.books())
        new QTreeWidgetItem(lvBook_, {b.BookNo, b.Company});
    // Preselecting the first row lets OK work without a click. An empty list leaves no current
    // item.
    if (lvBook_->topLevelItemCount() > 0)
        lvBook_->setCurrentItem(lvBook_->topLevelItem(0));
    if (status == BookConfig::Status::Failed)
        MessageService::error(this, config_.errorString());
    else if (status == BookConfig::Status::Missing)
        MessageService::warn(this, QStringLiteral("找不到帐套配置文件 %1，帐套列表为空。")
                                       .arg(QDir::toNativeSeparators(BookConfig::filePath())));
}

// Bold text plus explicit background and foreground roles are set on every cell of the new current
// row. Resetting the roles to an empty QVariant returns the previous row to the view's defaults.
void TFrmBook::markCurrent(QTreeWidgetItem *current, QTreeWidgetItem *previous) {
    auto paint = [](QTreeWidgetItem *item, bool on) {
        for (int c = 0; c < item->columnCount(); ++c) {
            QFont f = item->font(c);
            f.setBold(on);
            item->setFont(c, f);
            item->setData(c, Qt::BackgroundRole, on ? QVariant(QBrush(selectedColor())) : QVariant());
            item->setData(c, Qt::ForegroundRole, on ? QVariant(QBrush(Qt::black)) : QVariant());
        }
    };
    if (previous)
        paint(previous, false);
    if (current)
        paint(current, true);
}

void TFrmBook::onOk() {
    // Both outputs are cleared first, so every refusal leaves them empty. With no row selected the
    // dialog still accepts, with empty strings.
    connString_.clear();
    dbName_.clear();
    const int row = lvBook_->currentItem() ? lvBook_->indexOfTopLevelItem(lvBook_->currentItem()) : -1;
    if (row >= 0 && row < config_.books().size()) {
        const RecBook &book = config_.books().at(row);
        connString_ = config_.connectionString(book);
        // An empty connection string means the book's fields contain a connection-string keyword.
        // The dialog stays open for another choice.
        if (connString_.isEmpty()) {
            MessageService::error(
                this, QStringLiteral("帐套 %1 的连接信息含有连接串的关键字，不能连接。").arg(book.BookNo));
            return;
        }
        const ConnectionString parts = ConnectionString::parse(connString_);
        if (parts.isEmbedded()) {
            // A book's file that is gone (moved, deleted, its disk not mounted) is not made anew
            // as an empty book: only the shipped demo book is created on its first use.
            const QString file = TdmPublic::bookFilePath(parts.database);
            // The shipped demo book skips the file check, so a missing demo file is created on
            // first use.
            if (!isShippedDemo(book)) {
                const QString refusal = embeddedRefusal(book, file);
                if (!refusal.isEmpty()) {
                    MessageService::error(this, refusal);
                    connString_.clear();
                    return;
                }
            }
        } else if (checkServers_) {
            // The server is tried while the dialog waits, responsive; a refusal is told here, and
            // the user may choose another book.
            const QString failure = tryServer(book);
            if (!failure.isEmpty()) {
                MessageService::error(this, failure);
                connString_.clear();
                return;
            }
        }
        // The database name is set only when the book passed its checks.
        dbName_ = book.SvrDB;
    }
    accept();
}

// Builds a connection string from the book's user, database and server, with an empty first
// argument, and parses it to see whether it is embedded. It also requires both BookNo and SvrDB to
// equal "demo". For example, an embedded book "demo" whose SvrDB is "demo2" is not the demo book
// and gets the file check.
bool TFrmBook::isShippedDemo(const RecBook &book) {
    const ConnectionString parts =
        ConnectionString::parse(ConnectionString::build(QString(), book.SvrUser, book.SvrDB, book.SvrName));
    return parts.isEmbedded() && book.BookNo == QStringLiteral("demo") &&
           book.SvrDB == QStringLiteral("demo");
}

QString TFrmBook::missingBookText(const RecBook &book, const QString &file) {
    return QStringLiteral(
               "帐套“%1”的数据库文件不存在：\n%2\n\n文件可能被移动或删除，或者它所在的磁盘没有连接。"
               "请找回这个文件后再选择这个帐套；程序不会用一个新的空帐套代替它。")
        .arg(book.BookNo, QDir::toNativeSeparators(file));
}

// Returns an empty string when the file may be used, otherwise the message to show. It refuses a
// missing file, a file that cannot be opened (its error text is shown) and an opened file with no
// tables.
QString TFrmBook::embeddedRefusal(const RecBook &book, const QString &file) {
    if (!QFileInfo::exists(file))
        return missingBookText(book, file);
    // A file without a single table of a book would be filled as a new, empty book at start:
    // whatever it is, it is not this book.
    const SqliteBookFile::Contents contents = SqliteBookFile::inspect(file, false);
    if (!contents.opened || contents.tables.isEmpty())
        return QStringLiteral("帐套“%1”的数据库文件 %2 "
                              "不是本系统的帐套（%3）。\n\n请找回这个帐套的数据库文件后再选择它。")
            .arg(book.BookNo, QDir::toNativeSeparators(file),
                 contents.opened ? QStringLiteral("其中没有任何数据表") : contents.error);
    return {};
}

// The four controls are disabled around the blocking TdmPublic::checkServer call and re-enabled
// whatever its result. Focus then returns to the list.
QString TFrmBook::tryServer(const RecBook &book) {
    const QString conn = config_.connectionString(book);
    lblStatus_->setText(QStringLiteral("正在连接帐套“%1”的数据库服务器 %2 …").arg(book.BookNo, book.SvrName));
    lblStatus_->show();
    for (QWidget *w : std::initializer_list<QWidget *>{lvBook_, btnMenu_, btnOk_, btnClose_})
        w->setEnabled(false);
    const QString failure = TdmPublic::checkServer(conn);
    for (QWidget *w : std::initializer_list<QWidget *>{lvBook_, btnMenu_, btnOk_, btnClose_})
        w->setEnabled(true);
    lblStatus_->hide();
    lvBook_->setFocus();
    return failure;
}

void TFrmBook::onNew() {
    if (creation_) {
        // The hourglass only while the book is made (the wizard sets it), not over the wizard's
        // pages.
        QStringList codes;
        // The existing book codes go to the creation callback along with a writer that appends the
        // book to config_.
        for (const RecBook &b : config_.books())
            codes << b.BookNo;
        // The writer returns true on a successful append. Otherwise it fills why with config_'s
        // error text and returns false.
        creation_(this, codes, [this](const RecBook &book, const QString &password, QString *why) {
            if (config_.appendBook(book, password))
                return true;
            *why = config_.errorString();
            return false;
        });
        // Reloads whether or not a book was made.
        reload();
        return;
    }
    if (!wizard_) {
        MessageService::info(this, QStringLiteral("新建帐套的功能暂未提供。"));
        return;
    }
    // The cursor stays an hourglass across the wizard and appendBook. The destructor restores it
    // on return.
    WaitCursor wait;
    RecBook book;
    QString password;
    // A book is appended only if the wizard returns true. An error is shown only when that append
    // fails.
    if (wizard_(this, book, password) && !config_.appendBook(book, password))
        MessageService::error(this, config_.errorString());
    reload();
}

void TFrmBook::onDelete() {
    // Cancel is the default button, so pressing Enter on the question deletes nothing.
    const auto answer = MessageService::instance().show(
        this, QStringLiteral("警告!"), QStringLiteral("是否要删除该帐套记录?"), QMessageBox::Question,
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    const int row = lvBook_->currentItem() ? lvBook_->indexOfTopLevelItem(lvBook_->currentItem()) : -1;
    if (row < 0)
        return;
    // A success that still leaves an error text is shown as a warning instead of an error.
    if (!config_.removeBook(row, lvBook_->currentItem()->text(0)))
        MessageService::error(this, config_.errorString());
    else if (!config_.errorString().isEmpty()) // the line went, its stored password did not
        MessageService::warn(this, config_.errorString());
    reload();
}

// Overriding done covers accept, reject and Escape alike.
void TFrmBook::done(int result) {
    // A script the creation wizard of earlier versions left behind goes however the dialog ends;
    // this wizard runs its statements in-process and writes none.
    const QString script = kit::ProgramFolder::filePath(QStringLiteral("tmp.sql"));
    if (QFile::exists(script))
        QFile::remove(script);
    QDialog::done(result);
}

bool TFrmBook::eventFilter(QObject *watched, QEvent *event) {
    if (watched == lvBook_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The key is consumed after onOk, so Enter on the list takes the same path as the OK
        // button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            onOk();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmBook::showEvent(QShowEvent *event) {
    // The dialog is centred only on its first show. Later shows keep any position the user gave
    // it.
    if (!centred_) {
        centred_ = true;
        kit::centreOnScreen(this);
    }
    QDialog::showEvent(event);
}

// Runs a stack dialog with server checks on. The outputs are assigned even on rejection, and a
// refused or never-attempted OK leaves them empty.
bool TFrmBook::choose(QString &connString, QString &dbName) {
    TFrmBook dialog;
    dialog.setCheckServers(true);
    const bool ok = dialog.exec() == QDialog::Accepted;
    connString = dialog.connString();
    dbName = dialog.dbName();
    return ok;
}
