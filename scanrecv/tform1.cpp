/*
 * Builds the receiver window from object-named labels, a progress bar, a hidden list and a cancel
 * button, and wires them to the UploadReceiver's signals. The value labels sit in fields_, indexed
 * by UploadReceiver::Field, so each textChanged lands on its own label. The first show schedules
 * Start, which sets the captions and starts reception; a close goes through the receiver's
 * CloseDown.
 */
#include "tform1.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TForm1::TForm1(const QString &portName, QWidget *parent) : QWidget(parent), receiver_(portName) {
    setObjectName(QStringLiteral("Form1"));
    receiver_.setDialogParent(this);

    // names[f] becomes the object name of fields_[f], so this list must follow
    // UploadReceiver::Field from 0 to NowFileSize.
    static const char *const names[] = {"StatusLine", "ComPort",  "TotalFile", "NowFile",    "TotalSize",
                                        "NowSize",    "FileName", "FileSize",  "NowFileSize"};
    for (int f = 0; f <= UploadReceiver::NowFileSize; ++f) {
        fields_[f] = new QLabel(this);
        fields_[f]->setObjectName(QLatin1String(names[f]));
        fields_[f]->setMinimumWidth(90);
    }

    auto *top = new QVBoxLayout(this);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    top->addWidget(GroupBox1);
    auto *grid = new QGridLayout(GroupBox1);

    // Captions get only an object name here; Start finds them by that name and sets their text.
    auto caption = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    grid->addWidget(fields_[UploadReceiver::StatusLine], 0, 0, 1, 4);
    grid->addWidget(fields_[UploadReceiver::FileName], 1, 0, 1, 4);
    const struct {
        const char *name;
        int row, column;
        int field;
    } rows[] = {{"Label1", 2, 0, UploadReceiver::TotalFile}, {"Label3", 2, 2, UploadReceiver::NowFile},
                {"Label4", 3, 0, UploadReceiver::TotalSize}, {"Label5", 3, 2, UploadReceiver::NowSize},
                {"Label7", 4, 0, UploadReceiver::FileSize},  {"Label8", 4, 2, UploadReceiver::NowFileSize},
                {"Label6", 5, 0, UploadReceiver::ComPort}};
    for (const auto &r : rows) {
        grid->addWidget(caption(r.name), r.row, r.column);
        // The port field spans three columns; every other value takes the one column right of its
        // caption.
        grid->addWidget(fields_[r.field], r.row, r.column + 1, 1, r.field == UploadReceiver::ComPort ? 3 : 1);
    }
    grid->addWidget(caption("Label2"), 6, 0);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    grid->addWidget(ProgressBar1, 6, 1, 1, 3);

    Label10 = caption("Label10");
    Label11 = caption("Label11");
    grid->addWidget(Label10, 7, 0);
    grid->addWidget(Label11, 7, 2);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // The list receives the description lines but stays hidden and outside any layout.
    ListBox1->hide();

    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    top->addLayout(buttons);

    // Each receiver text goes to the label indexed by its field.
    connect(&receiver_, &UploadReceiver::textChanged, this,
            [this](UploadReceiver::Field f, const QString &t) { fields_[f]->setText(t); });
    connect(&receiver_, &UploadReceiver::progressChanged, this, &TForm1::showProgress);
    connect(&receiver_, &UploadReceiver::descriptionsChanged, this, [this](const QStringList &lines) {
        ListBox1->clear();
        ListBox1->addItems(lines);
    });
    // A close asked for by the receiver still passes through closeEvent and so through CloseDown.
    connect(&receiver_, &UploadReceiver::closeRequested, this, &QWidget::close);
    connect(btnCancel, &QPushButton::clicked, &receiver_, &UploadReceiver::Cancel);
}

void TForm1::Start() {
    // A second Start while the receiver runs changes nothing.
    if (receiver_.isRunning())
        return;
    setWindowTitle(QStringLiteral("CASIO DT900 数据上传程序"));
    GroupBox1->setTitle(QStringLiteral("当前状态"));
    const struct {
        const char *name;
        const char *text;
    } captions[] = {{"Label1", "文件数量"},   {"Label2", "完成比例"},   {"Label3", "已传数量"},
                    {"Label4", "数据总长度"}, {"Label5", "已传总长度"}, {"Label6", "连接参数:"},
                    {"Label7", "文件长度"},   {"Label8", "已传长度"}};
    for (const auto &c : captions)
        findChild<QLabel *>(QLatin1String(c.name))->setText(QString::fromUtf8(c.text));
    btnCancel->setText(QStringLiteral("取消(&C)"));
    Label10->hide();
    Label11->hide();
    receiver_.Start();
}

void TForm1::showProgress(qint64 value, qint64 maximum) {
    // The bar counts in int: large uploads are shown in kilobytes.
    // Nothing announced yet: an empty bar rather than Qt's busy animation.
    const int shift = maximum > 0x7fffffff ? 10 : 0;
    // E.g. a maximum of 3,000,000,000 exceeds 0x7fffffff, so both ends shift right by 10: range
    // 0..2,929,687. A maximum of 0 gives range 0..1 with value 0.
    ProgressBar1->setRange(0, maximum > 0 ? int(maximum >> shift) : 1);
    // Clamping to maximum keeps the value inside the range after the same shift.
    ProgressBar1->setValue(int(qMin(value, maximum) >> shift));
}

void TForm1::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        // Start runs from the event loop after this show event returns, and only for the first
        // show.
        QTimer::singleShot(0, this, &TForm1::Start);
    }
}

void TForm1::closeEvent(QCloseEvent *event) {
    // CloseDown refuses the close when the user chooses to resend and reception starts again.
    if (receiver_.CloseDown())
        event->accept();
    else
        event->ignore();
}
