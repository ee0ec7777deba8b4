// Real mouse and key input on a CMultiListCtrl's cells and on popup buttons:
// clicks, a cell's check box, double clicks, typing into the in-place editor
// and picking a drop-down cell's choice by keys. Kept apart from the dialog
// headers, since the combo's header and the command frame's both define the
// command message.
#pragma once

#include <QString>

class CMultiListCtrl;
class QWidget;

namespace areatest {
void ClickCell(CMultiListCtrl* list, int row, int column);
// A check box cell's box sits at its left edge.
void ClickBox(CMultiListCtrl* list, int row);
void DoubleClickCell(CMultiListCtrl* list, int row, int column);
// A click in the middle of the control `id` of the dialog.
void ClickButton(QWidget* dlg, int id);
// Types text into the cell's in-place editor and ends the edit with Enter.
void EditCell(CMultiListCtrl* list, int row, int column, const QString& text);
// Picks choice `index` of a drop-down cell by keys.
void ChooseCell(CMultiListCtrl* list, int row, int column, int index);
}  // namespace areatest
