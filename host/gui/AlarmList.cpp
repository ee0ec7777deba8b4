/*
 * Turns alarm rows into tree items, puts them in at the top and drops the oldest from the bottom,
 * so that row 0 is the latest alarm. The readers take their text back from the items, which are
 * the only store.
 */
#include "host/gui/AlarmList.h"

#include <QHeaderView>

namespace fleethost {

namespace {
// The order must match the header labels; kColumns comes last and so is the column count.
enum Column { kTime, kVehicle, kDevice, kName, kDetail, kColumns };
}

AlarmList::AlarmList(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(kColumns);
    setHeaderLabels({"Time", "Vehicle", "Device", "Alarm", "Details"});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    header()->resizeSection(kTime, 140);
    header()->resizeSection(kVehicle, 90);
    header()->resizeSection(kDevice, 80);
    header()->resizeSection(kName, 200);
}

void AlarmList::Add(const AlarmRow& row) {
    auto* item = new QTreeWidgetItem;
    item->setText(kTime, QString::fromStdString(row.time));
    item->setText(kVehicle, QString::fromStdString(row.plate));
    item->setText(kDevice, QString::fromStdString(row.devIdno));
    item->setText(kName, QString::fromStdString(row.name));
    item->setText(kDetail, row.detail.empty() ? QString("-") : QString::fromStdString(row.detail));
    item->setToolTip(kDetail, item->text(kDetail));
    // The tree now owns the item. At 1000 rows this makes 1001, and the loop takes out and deletes
    // the last.
    insertTopLevelItem(0, item);
    while (topLevelItemCount() > kMaxRows) delete takeTopLevelItem(topLevelItemCount() - 1);
}

// An index out of range gives an empty string.
QString AlarmList::NameAt(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(kName) : QString();
}

QString AlarmList::DetailAt(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(kDetail) : QString();
}

}  // namespace fleethost
