// Shared parts of the driving-recorder tests: a language file whose every text
// is "L" and its id (so expected texts read as the formats they come from),
// loaded into the plug-in's own language table.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "termdesk/frame/TermdeskApi.h"

namespace rectest {

// Every id from..to gets "L<id>"; ids in `missing` get no line.
inline std::wstring WriteLabelLanguage(const QTemporaryDir& dir, const std::string& name,
                                       std::initializer_list<int> missing = {}) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream out(path, std::ios::binary);
    out << "[STRING]\r\n";
    auto write = [&](int from, int to) {
        for (int id = from; id <= to; ++id) {
            bool skip = false;
            for (int m : missing) skip = skip || m == id;
            if (!skip) out << id << "=L" << id << "\r\n";
        }
    };
    write(12100, 12110);
    write(12400, 12412);
    write(13300, 13340);
    write(13420, 13432);
    write(20000, 20015);
    write(20100, 20145);
    return std::wstring(path.begin(), path.end());
}

// Loads a label language of its own name, so the table's cache starts afresh.
class LabelLanguage {
public:
    explicit LabelLanguage(std::initializer_list<int> missing = {}) {
        static int serial = 0;
        path = WriteLabelLanguage(dir, "labels" + std::to_string(++serial), missing);
        Dll_SetLangPath(path.c_str());
    }
    QTemporaryDir dir;
    std::wstring path;
};

}  // namespace rectest
