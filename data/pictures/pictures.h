// The resource paths of the pictures in this folder.
#pragma once

#include <QString>

namespace brisalo {

// Resource path of a picture of this folder, e.g. Picture("emblem48.png").
inline QString Picture(const QString& name) { return QStringLiteral(":/pictures/") + name; }

}  // namespace brisalo
