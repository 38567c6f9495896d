#pragma once

#include <QStringView>
#include <optional>

namespace quillon {

// The colour names the mark-up knows (140 of them, searched in order, case
// ignored). Values are 0xRRGGBB.
class ColorNames final {
  public:
    static std::optional<quint32> Find(QStringView name);
    static int Count();
    // Name and value of entry `index` (0 to Count() - 1), in search order.
    static QStringView NameAt(int index);
    static quint32 ValueAt(int index);
};

}  // namespace quillon
