#pragma once

#include "mdiwindow.h"
#include "uploadarchive.h"

#include <QList>

class ListGrid;
class QLabel;
class QSpinBox;
class QToolBar;

// "上传档案": every scan file brought in (text file, terminal, DT900), newest first, as the upload
// archive keeps it. A chosen file is imported again into the holding area (it keeps each barcode
// once, so nothing is held twice); files of older months are removed only when asked.
class TfrmUploads : public MdiWindow {
    Q_OBJECT
public:
    explicit TfrmUploads(const WindowContext &context, QWidget *parent = nullptr);

    void RefreshList();
    // Imports the file of the current row again; says how many barcodes were new and how many
    // already held.
    void reimport();
    void openFolder();
    // Asks, then removes the files of the months before the number in spinMonths.
    void prune();

    // The archived file of a row of the grid.
    const UploadArchive::Entry &entry(int sourceRow) const { return entries_.at(sourceRow); }
    int entryCount() const { return int(entries_.size()); }

    static constexpr int kFileColumn = 5;

    QToolBar *toolBar = nullptr;
    QLabel *lblMonths = nullptr;
    QSpinBox *spinMonths = nullptr; // months kept by 清理 besides this one
    ListGrid *grid = nullptr;

private:
    QList<UploadArchive::Entry> entries_; // one a source row of the grid
};
