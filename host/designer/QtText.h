// QtText: the designer's strings between the class library (UTF-8
// std::string) and Qt (QString).
#pragma once

#include <QString>
#include <string>

namespace korvane::designer {

inline QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

inline std::string S(const QString& Text) {
  return Text.toStdString();
}

}  // namespace korvane::designer
