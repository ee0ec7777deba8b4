// AlarmList: the window's alarm list, newest first: time, vehicle, device,
// the name and the details the alarm plug-ins gave. It keeps the newest
// kMaxRows rows.
//
// Owned by the main window; UI thread only.
#pragma once

#include <QTreeWidget>

#include "host/HostView.h"

namespace fleethost {

class AlarmList : public QTreeWidget {
public:
    static constexpr int kMaxRows = 1000;

    explicit AlarmList(QWidget* parent = nullptr);
    void Add(const AlarmRow& row);
    int Rows() const { return topLevelItemCount(); }
    // The alarm name of a row (0 is the newest).
    QString NameAt(int row) const;
    // Its details ("-" for none).
    QString DetailAt(int row) const;
};

}  // namespace fleethost
