/*
 * Builds the about dialog: a version label above a right-aligned OK button that is the default and
 * accepts the dialog. Both widgets carry object names so they can be found by name.
 */
#include "aboutdlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("关于 scanlink"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("scanlink 1.0 版"), this);
    text->setObjectName(QStringLiteral("aboutText"));
    layout->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    row->addWidget(ok);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
