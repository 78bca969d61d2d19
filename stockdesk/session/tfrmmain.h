#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "shellservices.h"
#include "windowcontext.h"

#include <functional>

class QAction;
class QDateEdit;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QUrl;
class TdmPublic;
struct ShellCommand;

// The main window: the MDI frame that holds every working window, its commands (built from
// CommandTable), the toolbar, the status bar with the server clock, the login and the gating of
// every command by the logged-in account's permission codes.
class TfrmMain : public QMainWindow, public ShellServices {
    Q_OBJECT
public:
    explicit TfrmMain(TdmPublic *dm, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // The start-up login (mode 0) and the server clock. False when the login was given up: the
    // program ends.
    bool Start();

    // The login dialog; true when someone logged in. Mode 0 at start-up, 1 for 重新登录....
    bool ShowLogin(int mode);
    void ApplyPermissions(const QString &qx, const QString &acct);
    void LoadPermissions();
    void hasNoPower();

    void RegisterChild(QWidget *window);
    void UnregisterChild(QWidget *window);
    QList<QPair<QString, QWidget *>> windowList() const { return windowList_; }

    // Opens (or brings forward) the window of a command as the menu does: through the one check
    // of the account's permission (ShellServices::openWindow), the refusal shown in a box.
    // Returns the window, or null when it has none or the account may not use it.
    QWidget *openCommand(const QString &commandId) { return openWindow(commandId); }

    // ShellServices, for the windows it holds.
    QWidget *openedWindow(const QString &commandId) const override;
    QString currentAccount() const override { return CurrentAcct(); }
    // Before the first login every command is open (the login is modal and giving it up ends
    // the program); from then on the logged-in account's codes decide.
    bool mayUse(const QString &commandId) const override;
    // What every window factory gets.
    WindowContext windowContext() { return {dm_, this, this}; }
    // As a click on the command: refused when the account does not hold its code.
    void triggerCommand(const QString &commandId);

    QWidget *GetFrmCopy() const { return lastOf(QStringLiteral("TfrmCopy")); }
    QWidget *GetFrmDuctIn() const { return lastOf(QStringLiteral("TfrmDuctIn")); }
    QWidget *GetFrmDuctInBack() const { return lastOf(QStringLiteral("TfrmDuctInBack")); }
    QWidget *GetFrmLeadOut() const { return lastOf(QStringLiteral("TfrmLeadOut")); }
    QWidget *GetFrmSendOut() const { return lastOf(QStringLiteral("TfrmSendOut")); }
    QWidget *GetFrmDBTab() const { return lastOf(QStringLiteral("TfrmDBTab")); }
    QWidget *GetFrmProduct() const { return lastOf(QStringLiteral("TFrm_Product")); }
    QWidget *GetFrmClient() const { return lastOf(QStringLiteral("TFrm_client")); }
    QWidget *GetFrmManager() const { return lastOf(QStringLiteral("TfrmManager")); }
    QWidget *GetFrmOrder() const { return lastOf(QStringLiteral("TfrmOrder")); }
    QWidget *GetFrmLook() const { return lastOf(QStringLiteral("TfrmLook")); }

    QString CurrentAcct() const;
    QStringList QxList() const { return qxList_; }
    QString QxText() const { return qxText_; }
    QDateTime ServerNow;
    QTimer clockTimer;

    // 0 tile horizontally, 1 tile vertically, 2 cascade, 3 close every child window.
    void WindowCommand(int number);
    void ReLogin();
    void UserManagement();
    void ChangePassword();
    void About();
    void OpenWebSite();
    void WriteMail();

    QMdiArea *mdiArea() const { return mdi_; }
    QAction *commandAction(const QString &commandId) const { return actions_.value(commandId); }
    QAction *toolAction(const QString &caption) const;
    QMenu *windowMenu() const { return windowMenu_; }
    QLabel *hostLabel() const { return lblHost_; }
    QDateEdit *dateBox() const { return dateBox_; }
    QLabel *clockLabel() const { return lblClock_; }
    void setProgressText(const QString &text);

    static QString programTitle() { return QStringLiteral("汇拓条码库存管理系统"); }
    static QString companyName() { return QStringLiteral("北京汇拓信达科技有限公司"); }
    static QString webSite() { return QStringLiteral("https://www.huituo-xinda.example/"); }
    static QString mailAddress() { return QStringLiteral("service@huituo-xinda.example"); }
    static QUrl mailUrl();
    // The desktop's browser or mail program; tests put a recorder in its place.
    static std::function<void(const QUrl &)> &urlOpener();
    static void openUrl(const QUrl &url);

    // The start-up login was given up: the program ends.
    bool loginCancelled() const { return loginCancelled_; }

    // Asks every window with unsaved work as quitting does, then closes them all; false, with
    // every window left open, when one of them says no. A restore puts other data under them.
    bool closeAllWindows();

protected:
    QWidget *openPermitted(const QString &commandId, QString *why) override;
    void tellNoPermission() override { hasNoPower(); }
    // Quitting asks every window with unsaved work first; one that says no keeps the program open.
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    // What a command does once the account may use it: the main window's own commands, a dialog or
    // a child window.
    void runMainCommand(const ShellCommand &c);
    QWidget *openChild(const ShellCommand &c, QString *why);
    static QString notAvailableText(const QString &caption);
    void closeAllChildren();
    bool everyWindowMayClose();
    void fillWindowMenu();
    void startClock();
    void tick();
    QWidget *lastOf(const QString &windowClass) const { return lastInstance_.value(windowClass).data(); }

    TdmPublic *dm_;
    QMdiArea *mdi_ = nullptr;
    QMenu *windowMenu_ = nullptr;
    QList<QAction *> windowListActions_;
    QToolBar *toolbar_ = nullptr;
    QLabel *lblHost_ = nullptr;
    QDateEdit *dateBox_ = nullptr;
    QLabel *lblProgress_ = nullptr;
    QLabel *lblClock_ = nullptr;
    QLabel *lblCompany_ = nullptr;

    QHash<QString, QAction *> actions_; // by command id
    bool loggedIn_ = false;
    QStringList qxList_;
    QString qxText_;
    QList<QPair<QString, QWidget *>> windowList_;
    QHash<QString, QPointer<QWidget>> lastInstance_;
    bool loginCancelled_ = false;
};

// The program's main window, while it exists.
extern TfrmMain *frmMain;
