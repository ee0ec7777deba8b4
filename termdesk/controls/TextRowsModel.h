// TextRowsModel<Row>: the table model both list controls show, rows of texts
// under columns with a format each. Row is the control's own row record; it
// holds the row's texts in `texts` (one per column, possibly fewer). The
// control that owns the model adds what its rows carry beside the texts.
// UI thread only.
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Text.h"

template <class Row>
class TextRowsModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(formats.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return platform::ui::ToQString(Text(index.row(), index.column()));
    }
    // The text at row and column; empty outside the rows or past the row's texts.
    const std::wstring& Text(int row, int column) const {
        static const std::wstring empty;
        if (row < 0 || static_cast<size_t>(row) >= rows.size() || column < 0) return empty;
        const auto& texts = rows[static_cast<size_t>(row)].texts;
        return static_cast<size_t>(column) < texts.size() ? texts[static_cast<size_t>(column)] : empty;
    }
    void InsertColumn(int at, int format) {
        beginInsertColumns({}, at, at);
        formats.insert(formats.begin() + at, format);
        for (auto& r : rows)
            if (static_cast<size_t>(at) <= r.texts.size()) r.texts.insert(r.texts.begin() + at, std::wstring());
        endInsertColumns();
    }
    void InsertRow(int at, Row row) {
        beginInsertRows({}, at, at);
        rows.insert(rows.begin() + at, std::move(row));
        endInsertRows();
    }
    // False outside the rows and columns.
    bool SetText(int row, int column, const std::wstring& text) {
        if (row < 0 || static_cast<size_t>(row) >= rows.size() || column < 0 ||
            static_cast<size_t>(column) >= formats.size())
            return false;
        auto& texts = rows[static_cast<size_t>(row)].texts;
        if (texts.size() < formats.size()) texts.resize(formats.size());
        texts[static_cast<size_t>(column)] = text;
        const QModelIndex at = index(row, column);
        emit dataChanged(at, at);
        return true;
    }
    void RemoveRow(int row) {
        beginRemoveRows({}, row, row);
        rows.erase(rows.begin() + row);
        endRemoveRows();
    }
    void Clear() {
        beginResetModel();
        rows.clear();
        endResetModel();
    }

    std::vector<int> formats;  // one a column
    std::vector<Row> rows;
};
