// Draws the default theme's tree and map pictures into a folder (the build's
// bin/Theme/Common/): small 16 x 16 bitmaps on white, which the image lists take as
// transparent, and CommImg.ini with the number of device types. Every picture is
// our own simple drawing: a shape per kind of thing, a colour per state.
//   make_theme_icons <folder>
#include <cstdio>
#include <string>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// Drives both the vehicle loop in main and the COUNT written to CommImg.ini, so the pictures and
// the number stay in step.
constexpr int kDeviceTypes = 19;

enum class Shape { Root, Folder, Team, Camera, Car, Truck, Bus, Person, Handset, Screen, Globe, Phone, User };

// The match is exact and case-sensitive. A name not listed gets dark grey instead of an error, so
// a misspelt state still produces a picture.
QColor StateColour(const std::string& state) {
    if (state == "alarm") return QColor(220, 30, 30);
    if (state == "offline") return QColor(140, 140, 140);
    if (state == "online") return QColor(30, 170, 60);
    if (state == "parkaccon") return QColor(80, 160, 230);
    if (state == "stopaccoff") return QColor(30, 60, 160);
    if (state == "stopaccon") return QColor(235, 160, 20);
    if (state == "IOName") return QColor(150, 60, 200);
    if (state == "in_group") return QColor(20, 140, 140);
    if (state == "talking") return QColor(240, 100, 20);
    if (state == "normal") return QColor(90, 90, 90);
    if (state == "recording") return QColor(200, 20, 60);
    if (state == "videoing") return QColor(30, 150, 90);
    if (state == "record_faild") return QColor(230, 120, 0);
    return QColor(60, 60, 60);
}

// Paints in order, later parts over earlier ones. The one-pixel outline makes a rectangle one
// pixel larger than its numbers: width 11 from x = 2 covers columns 2 to 13.
void Draw(QPainter& p, Shape shape, const QColor& c) {
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    switch (shape) {
        case Shape::Root:
            p.drawRect(2, 2, 11, 11);
            // White is transparent to the image lists, so this inner square becomes a hole with a
            // coloured rim.
            p.setBrush(Qt::white);
            p.drawRect(5, 5, 5, 5);
            break;
        case Shape::Folder:
            p.drawRect(1, 5, 13, 9);
            p.drawRect(1, 3, 5, 2);
            break;
        case Shape::Team:
            p.drawEllipse(1, 2, 6, 6);
            p.drawEllipse(8, 2, 6, 6);
            p.drawRect(1, 9, 13, 5);
            break;
        case Shape::Camera:
            p.drawRect(1, 4, 9, 8);
            p.drawPolygon(QPolygon({QPoint(10, 7), QPoint(14, 4), QPoint(14, 12), QPoint(10, 9)}));
            break;
        case Shape::Car:
            p.drawRect(1, 7, 14, 5);
            p.drawRect(4, 4, 7, 3);
            // The wheels come last because they overlap the lower edge of the body.
            p.setBrush(Qt::black);
            p.drawEllipse(3, 11, 3, 3);
            p.drawEllipse(10, 11, 3, 3);
            break;
        case Shape::Truck:
            p.drawRect(1, 3, 9, 9);
            p.drawRect(10, 6, 5, 6);
            p.setBrush(Qt::black);
            p.drawEllipse(2, 11, 3, 3);
            p.drawEllipse(11, 11, 3, 3);
            break;
        case Shape::Bus:
            p.drawRect(1, 2, 14, 10);
            p.setBrush(Qt::white);
            p.drawRect(3, 4, 10, 3);
            p.setBrush(Qt::black);
            p.drawEllipse(3, 11, 3, 3);
            p.drawEllipse(10, 11, 3, 3);
            break;
        // Both use the same figure, so only the colour passed in tells them apart.
        case Shape::Person:
        case Shape::User:
            p.drawEllipse(5, 1, 6, 6);
            p.drawRect(3, 8, 10, 7);
            break;
        case Shape::Handset:
            p.drawRect(5, 1, 6, 14);
            p.setBrush(Qt::white);
            p.drawRect(6, 3, 4, 5);
            break;
        case Shape::Screen:
            p.drawRect(1, 2, 14, 9);
            p.drawRect(6, 11, 4, 3);
            break;
        case Shape::Globe:
            p.drawEllipse(1, 1, 14, 14);
            // White lines cut the disc into four quarters, with the background showing through.
            p.setPen(QPen(Qt::white, 1));
            p.drawLine(1, 8, 15, 8);
            p.drawLine(8, 1, 8, 15);
            break;
        case Shape::Phone:
            p.drawRoundedRect(4, 1, 8, 14, 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(5, 3, 6, 9);
            break;
    }
}

bool Save(const QString& folder, const std::string& name, Shape shape, const QColor& c) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved; a painter must not still be
        // active on the image at that point.
        QPainter p(&image);
        Draw(p, shape, c);
    }
    return image.save(folder + "/" + QString::fromStdString(name), "BMP");
}

// The shapes repeat every four types: 1, 5 and 9 are cars, 2 a truck, 3 a bus, and multiples of
// four a person. Type 19 leaves 3, so it is a bus.
Shape VehicleShape(int type) {
    switch (type % 4) {
        case 1: return Shape::Car;
        case 2: return Shape::Truck;
        case 3: return Shape::Bus;
        default: return Shape::Person;
    }
}

}  // namespace

// Exit code 2 means a missing argument, 1 that the folder or a file could not be written, and 0
// success, so a build step can stop on failure.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_theme_icons <folder>\n");
        return 2;
    }
    // Must be set before QGuiApplication is constructed, since that is when Qt picks its platform
    // plugin. With "offscreen" the tool runs on a build machine that has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) return 1;
    bool ok = true;
    // The &= operator does not short-circuit, so a failed picture does not keep the later ones
    // from being drawn; the failure only shows in the exit code.
    ok &= Save(folder, "root.bmp", Shape::Root, QColor(40, 80, 160));
    ok &= Save(folder, "group.bmp", Shape::Folder, QColor(240, 200, 60));
    ok &= Save(folder, "team.bmp", Shape::Team, QColor(240, 170, 60));
    for (const char* s : {"normal", "alarm", "recording", "videoing", "record_faild"})
        ok &= Save(folder, std::string("chn_") + s + ".bmp", Shape::Camera, StateColour(s));
    // Seven states for 19 types give 133 files, from 1_alarm.bmp to 19_IOName.bmp.
    const char* states[] = {"alarm", "offline", "online", "parkaccon", "stopaccoff", "stopaccon", "IOName"};
    for (int t = 1; t <= kDeviceTypes; ++t)
        for (const char* s : states)
            ok &= Save(folder, std::to_string(t) + "_" + s + ".bmp", VehicleShape(t), StateColour(s));
    // These get only five of the vehicle states, without stopaccon and IOName: 20 files.
    for (const char* prefix : {"ptt_pc", "ptt_web", "ptt_android", "ptt_ios"})
        for (const char* s : {"alarm", "offline", "online", "parkaccon", "stopaccoff"})
            ok &= Save(folder, std::string(prefix) + "_" + s + ".bmp", Shape::Handset, StateColour(s));
    // The names become file name prefixes, as in PC_online.bmp. Android and IOS share one shape,
    // so their pictures differ in name only.
    const std::pair<const char*, Shape> terminals[] = {
        {"PC", Shape::Screen}, {"WEB", Shape::Globe}, {"Android", Shape::Phone}, {"IOS", Shape::Phone}};
    for (const auto& [name, shape] : terminals)
        for (const char* s : {"online", "in_group", "offline", "talking"})
            ok &= Save(folder, std::string(name) + "_" + s + ".bmp", shape, StateColour(s));
    ok &= Save(folder, "chuan_user.bmp", Shape::User, StateColour("offline"));
    ok &= Save(folder, "chuan_user_online.bmp", Shape::User, StateColour("online"));
    // Binary mode keeps the written \r\n as it is; text mode on Windows would turn it into \r\r\n.
    if (FILE* f = std::fopen((folder.toStdString() + "/CommImg.ini").c_str(), "wb")) {
        std::fprintf(f, "[DEV_TYPE]\r\nCOUNT=%d\r\n", kDeviceTypes);
        std::fclose(f);
    } else {
        ok = false;
    }
    return ok ? 0 : 1;
}
