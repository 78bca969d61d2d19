/*
 * Builds the modal about box: a bold enlarged program title, a version line, the maker and contact
 * lines, then the web and mail links and an OK button stacked in one vertical layout. The two link
 * labels are public members. Clicking either one ignores the anchor's href and hands
 * TfrmMain::openUrl the site address or TfrmMain::mailUrl() instead.
 */
#include "tfrmabout.h"

#include "tfrmmain.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent) {
    setWindowTitle(u"关于"_s);
    setModal(true);
    auto *top = new QVBoxLayout(this);
    auto *title = new QLabel(TfrmMain::programTitle(), this);
    QFont f = title->font();
    // The title is six points larger than the label's default font, and bold.
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    top->addWidget(title);
    auto *version = new QLabel(u"(V4.0)"_s, this);
    version->setAlignment(Qt::AlignCenter);
    top->addWidget(version);
    top->addWidget(new QLabel(TfrmMain::companyName() + u"  —  条码到件，库存到位"_s, this));
    top->addWidget(new QLabel(u"电话：010-62000000    传真：010-62000001"_s, this));
    lblWeb = new QLabel(u"<a href=\"%1\">%1</a>"_s.arg(TfrmMain::webSite()), this);
    lblMail = new QLabel(u"<a href=\"mailto\">%1</a>"_s.arg(TfrmMain::mailAddress()), this);
    // Both labels render their anchor as rich text and allow only link interaction. Their text
    // cannot be selected, and a click emits linkActivated rather than opening anything itself.
    for (QLabel *l : {lblWeb, lblMail}) {
        l->setTextFormat(Qt::RichText);
        l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        top->addWidget(l);
    }
    // The activated href is not used. The lambda reads the address from TfrmMain again.
    connect(lblWeb, &QLabel::linkActivated, this, [] { TfrmMain::openUrl(QUrl(TfrmMain::webSite())); });
    connect(lblMail, &QLabel::linkActivated, this, [] { TfrmMain::openUrl(TfrmMain::mailUrl()); });
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    top->addWidget(box);
}
