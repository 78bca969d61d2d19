/*
 * Builds the five-page creation wizard and the static createBook() that drives it. The constructor
 * adds each page's fields to a QStackedWidget through formPage() and installs the dialog as the
 * event filter of every field. onNext() checks the current page with checkPage() before moving on.
 * The check of the connection page works through the dialog's own checkDm_ and tests the server,
 * the database and any temporary databases left behind. book() and newBook() read the fields back.
 * createBook() runs the wizard, creates the database when 新建帐套文件 is ticked, then calls writeLine
 * and discards a database it created if the line cannot be written.
 */
#include "tfrmbookmsg.h"

#include "demobook.h"
#include "messageservice.h"
#include "schema.h"
#include "screenplace.h"
#include "storeerror.h"
#include "waitcursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// goTo() always puts kNext back on the button; kCreate is set only when the closing note is
// reached.
const QString kNext = u"下一步(&N)"_s;
const QString kCreate = u"创建帐套"_s;

QLineEdit *lineEdit(QWidget *parent, const QString &name, bool password = false) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// Each widget is moved onto the new page. An empty label makes the widget take the whole row.
// Pages get their indexes in the order of the calls, and fieldsOf() and checkPage() depend on that
// order.
QWidget *formPage(QStackedWidget *stack, const QList<QPair<QString, QWidget *>> &rows) {
    auto *page = new QWidget(stack);
    auto *form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const auto &row : rows) {
        row.second->setParent(page);
        if (row.first.isEmpty())
            form->addRow(row.second);
        else
            form->addRow(row.first, row.second);
    }
    stack->addWidget(page);
    return page;
}

} // namespace

TFrmBookMsg::TFrmBookMsg(const QStringList &bookCodes, QWidget *parent)
    : QDialog(parent), bookCodes_(bookCodes) {
    setObjectName(u"FrmBookMsg"_s);
    setWindowTitle(u"建帐向导"_s);
    // Only the close and minimise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // The steps in a column on the left.
    auto *steps = new QFrame(this);
    steps->setObjectName(u"pnlSteps"_s);
    steps->setFrameShape(QFrame::StyledPanel);
    auto *stepsLayout = new QVBoxLayout(steps);
    const QStringList titles{u"1、帐套参数"_s, u"2、管理员"_s, u"3、数据库连接配置"_s, u"4、会计账套配置"_s};
    // There are four step titles for five pages: the closing note has no title of its own.
    for (int i = 0; i < 4; ++i) {
        lblStep[i] = new QLabel(titles[i], steps);
        lblStep[i]->setObjectName(u"lblStep%1"_s.arg(i + 1));
        // As wide as the title in bold, so that marking it never cuts it off.
        QFont bold = lblStep[i]->font();
        bold.setBold(true);
        // Four pixels are added to the bold width as a margin.
        lblStep[i]->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(titles[i]) + 4);
        stepsLayout->addWidget(lblStep[i]);
    }
    stepsLayout->addStretch();

    pages = new QStackedWidget(this);
    pages->setObjectName(u"pgWizard"_s);

    edtBookNo = lineEdit(this, u"edtBookNo"_s);
    edtCompany = lineEdit(this, u"edtCompany"_s);
    dtpStartDate = new QDateEdit(QDate::currentDate(), this);
    dtpStartDate->setObjectName(u"dtpStartDate"_s);
    dtpStartDate->setCalendarPopup(true);
    // The long date form, weekday included, in Chinese whatever the desktop's language.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    dtpStartDate->setLocale(chinese);
    dtpStartDate->setDisplayFormat(chinese.dateFormat(QLocale::LongFormat));
    // The page order is fixed: 0 book, 1 administrator, 2 connection, 3 financial system, 4
    // closing note.
    formPage(
        pages,
        {{u"帐套代号："_s, edtBookNo}, {u"企业名称："_s, edtCompany}, {u"帐套启用日期："_s, dtpStartDate}});

    edtAdmin = lineEdit(this, u"edtAdmin"_s);
    edtAdminPwd = lineEdit(this, u"edtAdminPwd"_s, true);
    edtAdminPwdChk = lineEdit(this, u"edtAdminPwdChk"_s, true);
    formPage(
        pages,
        {{u"帐套管理员："_s, edtAdmin}, {u"管理员口令："_s, edtAdminPwd}, {u"口令校验："_s, edtAdminPwdChk}});

    edtServer = lineEdit(this, u"edtServer"_s);
    // "." is the default: a book kept in a local file, as the tooltip says.
    edtServer->setText(u"."_s);
    edtServer->setToolTip(u"“.”或空：本机帐套文件；“主机”或“主机:端口”：PostgreSQL 数据库服务器"_s);
    edtDatabase = lineEdit(this, u"edtDatabase"_s);
    edtUser = lineEdit(this, u"edtUser"_s);
    edtPassword = lineEdit(this, u"edtPassword"_s, true);
    chkNewDB = new QCheckBox(u"新建帐套文件"_s, this);
    chkNewDB->setObjectName(u"chkNewDB"_s);
    // Ticked by default, so a new database is made unless the user asks to register an existing
    // one.
    chkNewDB->setChecked(true);
    formPage(pages, {{u"服 务 名："_s, edtServer},
                     {u"数据库名："_s, edtDatabase},
                     {u"用 户 名："_s, edtUser},
                     {u"密    码："_s, edtPassword},
                     {QString(), chkNewDB}});

    // Where financial books and their years would come from is left open: both lists stay empty.
    cbFinBook = new QComboBox(this);
    cbFinBook->setObjectName(u"cbFinBook"_s);
    lbFinYear = new QListWidget(this);
    lbFinYear->setObjectName(u"lbFinYear"_s);
    lbFinYear->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbFinYear->setMaximumHeight(80);
    chkLinkFin = new QCheckBox(u"连接财务系统"_s, this);
    chkLinkFin->setObjectName(u"chkLinkFin"_s);
    formPage(pages, {{u"会计帐套："_s, cbFinBook}, {u"会计年度："_s, lbFinYear}, {QString(), chkLinkFin}});

    memNote = new QPlainTextEdit(this);
    memNote->setObjectName(u"memNote"_s);
    memNote->setReadOnly(true);
    memNote->setPlainText(u"帐套的所有初始设置已经完成。\n\n按“创建帐套”按钮创建帐套并初始化帐套数据；"
                          u"按“取消”放弃创建。"_s);
    formPage(pages, {{QString(), memNote}});

    btnCancel = new QPushButton(u"取消(&C)"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnCancel->setAutoDefault(false);
    btnPrior = new QPushButton(u"上一步(&P)"_s, this);
    btnPrior->setObjectName(u"btnPrior"_s);
    btnPrior->setAutoDefault(false);
    btnNext = new QPushButton(kNext, this);
    btnNext->setObjectName(u"btnNext"_s);
    // Next is the default button; Cancel and Prior are not auto-default, so neither can take over
    // Enter.
    btnNext->setDefault(true);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPrior, &QPushButton::clicked, this, &TFrmBookMsg::onPrior);
    connect(btnNext, &QPushButton::clicked, this, &TFrmBookMsg::onNext);

    auto *body = new QHBoxLayout;
    body->addWidget(steps);
    body->addWidget(pages, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    buttons->addWidget(btnPrior);
    buttons->addWidget(btnNext);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // Every field on every page gets the filter, memNote included; eventFilter() decides what each
    // key does.
    for (int p = 0; p < pages->count(); ++p)
        for (QWidget *w : fieldsOf(p))
            w->installEventFilter(this);

    // Opens on page 0 with step 1 marked and the book code focused.
    goTo(0);
    adjustSize();
    // The dialog is at least 520 by 300 pixels, even when its contents would fit in less.
    resize(qMax(width(), 520), qMax(height(), 300));
}

// The first widget of each page is the one goTo() focuses, and this order is the order Enter and
// "+" move through in eventFilter(). Page 4, or any index not listed, gives only memNote.
QList<QWidget *> TFrmBookMsg::fieldsOf(int page) const {
    switch (page) {
    case 0:
        return {edtBookNo, edtCompany, dtpStartDate};
    case 1:
        return {edtAdmin, edtAdminPwd, edtAdminPwdChk};
    case 2:
        return {edtServer, edtDatabase, edtUser, edtPassword, chkNewDB};
    case 3:
        return {cbFinBook, lbFinYear, chkLinkFin};
    default:
        return {memNote};
    }
}

int TFrmBookMsg::page() const {
    return pages->currentIndex();
}

void TFrmBookMsg::markStep(int step) {
    for (int i = 0; i < 4; ++i) {
        QFont f = lblStep[i]->font();
        f.setBold(i == step);
        lblStep[i]->setFont(f);
        QPalette pal = lblStep[i]->palette();
        // Unmarked titles take the dialog's own text colour, so going back removes the green from
        // the step that was left.
        pal.setColor(QPalette::WindowText, i == step ? markColor() : palette().color(QPalette::WindowText));
        lblStep[i]->setPalette(pal);
    }
}

void TFrmBookMsg::goTo(int page) {
    pages->setCurrentIndex(page);
    markStep(page);
    btnNext->setText(kNext);
    fieldsOf(page).first()->setFocus();
}

void TFrmBookMsg::onNext() {
    const int p = page();
    // Page 4 needs no check: each earlier page was checked as it was left.
    if (p == 4) {
        accept(); // 创建帐套: the wizard ends with OK
        return;
    }
    // On failure refuse() has already told the user and focused the field concerned.
    if (!checkPage(p))
        return;
    if (p == 3) {
        // The closing note: the step titles stay as they are, the button now creates the book.
        pages->setCurrentIndex(4);
        btnNext->setText(kCreate);
        btnNext->setFocus();
        return;
    }
    goTo(p + 1);
}

void TFrmBookMsg::onPrior() {
    // Page 4 is excluded as well as page 0, so from the closing note the user can only create or
    // cancel.
    const int p = page();
    // Nothing on the first page, nor on the last: there the user can only create or cancel.
    if (p >= 1 && p <= 3)
        goTo(p - 1);
}

// It always returns false, so a check can end with `return refuse(...)`.
bool TFrmBookMsg::refuse(QWidget *field, const QString &text) {
    MessageService::info(this, text);
    field->setFocus();
    return false;
}

bool TFrmBookMsg::checkPage(int page) {
    switch (page) {
    case 0:
        // The text is trimmed first, so a code made only of spaces counts as empty.
        if (edtBookNo->text().trimmed().isEmpty())
            return refuse(edtBookNo, u"请输入帐套代号!"_s);
        if (edtCompany->text().trimmed().isEmpty())
            return refuse(edtCompany, u"请输入企业名称!"_s);
        // Exactly: a code that differs in letter case only is another book.
        if (bookCodes_.contains(edtBookNo->text().trimmed()))
            return refuse(edtBookNo, u"帐套代号已存在，请重新输入!"_s);
        return true;
    case 1:
        if (edtAdmin->text().trimmed().isEmpty())
            return refuse(edtAdmin, u"请输入帐套管理员用户名!"_s);
        // The two passwords are compared after trimming, so two empty fields pass.
        if (edtAdminPwd->text().trimmed() != edtAdminPwdChk->text().trimmed())
            return refuse(edtAdminPwd, u"管理员口令和校验口令不同，请重新输入!"_s);
        return true;
    case 2: {
        // An empty server is the embedded engine, as "." is.
        if (edtDatabase->text().trimmed().isEmpty())
            return refuse(edtDatabase, u"请输入数据库名!"_s);
        if (edtUser->text().trimmed().isEmpty())
            return refuse(edtUser, u"请输入数据服务用户名!"_s);
        // The name becomes a file or database name, quoted in every statement but never bound.
        if (!Schema::isValidDatabaseName(edtDatabase->text().trimmed()))
            return refuse(edtDatabase, u"数据库名只能由字母、数字和下划线组成，且不能以数字开头!"_s);
        // The name the program builds a new book under until it is complete.
        if (edtDatabase->text().trimmed().startsWith(BookCreation::temporaryPrefix(), Qt::CaseInsensitive))
            return refuse(edtDatabase, u"数据库名不能以“%1”开头，这是建帐时临时使用的名称!"_s.arg(
                                           BookCreation::temporaryPrefix()));
        // The wait cursor stays until this case returns. Every trial below connects through
        // checkDm_.
        sharedkit::WaitCursor wait;
        BookCreation creation(checkDm_);
        const NewBook b = newBook();
        if (!creation.serverReachable(b))
            return refuse(edtServer, u"连接服务器失败，请重新输入连接信息!"_s);
        if (!chkNewDB->isChecked()) {
            // Only a book is registered: its tables are all there.
            QStringList missing;
            if (!creation.databaseIsBook(b, &missing))
                return refuse(edtDatabase, u"连接数据库失败，请重新设置数据库信息!"_s);
            // Every table missing means the database is no book at all. For example, with 20 table
            // names in Schema and all 20 missing, this message is shown instead of a list of 20
            // names.
            if (missing.size() == Schema::tableNames().size())
                return refuse(
                    edtDatabase,
                    u"数据库 %1 不是帐套数据库（其中没有帐套的数据表），不能登记!"_s.arg(b.database));
            if (!missing.isEmpty())
                return refuse(edtDatabase, u"数据库 %1 缺少帐套的数据表 %2，不是完整的帐套，不能登记!"_s.arg(
                                               b.database, missing.join(u", "_s)));
            return true;
        }
        // Leftovers are only offered when a new database is to be made.
        offerLeftovers(creation, b);
        // A new database never replaces one that is there.
        bool exists = false;
        if (!creation.databaseExists(b, &exists))
            return refuse(edtServer, u"连接服务器失败，请重新输入连接信息!"_s);
        if (exists)
            return refuse(edtDatabase, u"数据库已存在，请重新输入数据库名，或者去掉“新建帐套文件”!"_s);
        return true;
    }
    case 3:
        if (chkLinkFin->isChecked() && cbFinBook->currentIndex() < 0)
            return refuse(cbFinBook, u"请选择会计账套!"_s);
        return true;
    default:
        return true;
    }
}

void TFrmBookMsg::offerLeftovers(BookCreation &creation, const NewBook &server) {
    // A creation killed half-way left its temporary database (only ever the program's own, and
    // none that a creation is working in): offered for removal before a new one is made.
    QStringList names;
    // If the leftovers cannot be listed, or there are none, nothing is asked.
    if (!creation.leftovers(server, &names) || names.isEmpty())
        return;
    const QString where = server.isEmbedded() ? u"帐套文件夹中"_s : u"服务器上"_s;
    // Yes is the default answer.
    if (!MessageService::ask(this,
                             u"%1有以前建帐没有完成而留下的临时数据库（由本程序建立，没有登记为帐套）：\n\n"
                             u"%2\n\n是否删除？"_s.arg(where, names.join(u'\n')),
                             MessageService::defaultTitle(), QMessageBox::Yes))
        return;
    if (!creation.removeLeftovers(server))
        MessageService::warn(this, u"有的临时数据库未能删除：\n"_s + creation.error());
}

bool TFrmBookMsg::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // In these three Enter goes on to the next field and "+" back to the previous one; neither is
    // typed into the box.
    if (watched == edtBookNo || watched == edtAdmin || watched == edtAdminPwd) {
        if (!enter && key != Qt::Key_Plus)
            return QDialog::eventFilter(watched, event);
        const QList<QWidget *> fields = fieldsOf(page());
        const qsizetype at = fields.indexOf(static_cast<QWidget *>(watched));
        const qsizetype n = fields.size();
        fields.at((at + (enter ? 1 : n - 1)) % n)->setFocus();
        return true;
    }
    // Enter in any other field is 下一步.
    if (enter && watched != memNote) {
        onNext();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmBookMsg::showEvent(QShowEvent *event) {
    // The dialog is centred only the first time it is shown; later shows keep where the user moved
    // it.
    if (!centred_) {
        centred_ = true;
        kit::centreOnScreen(this);
    }
    QDialog::showEvent(event);
}

RecBook TFrmBookMsg::book() const {
    RecBook b;
    b.BookNo = edtBookNo->text().trimmed();
    b.Company = edtCompany->text().trimmed();
    // The start date is stored as text in ISO form, yyyy-MM-dd.
    b.StartDate = dtpStartDate->date().toString(u"yyyy-MM-dd"_s);
    // An empty server is stored as ".", so the line always names a server.
    b.SvrName = edtServer->text().trimmed().isEmpty() ? u"."_s : edtServer->text().trimmed();
    b.SvrDB = edtDatabase->text().trimmed();
    b.SvrUser = edtUser->text().trimmed();
    // fSvrDB is filled only when linking is ticked and both a financial book and a year are
    // chosen. For example, data "A" and year "B" give "UFData_A_B".
    if (chkLinkFin->isChecked() && cbFinBook->currentIndex() >= 0 && lbFinYear->currentItem())
        b.fSvrDB =
            u"UFData_"_s + cbFinBook->currentData().toString() + u'_' + lbFinYear->currentItem()->text();
    return b;
}

QString TFrmBookMsg::password() const {
    return edtPassword->text();
}

NewBook TFrmBookMsg::newBook() const {
    const RecBook b = book();
    NewBook n;
    n.bookNo = b.BookNo;
    n.admin = edtAdmin->text().trimmed();
    // The administrator's password is trimmed, but the server password is taken exactly as typed.
    n.adminPassword = edtAdminPwd->text().trimmed();
    n.server = b.SvrName;
    n.database = b.SvrDB;
    n.user = b.SvrUser;
    n.password = password();
    // The administrator of a new book holds every command, as the demo book's does: one who held
    // only the usual few could not even restore a backup without granting himself more first.
    n.adminCodes = DemoBook::everyCommandCode();
    return n;
}

bool TFrmBookMsg::createDatabase() const {
    return chkNewDB->isChecked();
}

bool TFrmBookMsg::createBook(QWidget *parent, const QStringList &bookCodes, const LineWriter &writeLine,
                             const BookCreation::ScriptEdit &edit) {
    // The wizard lives on the stack, so its fields can still be read after exec() returns.
    TFrmBookMsg wizard(bookCodes, parent);
    if (MessageService::instance().exec(wizard) != QDialog::Accepted)
        return false;
    const QString failed = u"创建帐套失败：帐套没有建立，也没有登记。"_s;
    // The creation uses its own module, not the one the program runs on.
    TdmPublic dm;
    BookCreation creation(dm);
    creation.setScriptEdit(edit);
    {
        sharedkit::WaitCursor wait;
        // When registering an existing database, nothing is created and the flow goes straight to
        // writing the line.
        if (wizard.createDatabase() && !creation.create(wizard.newBook())) {
            // A failure at a known statement is shown with that statement through
            // showStoreError(); any other failure is shown only with its error text.
            if (creation.failedStatement().isEmpty())
                MessageService::error(parent, failed + u"\n\n"_s + creation.error());
            else
                showStoreError(parent, failed + u"\n\n"_s + creation.failedStatement() + u"\n\n"_s +
                                           creation.error());
            return false;
        }
    }
    // The line only for a complete database; without it the new database goes again.
    QString why;
    if (!writeLine(wizard.book(), wizard.password(), &why)) {
        // Only a database this run created is discarded. If discarding fails too, its error is
        // added to the message.
        if (creation.createdDatabase() && !creation.discard())
            why += u"\n"_s + creation.error();
        MessageService::error(parent, failed + u"\n\n"_s + why);
        return false;
    }
    return true;
}
