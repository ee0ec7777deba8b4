// Combo-box items with their item data (a pointer-wide integer).
//   ComboInsertItem(box, index, text, data)  inserts at the index (an index out of
//       range appends) and sets the data of that entry; returns the index used, -1
//       for a null box.
//   ComboAddItem(box, text, data)  appends; returns the index.
//   ComboItemData(box, index)      the data of the entry, 0 when there is none.
#pragma once

#include <cstdint>

#include <QString>

#include "platform/ui/Export.h"

class QComboBox;

namespace platform::ui {

PLATFORM_UI_API int ComboInsertItem(QComboBox* box, int index, const QString& text, intptr_t data);
PLATFORM_UI_API int ComboAddItem(QComboBox* box, const QString& text, intptr_t data);
PLATFORM_UI_API intptr_t ComboItemData(const QComboBox* box, int index);

}  // namespace platform::ui
