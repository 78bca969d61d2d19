/*
 * The MDI main window. It has menus and a toolbar built from CommandTable, a status bar with the
 * operator, the date and a clock that counts on from the server's time, and a login that sets the
 * permission list. Every menu and toolbar action calls openWindow() with a command id.
 * openPermitted() then runs a main.* command here, shows a dialog from the table, or opens or
 * brings forward a child window through its factory. Children are tracked by the QMdiArea and also
 * in windowList_ (title and widget) for the window menu, which is rebuilt each time it opens.
 * Closing first asks each MdiWindow's maybeSave(), then closes them all.
 */
#include "tfrmmain.h"

#include "commandtable.h"
#include "dmpublic.h"
#include "mdichild.h"
#include "mdiwindow.h"
#include "messageservice.h"
#include "permissionlist.h"
#include "storeerror.h"
#include "tfrmabout.h"
#include "tfrmpwd.h"
#include "tfrmusersetup.h"
#include "tpassdlg.h"
#include "useraccounts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDesktopServices>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

// Set by the constructor; the destructor clears it only while it still points at that window.
TfrmMain *frmMain = nullptr;

namespace {

// Accepts a QDateTime as it is, or text in one of three fixed formats, then ISO. An invalid result
// makes startClock() leave the clock stopped.
QDateTime serverTime(const QVariant &v) {
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString text = v.toString().trimmed();
    for (const QString &format :
         {u"yyyy-MM-dd HH:mm:ss"_s, u"yyyy-MM-ddTHH:mm:ss"_s, u"yyyy-MM-dd HH:mm:ss.zzz"_s}) {
        const QDateTime t = QDateTime::fromString(text, format);
        if (t.isValid())
            return t;
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

// Standard pictures for the large toolbar buttons.
QIcon toolIcon(QStyle *style, int index) {
    // Buttons beyond the list reuse its pictures: with 8 pictures, the ninth button (index 8) gets
    // 8 % 8 = 0, the first picture again.
    static const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_FileDialogDetailedView,
        QStyle::SP_ArrowDown,
        QStyle::SP_DialogSaveButton,
        QStyle::SP_DialogOpenButton,
        QStyle::SP_FileDialogContentsView,
        QStyle::SP_FileDialogListView,
        QStyle::SP_DirIcon,
        QStyle::SP_DialogCloseButton,
    };
    return style->standardIcon(pictures[index % int(std::size(pictures))]);
}

} // namespace

TfrmMain::TfrmMain(TdmPublic *dm, QWidget *parent) : QMainWindow(parent), dm_(dm) {
    frmMain = this;
    setWindowTitle(programTitle());
    setMinimumWidth(130);
    mdi_ = new QMdiArea(this);
    mdi_->setBackground(QColor(0, 78, 152));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);

    buildMenus();
    buildToolbar();
    buildStatusBar();

    // Each timeout adds one second. The timer is started only by startClock().
    clockTimer.setInterval(1000);
    connect(&clockTimer, &QTimer::timeout, this, &TfrmMain::tick);
}

TfrmMain::~TfrmMain() {
    clockTimer.stop();
    // Children go while the window list still exists: they leave it as they are destroyed. The
    // whole area goes here, so that windows closed but not yet deleted go too, before the members
    // they call back into.
    delete mdi_;
    mdi_ = nullptr;
    if (frmMain == this)
        frmMain = nullptr;
}

bool TfrmMain::Start() {
    // Start() fails only when the start-up login (mode 0) was cancelled; otherwise the clock
    // starts even if the login was not accepted.
    if (!ShowLogin(0) && loginCancelled_)
        return false;
    startClock();
    mdi_->setFocus();
    return true;
}

void TfrmMain::buildMenus() {
    QHash<QString, QMenu *> menus;
    for (const QString &title : CommandTable::menus())
        menus.insert(title, menuBar()->addMenu(title));
    QHash<QString, QMenu *> submenus;
    for (const ShellCommand &c : CommandTable::commands()) {
        auto *a = new QAction(c.caption, this);
        a->setObjectName(c.id);
        a->setShortcut(c.shortcut);
        // The command's permission code is stored on the action as the property "sdCode".
        a->setProperty("sdCode", c.code); // the permission code rides on the command
        actions_.insert(c.id, a);
        // Every command, granted or not, goes through the one check of openWindow().
        const QString id = c.id;
        connect(a, &QAction::triggered, this, [this, id] { openWindow(id); });
        if (!c.visible) {
            // No entry, but the command and its shortcut still work.
            addAction(a);
            continue;
        }
        QMenu *menu = menus.value(c.menu);
        if (!c.submenu.isEmpty()) {
            // The reference into the hash holds null the first time, and the submenu is made then.
            // The key joins the menu and the submenu, so the same submenu name under two menus
            // gives two submenus.
            QMenu *&sub = submenus[c.menu + u'/' + c.submenu];
            if (!sub)
                sub = menu->addMenu(c.submenu);
            menu = sub;
        }
        if (c.separatorBefore)
            menu->addSeparator();
        menu->addAction(a);
    }
    // The fifth menu of CommandTable::menus() is the window menu. The separator divides its
    // commands from the window list fillWindowMenu() adds below it.
    windowMenu_ = menus.value(CommandTable::menus().at(4));
    windowMenu_->addSeparator();
    connect(windowMenu_, &QMenu::aboutToShow, this, &TfrmMain::fillWindowMenu);
}

void TfrmMain::buildToolbar() {
    toolbar_ = addToolBar(u"工具栏"_s);
    toolbar_->setObjectName(u"toolbar"_s);
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    int i = 0;
    for (const CommandTable::ToolButton &b : CommandTable::toolbar()) {
        if (b.barBefore)
            toolbar_->addSeparator();
        QAction *a = toolbar_->addAction(toolIcon(style(), i++), b.caption);
        // The object name "tb" plus the caption is how toolAction() finds the button.
        a->setObjectName(u"tb"_s + b.caption);
        if (!b.shortcut.isEmpty()) {
            // The menu command owns the same keys; the button's own only works on the toolbar,
            // so the two never make the key ambiguous.
            a->setShortcut(b.shortcut);
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        // A button is the command it follows: allowed or refused together with it.
        const QString id = b.commandId;
        connect(a, &QAction::triggered, this, [this, id] {
            // A button with an empty command id closes the main window.
            if (id.isEmpty())
                close();
            else
                openWindow(id);
        });
    }
}

void TfrmMain::buildStatusBar() {
    QStatusBar *bar = statusBar();
    lblHost_ = new QLabel(u"主机地址:(未登陆)"_s, this);
    lblHost_->setMinimumWidth(180);
    dateBox_ = new QDateEdit(this);
    dateBox_->setReadOnly(true);
    // A display only: it must never take the focus (and with it the keys of the commands).
    dateBox_->setFocusPolicy(Qt::NoFocus);
    dateBox_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    dateBox_->setDisplayFormat(u"yyyy-MM-dd"_s);
    dateBox_->setFixedWidth(115);
    dateBox_->setDate(QDate::currentDate());
    lblProgress_ = new QLabel(this);
    lblClock_ = new QLabel(this);
    lblClock_->setMinimumWidth(70);
    lblCompany_ = new QLabel(companyName(), this);
    bar->addWidget(lblHost_);
    bar->addWidget(dateBox_);
    bar->addWidget(lblProgress_, 1);
    bar->addPermanentWidget(lblClock_);
    bar->addPermanentWidget(lblCompany_);
}

void TfrmMain::setProgressText(const QString &text) {
    lblProgress_->setText(text);
}

void TfrmMain::runMainCommand(const ShellCommand &c) {
    const QString &target = c.target;
    // A target not listed here does nothing.
    if (target == u"main.password"_s)
        ChangePassword();
    else if (target == u"main.relogin"_s)
        ReLogin();
    else if (target == u"main.users"_s)
        UserManagement();
    else if (target == u"main.exit"_s)
        close();
    else if (target == u"main.window"_s)
        WindowCommand(c.kind);
    else if (target == u"main.web"_s)
        OpenWebSite();
    else if (target == u"main.mail"_s)
        WriteMail();
    else if (target == u"main.about"_s)
        About();
}

void TfrmMain::triggerCommand(const QString &commandId) {
    // Triggering the action goes the same way as a click, through openWindow() and its check.
    if (QAction *a = actions_.value(commandId))
        a->trigger();
}

QAction *TfrmMain::toolAction(const QString &caption) const {
    // Only direct children are searched; addAction() makes the toolbar the parent of its actions.
    return toolbar_->findChild<QAction *>(u"tb"_s + caption, Qt::FindDirectChildrenOnly);
}

QString TfrmMain::CurrentAcct() const {
    return dm_ ? dm_->CurrentAcct : QString();
}

bool TfrmMain::ShowLogin(int mode) {
    // The login dialog is destroyed before the log entry is written.
    bool accepted;
    {
        TPassDlg dlg(dm_, this);
        accepted = dlg.exec() == QDialog::Accepted;
        if (accepted)
            ApplyPermissions(dlg.Qx(), dlg.account());
    }
    // Only a cancelled start-up login is remembered. Cancelling a relogin (mode 1) keeps the
    // permissions already applied.
    if (!accepted && mode == 0)
        loginCancelled_ = true;
    // The log entry is written whether or not the login was accepted.
    if (dm_)
        dm_->WriteOperLog(u"登录"_s, windowTitle(), QString());
    return accepted;
}

void TfrmMain::ApplyPermissions(const QString &qx, const QString &acct) {
    qxText_ = qx;
    if (dm_)
        dm_->CurrentAcct = acct;
    lblHost_->setText(u"业务员 － "_s + acct);
    dateBox_->setDate(QDate::currentDate());
    qxList_ = PermissionList::parse(qx);
    loggedIn_ = true;
}

void TfrmMain::LoadPermissions() {
    if (!dm_)
        return;
    UserAccounts accounts(*dm_);
    QString qx, acct;
    // When permissions() fails with an empty error, nothing changes and nothing is shown.
    if (accounts.permissions(dm_->CurrentAcct, &qx, &acct))
        ApplyPermissions(qx, acct);
    else if (!accounts.error().isEmpty())
        showStoreError(this, accounts.error());
}

void TfrmMain::hasNoPower() {
    MessageService::warn(this, noPermissionText());
}

QString TfrmMain::notAvailableText(const QString &caption) {
    // For example, "&Open..." loses the '&' and then every trailing dot, giving "Open".
    QString name = caption;
    name.remove(u'&');
    while (name.endsWith(u'.'))
        name.chop(1);
    return u"“"_s + name + u"”尚未提供，暂不能使用。"_s;
}

QWidget *TfrmMain::openPermitted(const QString &commandId, QString *why) {
    const ShellCommand *c = CommandTable::find(commandId);
    if (!c)
        return nullptr;
    // The order of the checks matters: main.* targets first, then dialogs from the table, then
    // child windows.
    if (c->target.startsWith(u"main."_s)) {
        runMainCommand(*c);
        return nullptr;
    }
    if (const CommandTable::Dialog *d = CommandTable::dialog(c->target)) {
        (*d)(windowContext(), c->kind);
        return nullptr;
    }
    return openChild(*c, why);
}

bool TfrmMain::mayUse(const QString &commandId) const {
    const ShellCommand *c = CommandTable::find(commandId);
    // A command with no code is always allowed. Before any login, every known command is allowed.
    // After login, a command with code X is allowed only when qxList_ holds X. An unknown id is
    // never allowed.
    return c && (c->code.isEmpty() || !loggedIn_ || qxList_.contains(c->code));
}

QWidget *TfrmMain::openedWindow(const QString &commandId) const {
    const ShellCommand *c = CommandTable::find(commandId);
    if (!c)
        return nullptr;
    for (QMdiSubWindow *sub : mdi_->subWindowList()) {
        QWidget *w = sub->widget();
        // A command whose kind is below zero matches a window of its class whatever its kind.
        if (w && MdiChild::windowClass(w) == c->target && (c->kind < 0 || MdiChild::kind(w) == c->kind))
            return w;
    }
    return nullptr;
}

bool TfrmMain::everyWindowMayClose() {
    // Every window with unsaved work asks first; one answer of 取消 keeps them all open.
    for (QMdiSubWindow *sub : mdi_->subWindowList()) {
        auto *w = qobject_cast<MdiWindow *>(sub->widget());
        if (!w)
            continue;
        // Each window is made active before it asks, so the user sees which window the question is
        // about.
        mdi_->setActiveSubWindow(sub);
        if (!w->maybeSave(MdiWindow::Closing::Program))
            return false;
    }
    return true;
}

void TfrmMain::closeEvent(QCloseEvent *event) {
    if (!everyWindowMayClose()) {
        event->ignore();
        return;
    }
    closeAllChildren();
    event->accept();
}

bool TfrmMain::closeAllWindows() {
    if (!everyWindowMayClose())
        return false;
    closeAllChildren();
    // Gone at once, not when this command returns: none of them may reach the book while a
    // restore replaces it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

QWidget *TfrmMain::openChild(const ShellCommand &c, QString *why) {
    const CommandTable::ChildWindow *factory = CommandTable::childWindow(c.target);
    if (!factory || !factory->create) {
        // A window asking for another one tells its user itself; a command click is told here.
        if (why)
            *why = notAvailableText(c.caption);
        else
            MessageService::info(this, notAvailableText(c.caption));
        return nullptr;
    }
    // A window of the same class, and of the same kind when the factory works per kind, is brought
    // forward instead of a second one being made.
    for (QMdiSubWindow *sub : mdi_->subWindowList()) {
        QWidget *w = sub->widget();
        if (!w || MdiChild::windowClass(w) != c.target)
            continue;
        if (factory->perKind && MdiChild::kind(w) != c.kind)
            continue;
        if (factory->bringForward)
            factory->bringForward(w, c.kind);
        // Forward as it was: a maximised window stays maximised, a minimised one comes back.
        if (sub->isMinimized())
            sub->showNormal();
        mdi_->setActiveSubWindow(sub);
        sub->raise();
        return w;
    }
    QWidget *w = factory->create(windowContext(), c.kind);
    if (!w)
        return nullptr;
    MdiChild::setIdentity(w, c.target, c.kind);
    // Both the widget and its subwindow are deleted when closed.
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = mdi_->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // lastInstance_ keeps the newest window of each target; a later one replaces the earlier one.
    lastInstance_.insert(c.target, w);
    // A window that forgets to unregister itself still leaves the list when it goes.
    connect(w, &QObject::destroyed, this, [this, w] { UnregisterChild(w); });
    auto *mdiWindow = qobject_cast<MdiWindow *>(w);
    if (mdiWindow && mdiWindow->opensMaximized())
        sub->showMaximized();
    else
        w->show();
    mdi_->setActiveSubWindow(sub);
    // The title is taken as it is now; later changes to it do not reach the window menu.
    RegisterChild(w);
    return w;
}

void TfrmMain::RegisterChild(QWidget *window) {
    if (!window)
        return;
    // A window already in the list is not added again.
    for (const auto &entry : std::as_const(windowList_))
        if (entry.second == window)
            return;
    windowList_.append({window->windowTitle(), window});
}

void TfrmMain::UnregisterChild(QWidget *window) {
    for (int i = 0; i < windowList_.size(); ++i) {
        if (windowList_[i].second == window) {
            windowList_.removeAt(i);
            return;
        }
    }
}

void TfrmMain::fillWindowMenu() {
    for (QAction *a : std::as_const(windowListActions_)) {
        windowMenu_->removeAction(a);
        // Each time the menu opens, the old entries are removed and deleted, and the list is built
        // again from windowList_.
        a->deleteLater();
    }
    windowListActions_.clear();
    QMdiSubWindow *active = mdi_->activeSubWindow();
    for (const auto &entry : std::as_const(windowList_)) {
        QWidget *w = entry.second;
        auto *a = new QAction(entry.first, windowMenu_);
        a->setCheckable(true);
        // The entry of the active subwindow is shown ticked.
        a->setChecked(active && active->widget() == w);
        connect(a, &QAction::triggered, this, [this, w] {
            // If the window has gone, no subwindow matches and the entry does nothing.
            for (QMdiSubWindow *sub : mdi_->subWindowList()) {
                if (sub->widget() == w) {
                    if (sub->isMinimized())
                        sub->showNormal();
                    mdi_->setActiveSubWindow(sub);
                }
            }
        });
        windowMenu_->addAction(a);
        windowListActions_ << a;
    }
}

void TfrmMain::closeAllChildren() {
    for (QMdiSubWindow *sub : mdi_->subWindowList()) {
        if (QWidget *w = sub->widget())
            MdiChild::removeConfirmation(w);
        sub->close();
    }
}

void TfrmMain::WindowCommand(int number) {
    const QList<QMdiSubWindow *> subs = mdi_->subWindowList();
    // The numbers: 0 tiles horizontally, 1 tiles vertically, 2 cascades, 3 closes every child.
    // Only visible, non-minimised windows are tiled.
    if (number == 0 || number == 1) {
        const QList<QMdiSubWindow *> shown = [&] {
            QList<QMdiSubWindow *> l;
            for (QMdiSubWindow *s : subs)
                if (s->isVisible() && !s->isMinimized())
                    l << s;
            return l;
        }();
        const QRect area = mdi_->viewport()->rect();
        const int n = int(shown.size());
        for (int i = 0; i < n; ++i) {
            shown[i]->showNormal();
            // Horizontal: full-width bands one below the other; vertical: columns side by side.
            if (number == 0) {
                // The last band takes the rest of the height. With a height of 500 and n = 3, h =
                // 166, the bands start at 0, 166 and 332, and the last is 500 - 332 = 168 high, so
                // no gap is left.
                const int h = area.height() / n;
                shown[i]->setGeometry(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
            } else {
                const int w = area.width() / n;
                shown[i]->setGeometry(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
            }
        }
    } else if (number == 2) {
        mdi_->cascadeSubWindows();
    } else if (number == 3) {
        closeAllChildren();
    }
    for (QMdiSubWindow *sub : mdi_->subWindowList())
        sub->raise();
}

void TfrmMain::ReLogin() {
    // Every child is closed through WindowCommand(3) before the login is shown again in mode 1.
    WindowCommand(3);
    ShowLogin(1);
}

void TfrmMain::UserManagement() {
    {
        TfrmUserSetup dlg(dm_, this);
        MessageService::instance().exec(dlg);
    }
    // The setup may change permissions, so they are read again and every open child is closed.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LoadPermissions();
    closeAllChildren();
    QApplication::restoreOverrideCursor();
}

void TfrmMain::ChangePassword() {
    TfrmPwd dlg(dm_, this);
    dlg.exec();
}

void TfrmMain::About() {
    TfrmAbout dlg(this);
    dlg.exec();
}

QUrl TfrmMain::mailUrl() {
    QUrl url(u"mailto:"_s + mailAddress());
    QUrlQuery query;
    query.addQueryItem(u"subject"_s, u"来自客户的意见"_s);
    url.setQuery(query);
    return url;
}

std::function<void(const QUrl &)> &TfrmMain::urlOpener() {
    // The opener is a static that can be replaced; openUrl() calls it only while it is set.
    static std::function<void(const QUrl &)> opener = [](const QUrl &url) {
        if (QDesktopServices::openUrl(url))
            return;
        const bool mail = url.scheme() == u"mailto"_s;
        // For a mailto URL the path is the address, so the user is shown where to write.
        MessageService::warn(nullptr, mail ? u"没有找到邮件程序，请给 %1 写信。"_s.arg(url.path())
                                           : u"没有找到浏览器，请在浏览器中打开 %1。"_s.arg(url.toString()));
    };
    return opener;
}

void TfrmMain::openUrl(const QUrl &url) {
    if (urlOpener())
        urlOpener()(url);
}

void TfrmMain::OpenWebSite() {
    openUrl(QUrl(webSite()));
}

void TfrmMain::WriteMail() {
    openUrl(mailUrl());
}

void TfrmMain::startClock() {
    QVariant clock;
    // Without a module, or when the server clock cannot be read, the clock stays empty and the
    // timer does not start.
    if (!dm_ || !dm_->readServerClock(&clock))
        return;
    const QDateTime now = serverTime(clock);
    if (!now.isValid())
        return;
    ServerNow = now;
    dateBox_->setDate(now.date());
    lblClock_->setText(now.toString(u"hh:mm:ss"_s));
    clockTimer.start();
}

void TfrmMain::tick() {
    // The time counts on locally from the server time read at start; it is not read again.
    ServerNow = ServerNow.addSecs(1);
    lblClock_->setText(ServerNow.toString(u"hh:mm:ss"_s));
}
