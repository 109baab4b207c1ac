// Code page 936 test texts written in UTF-8 source.
#pragma once

#include <QString>
#include <QStringEncoder>

#include <string>

namespace brisalo::testing {

// Test texts are written in UTF-8 source; the core takes code page 936 bytes.
inline std::string Cp936(const char* utf8) {
  QStringEncoder encoder("windows-936");
  const QByteArray bytes = encoder.encode(QString::fromUtf8(utf8));
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace brisalo::testing
