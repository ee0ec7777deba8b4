// Small pieces the host's window shows and orders by.
//   CountOf(n, one, many)   "1 vehicle", "0 vehicles", "2 vehicles": the number
//       and the word in the form that goes with it.
//   NaturalLess(a, b)       the order a person reads names in: runs of digits
//       (0-9) compare by their value ("Depot 2" before "Depot 10"), the rest by
//       letters regardless of case; names that still tie compare exactly, so
//       the order is total.
//   FitOnScreen(window)     a top-level window made no larger than the
//       available geometry of its screen (less the window system's frame) and
//       moved, when needed, so that its frame lies inside it.
// UI thread only for FitOnScreen; the others are pure.
#pragma once

#include <QString>

class QWidget;

namespace fleethost {

QString CountOf(qint64 n, const char* one, const char* many);
bool NaturalLess(const QString& a, const QString& b);
void FitOnScreen(QWidget* window);

}  // namespace fleethost
