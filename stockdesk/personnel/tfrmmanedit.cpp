/*
 * Edits one recommendation of the personnel window's list in a non-modal window beside it. The
 * editor keeps no copy of the list: fill, save and remove each ask the manager for its current
 * recommendation, and after every change the manager reloads the list so the editor can read the
 * new current row. The new_ flag decides whether save adds a record or overwrites the current one;
 * startNew sets it and fill clears it. The two read-only ID fields take a staff member only
 * through the pick list, which a digit typed in them opens.
 */
#include "tfrmmanedit.h"

#include "listgrid.h"
#include "messageservice.h"
#include "personnelstore.h"
#include "storeerror.h"
#include "tfrmmanager.h"
#include "tfrmsmall.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Passed as the window flag with every add, update and remove call the editor makes on the store.
const QString kWinFlag = u"推荐表编辑"_s;

} // namespace

TfrmManEdit::TfrmManEdit(TfrmManager *manager) : QDialog(manager, Qt::Window), manager_(manager) {
    setObjectName(u"frmManEdit"_s);
    setWindowTitle(u"推荐表编辑"_s);
    setModal(false);
    // Builds one group of an ID field and a name field. The ID field is read-only and filtered by
    // this dialog, so a digit opens the pick list; the name field is disabled. Both are therefore
    // filled only by a pick or by fill.
    auto group = [this](const QString &title, QLineEdit *&id, QLineEdit *&name, const QString &prefix) {
        auto *box = new QGroupBox(title, this);
        auto *l = new QGridLayout(box);
        id = new QLineEdit(box);
        id->setObjectName(u"edt"_s + prefix + u"ID"_s);
        id->setReadOnly(true);
        id->setToolTip(u"按数字键从人员列表中选择"_s);
        id->installEventFilter(this);
        name = new QLineEdit(box);
        name->setObjectName(u"edt"_s + prefix + u"Name"_s);
        name->setEnabled(false);
        l->addWidget(new QLabel(u"编号："_s, box), 0, 0);
        l->addWidget(id, 0, 1);
        l->addWidget(new QLabel(u"姓名："_s, box), 0, 2);
        l->addWidget(name, 0, 3);
        return box;
    };
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group(u"推荐人："_s, edtIntroID, edtIntroName, u"Intro"_s));
    layout->addWidget(group(u"被推荐人："_s, edtIntroedID, edtIntroedName, u"Introed"_s));
    auto *form = new QGridLayout;
    dtpTime = new QDateEdit(QDate::currentDate(), this);
    dtpTime->setObjectName(u"dtpTime"_s);
    dtpTime->setDisplayFormat(u"yyyy'年'M'月'd'日'"_s);
    dtpTime->setCalendarPopup(true);
    edtRemark = new QLineEdit(this);
    edtRemark->setObjectName(u"edtRemark"_s);
    form->addWidget(new QLabel(u"时间："_s, this), 0, 0);
    form->addWidget(dtpTime, 0, 1);
    form->addWidget(new QLabel(u"备注："_s, this), 1, 0);
    form->addWidget(edtRemark, 1, 1);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    // Each button gets a shortcut for the whole window that clicks it, so Ctrl+W, Ctrl+A and
    // Ctrl+D work from any field. autoDefault is off so that Enter in a field presses no button.
    // The tooltip is the first two characters of the text with the key, e.g. "确定(Ctrl+W)".
    auto make = [&](const QString &name, const QString &text, const QString &key, auto slot) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setToolTip(text.left(2) + u'(' + key + u')');
        connect(b, &QPushButton::clicked, this, slot);
        auto *s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, b, &QPushButton::click);
        buttons->addWidget(b);
    };
    buttons->addStretch(1);
    make(u"btnOk"_s, u"确定(&W)"_s, u"Ctrl+W"_s, [this] { save(); });
    make(u"btnNew"_s, u"新加(&A)"_s, u"Ctrl+A"_s, [this] { startNew(); });
    make(u"btnDel"_s, u"删除(&D)"_s, u"Ctrl+D"_s, [this] { remove(); });
    layout->addLayout(buttons);
    resize(460, sizeHint().height());
}

void TfrmManEdit::openEditor() {
    // Only the first opening resets the date to today; later openings keep the date that the last
    // fill or edit left there.
    if (!opened_) {
        opened_ = true;
        dtpTime->setDate(QDate::currentDate());
    }
    IntroStore::Intro intro;
    // fill repeats this check itself; here it only decides between showing the current row and
    // starting a new record.
    if (manager_->currentIntro(&intro))
        fill();
    else
        startNew();
    show();
    raise();
    activateWindow();
}

void TfrmManEdit::fill() {
    IntroStore::Intro intro;
    if (!manager_->currentIntro(&intro))
        return;
    // Taking a row from the list leaves new mode, so a later save overwrites this record instead
    // of adding one.
    new_ = false;
    edtIntroID->setText(intro.introId);
    edtIntroName->setText(intro.introName);
    edtIntroedID->setText(intro.introedId);
    edtIntroedName->setText(intro.introedName);
    // A record without a valid time keeps the date already shown.
    if (intro.time.isValid())
        dtpTime->setDate(intro.time);
    edtRemark->setText(intro.remark);
}

void TfrmManEdit::startNew() {
    // Date and remark are kept, so a new record starts with the values last shown in those two
    // fields.
    edtIntroID->clear();
    edtIntroName->clear();
    edtIntroedID->clear();
    edtIntroedName->clear();
    new_ = true;
    edtIntroID->setFocus();
}

bool TfrmManEdit::save() {
    // The two messages name a salesman and a product, as the old program's did.
    if (edtIntroID->text().isEmpty()) {
        MessageService::warn(this, u"销售人员编号不能为空！"_s);
        edtIntroID->setFocus();
        return false;
    }
    if (edtIntroedID->text().isEmpty()) {
        MessageService::warn(this, u"产品编号不能为空！"_s);
        edtIntroedID->setFocus();
        return false;
    }
    // Only the two IDs, the date and the remark are sent; the names shown are not taken from the
    // fields.
    IntroStore store(manager_->dm());
    IntroStore::Intro intro;
    intro.introId = edtIntroID->text();
    intro.introedId = edtIntroedID->text();
    intro.time = dtpTime->date();
    intro.remark = edtRemark->text();
    if (new_) {
        int id = 0;
        // add gives back the new record's id, and after the reload the loop selects the row whose
        // first column holds it. With no break the last such row wins, and when no row matches,
        // the loop selects nothing.
        if (!store.add(intro, kWinFlag, &id)) {
            showStoreError(this, store.error());
            return false;
        }
        manager_->reloadIntros();
        ListGrid *grid = manager_->introGrid();
        for (int r = 0; r < grid->model()->sourceRowCount(); ++r)
            if (grid->model()->value(r, 0).toInt() == id)
                grid->setCurrentSourceRow(r);
        new_ = false;
        return true;
    }
    IntroStore::Intro current;
    // Overwriting takes the id from the current row; with an empty list save returns false and
    // shows no message.
    if (!manager_->currentIntro(&current))
        return false;
    // Cancel is the default button, so Enter in this question leaves the record unchanged.
    if (MessageService::instance().show(this, u"警告"_s, u"是否要覆盖该记录?"_s, QMessageBox::Question,
                                        QMessageBox::Ok | QMessageBox::Cancel,
                                        QMessageBox::Cancel) != QMessageBox::Ok)
        return false;
    intro.id = current.id;
    if (!store.update(intro, kWinFlag)) {
        showStoreError(this, store.error());
        return false;
    }
    manager_->reloadIntros();
    return true;
}

void TfrmManEdit::remove() {
    IntroStore::Intro current;
    if (!manager_->currentIntro(&current))
        return;
    IntroStore store(manager_->dm());
    // The current row is deleted at once, with no question asked.
    if (!store.remove(current.id, kWinFlag)) {
        showStoreError(this, store.error());
        return;
    }
    manager_->reloadIntros();
    // After the reload the editor follows the list: the row that became current is shown, or new
    // mode starts when the list is empty.
    if (manager_->currentIntro(&current))
        fill();
    else
        startNew();
}

void TfrmManEdit::pick(bool recommended, const QString &typed) {
    PersonnelStore store(manager_->dm());
    QList<QPair<QString, QString>> staff;
    // Each pick reads the whole staff list from the store again; on a store error no list opens.
    if (!store.staffPicks(&staff)) {
        showStoreError(this, store.error());
        return;
    }
    QList<TfrmSmall::FindRec> entries;
    for (const auto &s : staff)
        entries.append({s.first, s.second});
    // The digit that opened the list becomes its first search text, so the first entry matching it
    // is already selected.
    TfrmSmall list(entries, typed, this);
    // On Accepted the chosen code and name go to the recommended pair when recommended is true,
    // otherwise to the recommender pair.
    if (MessageService::instance().exec(list) != QDialog::Accepted)
        return;
    (recommended ? edtIntroedID : edtIntroID)->setText(list.chosen().code);
    (recommended ? edtIntroedName : edtIntroName)->setText(list.chosen().name);
}

void TfrmManEdit::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        hide();
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // fill runs when the list could move, showing the new row. In new mode it also runs at
        // either end, which leaves new mode for the list's current row.
        if (manager_->stepIntro(event->key() == Qt::Key_PageUp ? -1 : 1) || new_)
            fill();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool TfrmManEdit::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == edtIntroID || watched == edtIntroedID) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString t = key->text();
        // A single digit key, e.g. "3", opens the pick list with "3" as search text and is
        // consumed, so it never reaches the read-only field; other keys pass on.
        if (t.size() == 1 && t[0].isDigit()) {
            pick(watched == edtIntroedID, t);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
