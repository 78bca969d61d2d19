/*
 * Asks where labels go: one of the installed printers, or a PDF entry with its own folder. The PDF
 * entry always comes last in the list. The list starts on the current target if it still exists,
 * then on the default printer (or PDF when there are no printers), then on the first row. The
 * folder field is enabled only while the PDF entry is current. OK, or a double-click, turns the
 * selection into a LabelTarget with target(), and the dialog closes only if usable() accepts it.
 * The caller reads target() afterwards.
 */
#include "tfrmlabelprinter.h"

#include "messageservice.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// target() and the enabling of the folder field both compare list texts against this one text, so
// every place must use this function.
QString TfrmLabelPrinter::pdfEntry() {
    return u"打印到 PDF 文件"_s;
}

TfrmLabelPrinter::TfrmLabelPrinter(const LabelTarget &current, QWidget *parent) : QDialog(parent) {
    setObjectName(u"TfrmLabelPrinter"_s);
    setWindowTitle(u"标签打印机"_s);
    const QStringList printers = QPrinterInfo::availablePrinterNames();

    lstPrinters = new QListWidget(this);
    lstPrinters->setObjectName(u"lstPrinters"_s);
    lstPrinters->addItems(printers);
    // Because the PDF entry is added after every printer, it is row 0 when no printer is
    // installed.
    lstPrinters->addItem(pdfEntry());
    // The folder is shown with native separators. target() converts it back, and an empty current
    // folder is replaced by the default PDF folder.
    edtPdfFolder =
        new QLineEdit(QDir::toNativeSeparators(current.pdfFolder.isEmpty() ? LabelTarget::defaultPdfFolder()
                                                                           : current.pdfFolder),
                      this);
    edtPdfFolder->setObjectName(u"edtPdfFolder"_s);
    lblHint = new QLabel(printers.isEmpty() ? u"这台电脑没有安装打印机，标签打印到 PDF 文件。"_s
                                            : u"选择的打印机会被记住，以后打印标签不再询问。"_s,
                         this);
    lblHint->setWordWrap(true);
    btnOk = new QPushButton(u"确定"_s, this);
    btnCancel = new QPushButton(u"取消"_s, this);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmLabelPrinter::okClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Selection changes made by the user keep the folder field tied to the PDF entry. choose()
    // also sets it directly, because choosing the item that is already current emits no change.
    connect(lstPrinters, &QListWidget::currentTextChanged, this,
            [this](const QString &t) { edtPdfFolder->setEnabled(t == pdfEntry()); });
    connect(lstPrinters, &QListWidget::itemDoubleClicked, this, &TfrmLabelPrinter::okClicked);

    // Example: the current printer has been uninstalled, so the first choose() fails, and the
    // default printer is chosen instead. If that name is empty or not listed, the second choose()
    // also fails, and the next step falls back to the first row.
    if (!choose(current.isPdf() ? pdfEntry() : current.printer))
        choose(printers.isEmpty() ? pdfEntry() : QPrinterInfo::defaultPrinterName());
    if (lstPrinters->currentRow() < 0)
        lstPrinters->setCurrentRow(0);

    auto *form = new QFormLayout;
    form->addRow(u"标签打印机："_s, lstPrinters);
    form->addRow(u"PDF 文件夹："_s, edtPdfFolder);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(lblHint);
    box->addLayout(buttons);
    resize(460, 300);
}

bool TfrmLabelPrinter::choose(const QString &entry) {
    // Exact and case-sensitive, so a printer is chosen only by its full name as listed.
    const QList<QListWidgetItem *> found = lstPrinters->findItems(entry, Qt::MatchExactly);
    // An empty name never selects anything, even if some item's text were empty.
    if (entry.isEmpty() || found.isEmpty())
        return false;
    lstPrinters->setCurrentItem(found.first());
    edtPdfFolder->setEnabled(entry == pdfEntry());
    return true;
}

LabelTarget TfrmLabelPrinter::target() const {
    LabelTarget t;
    // When no item is current, the result is treated as the PDF choice. The printer is left empty
    // for the PDF entry.
    const QString entry = lstPrinters->currentItem() ? lstPrinters->currentItem()->text() : pdfEntry();
    if (entry != pdfEntry())
        t.printer = entry;
    // The folder is stored even when a printer is chosen, so a folder the user typed is kept for
    // later. Blanks around it are dropped, and separators are turned back into forward slashes.
    t.pdfFolder = QDir::fromNativeSeparators(edtPdfFolder->text().trimmed());
    return t;
}

void TfrmLabelPrinter::okClicked() {
    const LabelTarget t = target();
    QString why;
    // usable() fills why with the reason for a refusal. The dialog then stays open so the choice
    // can be corrected.
    if (!t.usable(&why)) {
        MessageService::warn(this, why);
        return;
    }
    accept();
}
