#pragma once

#include <QFrame>

// The header card of a document window: 520 pixels wide, cream inset by 3 pixels, a 3-pixel
// gray shadow along the right and bottom edges, raised edge around it.
class BillCard : public QFrame {
    Q_OBJECT
public:
    explicit BillCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
