/*
 * Routes every message box, question, file dialog and modal dialog through one replaceable
 * service. The static helpers build the common box shapes and call `instance()`, which returns the
 * installed service or falls back to a desktop one. The desktop service runs real Qt dialogs and
 * widens boxes so their titles fit. The recording service installs itself while it lives, logs
 * what would have been shown and answers from scripted queues or per-class dialog handlers.
 */
#include "messageservice.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QSpacerItem>
#include <QStyle>

namespace {
// Null means no service is installed, so `instance()` uses its function-local desktop service,
// which is built on first use.
MessageService *g_service = nullptr;
}

MessageService &MessageService::instance() {
    static DesktopMessageService desktop;
    return g_service ? *g_service : desktop;
}

void MessageService::install(MessageService *service) {
    g_service = service;
}

QString MessageService::defaultTitle() {
    return QStringLiteral("系统提示");
}

void MessageService::info(QWidget *parent, const QString &text, const QString &title) {
    instance().show(parent, title, text, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageService::warn(QWidget *parent, const QString &text, const QString &title) {
    instance().show(parent, title, text, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageService::error(QWidget *parent, const QString &text, const QString &title) {
    instance().show(parent, title, text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
}

bool MessageService::ask(QWidget *parent, const QString &text, const QString &title,
                         QMessageBox::StandardButton defaultButton) {
    // True only when the returned button is Yes; under the recording service with no scripted
    // answer, the default button decides, so a default of No yields false.
    return instance().show(parent, title, text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                           defaultButton) == QMessageBox::Yes;
}

int MessageService::titleRoom(const QString &title) {
    // Qt allows 50 pixels beside the title; a decorated frame needs room for its icon and its
    // three buttons as well, about one title-bar height each plus the frame's margins.
    const QFontMetrics fm(QApplication::font("QMdiSubWindowTitleBar"));
    const int button = qMax(fm.height() + 8, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight));
    // With a font height of 16 and a title-bar metric of 20, the button is max(24, 20) = 24; a
    // 100-pixel title then needs 100 + 96 + 32 = 228.
    return fm.horizontalAdvance(title) + 4 * button + 2 * fm.height();
}

void MessageService::fitTitle(QMessageBox &box) {
    // The box fixes its own size from its layout when it shows, so the room goes into the layout.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const int margins = grid->contentsMargins().left() + grid->contentsMargins().right();
    // The layout adds its own left and right margins back, so they are taken off: 228 wanted with
    // margins of 22 gives a 206-pixel spacer, placed in a new bottom row across all columns.
    const int wanted = titleRoom(box.windowTitle()) - margins;
    grid->addItem(new QSpacerItem(qMax(0, wanted), 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, qMax(1, grid->columnCount()));
}

QMessageBox::StandardButton DesktopMessageService::show(QWidget *parent, const QString &title,
                                                        const QString &text, QMessageBox::Icon icon,
                                                        QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    fitTitle(box);
    return QMessageBox::StandardButton(box.exec());
}

QString DesktopMessageService::openFileName(QWidget *parent, const QString &caption, const QString &dir,
                                            const QString &filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString DesktopMessageService::saveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                            const QString &filter) {
    // Overwriting is asked by the callers through this service, so tests see that question too.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

RecordingMessageService::RecordingMessageService() {
    // Saving the previous service lets the destructor restore it; with nested recorders this holds
    // only when they are destroyed in the reverse order of their creation.
    previous_ = g_service;
    install(this);
}

RecordingMessageService::~RecordingMessageService() {
    install(previous_);
}

QStringList RecordingMessageService::texts() const {
    QStringList t;
    for (const Shown &s : shown)
        t << s.text;
    return t;
}

QMessageBox::StandardButton RecordingMessageService::show(QWidget *, const QString &title,
                                                          const QString &text, QMessageBox::Icon icon,
                                                          QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton defaultButton) {
    // The box is recorded before it is answered, and every box, including info and warning boxes,
    // takes the next scripted answer, so the queue must be filled in the order the boxes appear.
    shown.append({title, text, icon, buttons});
    if (!answers.isEmpty())
        return answers.dequeue();
    return defaultButton;
}

QString RecordingMessageService::openFileName(QWidget *, const QString &caption, const QString &,
                                              const QString &) {
    fileDialogs << caption;
    // Open and save dialogs draw from the one `fileAnswers` queue in call order.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString RecordingMessageService::saveFileName(QWidget *, const QString &caption, const QString &,
                                              const QString &) {
    fileDialogs << caption;
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

int DesktopMessageService::exec(QDialog &dialog) {
    return dialog.exec();
}

int RecordingMessageService::exec(QDialog &dialog) {
    // The name is the most derived class known to the meta-object system, matching the key that
    // `onDialog` stores from `staticMetaObject`.
    const QString name = QString::fromLatin1(dialog.metaObject()->className());
    dialogsRun << name;
    const auto it = dialogHandlers.constFind(name);
    if (it == dialogHandlers.constEnd())
        return QDialog::Rejected;
    return it.value()(dialog);
}
