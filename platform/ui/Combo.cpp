/*
 * Keeps a pointer-wide integer with each combo-box entry by wrapping it in a QVariant as
 * qlonglong, and reads it back through that same type.
 */
#include "platform/ui/Combo.h"

#include <QComboBox>
#include <QVariant>

namespace platform::ui {

int ComboInsertItem(QComboBox* box, int index, const QString& text, intptr_t data) {
    if (box == nullptr) return -1;
    if (index < 0 || index > box->count()) index = box->count();
    box->insertItem(index, text, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(data)));
    return index;
}

int ComboAddItem(QComboBox* box, const QString& text, intptr_t data) {
    if (box == nullptr) return -1;
    return ComboInsertItem(box, box->count(), text, data);
}

// A result of 0 is ambiguous: it may be a stored 0, a null box or an index outside the list.
intptr_t ComboItemData(const QComboBox* box, int index) {
    if (box == nullptr || index < 0 || index >= box->count()) return 0;
    const QVariant v = box->itemData(index);
    return v.isValid() ? static_cast<intptr_t>(v.toLongLong()) : 0;
}

}  // namespace platform::ui
