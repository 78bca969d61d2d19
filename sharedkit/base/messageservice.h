#pragma once

#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QQueue>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

// Every message box, question and file dialog of the programs goes through here, so that tests can
// read what a user would have seen and answer in the user's place.
class MessageService {
public:
    struct Shown {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
    };

    virtual ~MessageService() = default;

    virtual QMessageBox::StandardButton show(QWidget *parent, const QString &title, const QString &text,
                                             QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) = 0;
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter) = 0;

    // A dialog of the program's own (error list, stock check, editors) run modally; returns its
    // result code (QDialog::Accepted or Rejected, or what the dialog set with done()).
    virtual int exec(QDialog &dialog) = 0;

    // The service in force; a desktop one unless a test installed another. Not owned.
    static MessageService &instance();
    static void install(MessageService *service);

    // The common shapes. Title "系统提示" unless told otherwise.
    static void info(QWidget *parent, const QString &text, const QString &title = defaultTitle());
    static void warn(QWidget *parent, const QString &text, const QString &title = defaultTitle());
    static void error(QWidget *parent, const QString &text, const QString &title = defaultTitle());
    // Yes/No question; true on Yes.
    static bool ask(QWidget *parent, const QString &text, const QString &title = defaultTitle(),
                    QMessageBox::StandardButton defaultButton = QMessageBox::Yes);
    static QString defaultTitle();

    // Widens a box so that its frame shows the whole title; titleRoom() is the width it needs.
    static void fitTitle(QMessageBox &box);
    static int titleRoom(const QString &title);
};

// Real dialogs for the desktop.
class DesktopMessageService : public MessageService {
public:
    QMessageBox::StandardButton show(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    int exec(QDialog &dialog) override;
};

// For tests: records every message and answers from scripted queues. A question without a
// scripted answer gets the default button; a file dialog without one is cancelled ("").
// Installs itself on construction and puts the previous service back on destruction.
class RecordingMessageService : public MessageService {
public:
    RecordingMessageService();
    ~RecordingMessageService() override;

    QList<Shown> shown;
    QQueue<QMessageBox::StandardButton> answers;
    QQueue<QString> fileAnswers;
    QStringList fileDialogs; // captions of the file dialogs asked

    // Dialogs run through exec(): each is answered by the handler set for its class name (the
    // handler may fill the dialog in, press its buttons and return a result code); a dialog
    // without a handler is rejected. `dialogsRun` lists the class names in order.
    using DialogHandler = std::function<int(QDialog &)>;
    QHash<QString, DialogHandler> dialogHandlers;
    QStringList dialogsRun;
    template <class D> void onDialog(const std::function<int(D &)> &handler) {
        dialogHandlers.insert(QString::fromLatin1(D::staticMetaObject.className()),
                              [handler](QDialog &d) { return handler(static_cast<D &>(d)); });
    }

    QStringList texts() const;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    void clear() { shown.clear(); }

    QMessageBox::StandardButton show(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                         const QString &filter) override;
    int exec(QDialog &dialog) override;

private:
    MessageService *previous_ = nullptr;
};
