/*
 * Shows a store's failed-statement text in a critical box with one OK button, through the shared
 * message service.
 */
#include "storeerror.h"

#include "messageservice.h"

void showStoreError(QWidget *parent, const QString &error) {
    MessageService::instance().show(parent, QStringLiteral("Sql语句执行错误"), error, QMessageBox::Critical,
                                    QMessageBox::Ok, QMessageBox::Ok);
}
