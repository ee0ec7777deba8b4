// CellEditRule: how a cell of the multi-column list is edited, copied by value into
// the cell and from there into its CXEdit. maxValue and minValue are the same four
// bytes read as a signed 32-bit integer (valueType 1) or a 32-bit float (valueType 2);
// the float accessors read and write those bytes unchanged.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

struct CellEditRule {
    bool editable = false;    // 1: a click on the cell opens the editor
    bool checkRange = false;  // 2: validate type and range when the editor loses the focus
    int maxLength = 10;       // 3: character limit
    int valueType = 1;        // 4: 1 integer, 2 decimal number, other: no numeric check
    int32_t maxValue = 0;     // 5: largest accepted value
    int32_t minValue = 0;     // 6: smallest accepted value
    std::wstring errorTitle;  // 7: balloon title template
    std::wstring errorText;   // 8: balloon text template

    float MaxAsFloat() const { return std::bit_cast<float>(maxValue); }
    float MinAsFloat() const { return std::bit_cast<float>(minValue); }
    void SetFloatRange(float minimum, float maximum) {
        minValue = std::bit_cast<int32_t>(minimum);
        maxValue = std::bit_cast<int32_t>(maximum);
    }
};
