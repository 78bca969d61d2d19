#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTimer>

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
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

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

    // Opens (or brings forward) the window of a command without checking permissions, as other
    // windows do. Returns the window, or null when it has none.
    QWidget *openCommand(const QString &commandId);
    // As a click on the command: through its current handler, so refused when not granted.
    void triggerCommand(const QString &commandId);

    QWidget *GetFrmCopy() const { return lastOf(u"TfrmCopy"_qs); }
    QWidget *GetFrmDuctIn() const { return lastOf(u"TfrmDuctIn"_qs); }
    QWidget *GetFrmDuctInBack() const { return lastOf(u"TfrmDuctInBack"_qs); }
    QWidget *GetFrmLeadOut() const { return lastOf(u"TfrmLeadOut"_qs); }
    QWidget *GetFrmSendOut() const { return lastOf(u"TfrmSendOut"_qs); }
    QWidget *GetFrmDBTab() const { return lastOf(u"TfrmDBTab"_qs); }
    QWidget *GetFrmProduct() const { return lastOf(u"TFrm_Product"_qs); }
    QWidget *GetFrmClient() const { return lastOf(u"TFrm_client"_qs); }
    QWidget *GetFrmManager() const { return lastOf(u"TfrmManager"_qs); }
    QWidget *GetFrmOrder() const { return lastOf(u"TfrmOrder"_qs); }
    QWidget *GetFrmLook() const { return lastOf(u"TfrmLook"_qs); }

    QStringList ErrList;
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

    static QString programTitle() { return u"汇拓条码库存管理系统"_qs; }
    static QString companyName() { return u"北京汇拓信达科技有限公司"_qs; }
    static QString webSite() { return u"https://www.huituo-xinda.example/"_qs; }
    static QString mailAddress() { return u"service@huituo-xinda.example"_qs; }
    static QUrl mailUrl();
    // The desktop's browser or mail program; tests put a recorder in its place.
    static std::function<void(const QUrl &)> &urlOpener();
    static void openUrl(const QUrl &url);

    // The start-up login was given up: the program ends.
    bool loginCancelled() const { return loginCancelled_; }

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    Handler originalHandler(const ShellCommand &c);
    void runHandler(QAction *action);
    QWidget *openChild(const ShellCommand &c);
    void notAvailable(const QString &caption);
    void closeAllChildren();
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

    QHash<QString, QAction *> actions_;            // by command id
    QHash<QAction *, Handler> handlers_;           // current handler of every command item
    QList<QPair<QString, Handler>> savedHandlers_; // (code, handler) as at creation
    QList<QPair<QAction *, QString>> toolButtons_; // toolbar action, command it follows
    QStringList qxList_;
    QString qxText_;
    QList<QPair<QString, QWidget *>> windowList_;
    QHash<QString, QPointer<QWidget>> lastInstance_;
    bool loginCancelled_ = false;
};

// The program's main window, while it exists.
extern TfrmMain *frmMain;
