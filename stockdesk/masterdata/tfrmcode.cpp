/*
 * Edits one code list as a two-level tree: a root item named after the list, with the codes as its
 * children in stored order. load fills the tree from CodeLists, and each command edits only the
 * tree and sets changed_. The loading_ flag keeps programmatic edits from being counted as user
 * edits. Nothing is written until done, which saves the whole list in one call and records the
 * outcome in saved_. Each code's remark is kept in an item data role and shown in the status
 * label.
 */
#include "tfrmcode.h"

#include "messageservice.h"
#include "programfolder.h"
#include "screenplace.h"
#include "storeerror.h"
#include "tfrmmodicode.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Each code item keeps its remark under this role, next to its display text (the code). showStatus
// reads it, and codes() returns it as the remark.
constexpr int kRemarkRole = Qt::UserRole + 1;

// In-place editing takes no more than a code may hold.
class CodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only line-edit editors are capped to CodeLists::kMaxCode, so a name typed in place can't
    // exceed what the dialog route allows.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setMaxLength(CodeLists::kMaxCode);
        return w;
    }
};

QString fileFilter() {
    return u"文本文件(TXT) (*.txt)"_s;
}

} // namespace

TfrmCode::TfrmCode(TdmPublic &dm, int typeId, QWidget *parent) : QDialog(parent), dm_(dm), typeId_(typeId) {
    setWindowTitle(caption());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tvCode = new QTreeWidget(this);
    tvCode->setObjectName(u"tvCode"_s);
    tvCode->setHeaderHidden(true);
    tvCode->setStyleSheet(u"QTreeWidget { background: rgb(245, 245, 196); }"_s);
    tvCode->setToolTip(u"在代码树点击右键可进行其维护"_s);
    // The delegate is set on the tree, so in-place rename editors are created through it and get
    // its length cap.
    tvCode->setItemDelegate(new CodeDelegate(tvCode));
    // A double click changes the code through the dialog; F2 or a click on the selected code
    // edits its name in place.
    tvCode->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tvCode->setContextMenuPolicy(Qt::CustomContextMenu);
    tvCode->installEventFilter(this);
    layout->addWidget(tvCode, 1);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"StatusBar1"_s);
    lblStatus->setFrameShape(QFrame::StyledPanel);
    lblStatus->setMinimumHeight(20);
    layout->addWidget(lblStatus);

    menu = new QMenu(this);
    miNew = menu->addAction(u"新建代码..."_s, this, &TfrmCode::newCode);
    miModify = menu->addAction(u"修改代码..."_s, this, &TfrmCode::modifyCode);
    miDelete = menu->addAction(u"删除代码..."_s, this, &TfrmCode::deleteCode);
    menu->addSeparator();
    miExport = menu->addAction(u"导出代码..."_s, this, &TfrmCode::exportCodes);
    miImport = menu->addAction(u"导入代码..."_s, this, &TfrmCode::importCodes);

    // A right click first makes the item under the cursor current, so the menu's 修改/删除 act on that
    // item rather than on the previous selection.
    connect(tvCode, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (QTreeWidgetItem *item = tvCode->itemAt(at))
            tvCode->setCurrentItem(item);
        showMenu(tvCode->viewport()->mapToGlobal(at));
    });
    connect(tvCode, &QTreeWidget::currentItemChanged, this, [this] { showStatus(); });
    // The parent check skips the root, which is the list's name and not an editable code.
    connect(tvCode, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item->parent())
            modifyCode();
    });
    // Without the loading_ check, filling the tree in load, import or modifyCode would mark the
    // list changed and force a needless write on close.
    connect(tvCode, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        // A name edited in place; the description stays.
        if (!loading_ && item->parent())
            markChanged();
    });

    // load runs before resize, so the tree is filled before the window is placed on screen.
    load();
    // 290 pixels wide as the list needs, wider when the window manager's title needs more.
    resize(qMax(290, MessageService::titleRoom(caption())), 339);
    kit::centreOnScreen(this);
}

void TfrmCode::load() {
    // loading_ is held true for the whole rebuild, so every setText and addChild below stays
    // silent in the itemChanged handler.
    loading_ = true;
    tvCode->clear();
    auto *top = new QTreeWidgetItem(tvCode);
    top->setText(0, CodeLists::listName(typeId_));
    // The root stores the list's type id as text in Qt::UserRole, apart from the remarks that
    // codes keep under kRemarkRole.
    top->setData(0, Qt::UserRole, QString::number(typeId_));
    top->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    CodeLists lists(dm_);
    QList<CodeLists::Code> stored;
    // If the read fails, the error is shown but the root is still built, with whatever codes ended
    // up in stored.
    if (!lists.read(typeId_, &stored))
        showStoreError(this, lists.error());
    for (const CodeLists::Code &c : std::as_const(stored))
        top->addChild(makeCode(c.code, c.remark));
    tvCode->expandAll();
    // The root is made current, so the status label starts empty because currentCode() returns
    // null for the root.
    tvCode->setCurrentItem(top);
    loading_ = false;
    showStatus();
}

QTreeWidgetItem *TfrmCode::makeCode(const QString &code, const QString &remark) {
    auto *item = new QTreeWidgetItem;
    item->setText(0, code);
    item->setData(0, kRemarkRole, remark);
    item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    // Only code items get the editable flag. The root doesn't, so F2 or a click can't rename the
    // list's name.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

bool TfrmCode::editingInPlace() const {
    const QWidget *focus = QApplication::focusWidget();
    // True only while a child widget of the tree has focus, which is the delegate's in-place
    // editor. Focus on the tree itself doesn't count.
    return focus && focus != tvCode && tvCode->isAncestorOf(focus);
}

QTreeWidgetItem *TfrmCode::root() const {
    return tvCode->topLevelItem(0);
}

QTreeWidgetItem *TfrmCode::currentCode() const {
    QTreeWidgetItem *item = tvCode->currentItem();
    // Returns null both when nothing is current and when the root is current, so callers can treat
    // "a code is selected" as non-null.
    return item && item->parent() ? item : nullptr;
}

void TfrmCode::showStatus() {
    const QTreeWidgetItem *item = currentCode();
    lblStatus->setText(item ? item->data(0, kRemarkRole).toString() : QString());
}

void TfrmCode::showMenu(const QPoint &globalPos) {
    // 修改 and 删除 only for a code, never for the list's name.
    const bool code = currentCode() != nullptr;
    miModify->setVisible(code);
    miDelete->setVisible(code);
    menu->popup(globalPos);
}

QList<CodeLists::Code> TfrmCode::codes() const {
    QList<CodeLists::Code> out;
    const QTreeWidgetItem *top = root();
    for (int i = 0; top && i < top->childCount(); ++i)
        out.append({top->child(i)->text(0), top->child(i)->data(0, kRemarkRole).toString()});
    return out;
}

// The new code goes just before the selected code. With the root or nothing selected, it is
// appended as the last child.
void TfrmCode::newCode() {
    TfrmModiCode dialog(this);
    if (MessageService::instance().exec(dialog) != QDialog::Accepted)
        return;
    markChanged();
    QTreeWidgetItem *item = makeCode(dialog.code(), dialog.remark());
    // loading_ covers the insert, so itemChanged can't mark the list again during structural
    // changes. markChanged has already been called.
    loading_ = true;
    if (QTreeWidgetItem *before = currentCode()) // just before the selected code
        root()->insertChild(root()->indexOfChild(before), item);
    else
        root()->addChild(item);
    loading_ = false;
    // Making the new item current also updates the status label through currentItemChanged.
    tvCode->setCurrentItem(item);
}

void TfrmCode::modifyCode() {
    QTreeWidgetItem *item = currentCode();
    if (!item)
        return;
    TfrmModiCode dialog(this);
    dialog.setCode(item->text(0), item->data(0, kRemarkRole).toString());
    if (MessageService::instance().exec(dialog) != QDialog::Accepted)
        return;
    markChanged();
    // setText and setData each emit itemChanged, so loading_ is raised around them.
    loading_ = true;
    item->setText(0, dialog.code());
    item->setData(0, kRemarkRole, dialog.remark());
    loading_ = false;
    // The current item stays the same here, so currentItemChanged won't fire and the status label
    // must be refreshed by hand.
    showStatus();
}

void TfrmCode::deleteCode() {
    QTreeWidgetItem *item = currentCode();
    if (!item)
        return;
    markChanged();
    // Deleting the item removes it from the tree. There is no confirmation, and the change is
    // stored only when the dialog closes.
    delete item;
    showStatus();
}

void TfrmCode::exportCodes() {
    QString path = MessageService::instance().saveFileName(this, u"导出代码"_s, kit::ProgramFolder::path(),
                                                           fileFilter());
    if (path.isEmpty())
        return;
    // A name with no suffix gets ".Txt". A name like "codes.bak" keeps its own suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += u".Txt"_s;
    // Only the code names are exported. Remarks are left out.
    QStringList names;
    for (const CodeLists::Code &c : codes())
        names << c.code;
    QString error;
    // An existing file is extended, not replaced.
    if (!CodeLists::exportFile(path, names, &error))
        MessageService::error(this, u"文件%1写入失败：%2"_s.arg(QDir::toNativeSeparators(path), error));
}

void TfrmCode::importCodes() {
    const QString path = MessageService::instance().openFileName(this, u"导入代码"_s,
                                                                 kit::ProgramFolder::path(), fileFilter());
    if (path.isEmpty())
        return;
    QStringList names;
    QString error;
    int blank = 0;
    // blank receives how many empty lines the file held, for the message below.
    if (!CodeLists::importFile(path, &names, &error, &blank)) {
        // Nothing of the file is taken: the list stays as it is.
        MessageService::warn(
            this, u"代码导入失败，代码没有改变。\n%1：%2"_s.arg(QDir::toNativeSeparators(path), error));
        return;
    }
    markChanged();
    loading_ = true;
    QTreeWidgetItem *top = root();
    // A successful import replaces every existing code. Imported codes carry empty remarks, so
    // earlier remarks are lost.
    qDeleteAll(top->takeChildren());
    for (const QString &n : std::as_const(names))
        top->addChild(makeCode(n, QString()));
    loading_ = false;
    tvCode->setCurrentItem(top);
    // For example, 5 codes and 2 skipped lines report "已导入5个代码，跳过了2个空行。". With no blank lines,
    // nothing is shown.
    if (blank > 0)
        MessageService::info(this, u"已导入%1个代码，跳过了%2个空行。"_s.arg(names.size()).arg(blank));
}

bool TfrmCode::eventFilter(QObject *watched, QEvent *event) {
    // Enter on a code changes it through the dialog (not while its name is being edited in place,
    // where the editor takes the key).
    if (watched == tvCode && event->type() == QEvent::KeyPress) {
        const auto *e = static_cast<QKeyEvent *>(event);
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !editingInPlace() && currentCode()) {
            modifyCode();
            // Returning true consumes the key, so the tree doesn't also act on it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmCode::done(int result) {
    // A name still being edited in place counts: moving the current node commits the editor.
    if (editingInPlace() && root())
        tvCode->setCurrentItem(root());
    // When writing fails, changed_ stays true and saved_ false, but the dialog still closes
    // through QDialog::done below.
    if (changed_) {
        CodeLists lists(dm_);
        saved_ = lists.save(typeId_, codes());
        if (saved_)
            changed_ = false;
        else
            MessageService::error(this, u"代码没有保存，原来的代码保持不变。\n%1"_s.arg(lists.error()));
    }
    QDialog::done(result);
}
