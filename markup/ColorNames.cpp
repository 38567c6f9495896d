/*
 * Maps colour names to 0xRRGGBB values through one fixed table. Find walks the table from the
 * start and returns the first entry whose name equals the given one, ignoring case. Count, NameAt
 * and ValueAt let a caller list the same entries by index, in that search order. The table is
 * constexpr and read-only, so lookups share no mutable state.
 */
#include "markup/ColorNames.h"

#include <array>

namespace quillon {
namespace {

// One table row: name points at a UTF-16 literal with static storage, and rgb holds the value as
// 0xRRGGBB.
struct Entry {
    const char16_t* name;
    quint32 rgb;
};

// Order and spelling matter: the first match wins, and older peers and logs
// use these exact names ("Mediumauqamarine", "Lightgrey").
constexpr std::array<Entry, 140> kColors{{
    {u"Aliceblue", 0xF0F8FF},
    {u"Antiquewhite", 0xFAEBD7},
    {u"Aqua", 0x00FFFF},
    {u"Aquamarine", 0x7FFFD4},
    {u"Azure", 0xF0FFFF},
    {u"Beige", 0xF5F5DC},
    {u"Bisque", 0xFFE4C4},
    {u"Black", 0x000000},
    {u"Blanchedalmond", 0xFFEBCD},
    {u"Blue", 0x0000FF},
    {u"Blueviolet", 0x8A2BE2},
    {u"Brown", 0xA52A2A},
    {u"Burlywood", 0xDEB887},
    {u"Cadetblue", 0x5F9EA0},
    {u"Chartreuse", 0x7FFF00},
    {u"Chocolate", 0xD2691E},
    {u"Coral", 0xFF7F50},
    {u"Cornflowerblue", 0x6495ED},
    {u"Cornsilk", 0xFFF8DC},
    {u"Crimson", 0xDC143C},
    {u"Cyan", 0x00FFFF},
    {u"Darkblue", 0x00008B},
    {u"Darkcyan", 0x008B8B},
    {u"Darkgoldenrod", 0xB8860B},
    {u"Darkgray", 0xA9A9A9},
    {u"Darkgreen", 0x006400},
    {u"Darkkhaki", 0xBDB76B},
    {u"Darkmagenta", 0x8B008B},
    {u"Darkolivegreen", 0x556B2F},
    {u"Darkorange", 0xFF8C00},
    {u"Darkorchid", 0x9932CC},
    {u"Darkred", 0x8B0000},
    {u"Darksalmon", 0xE9967A},
    {u"Darkseagreen", 0x8FBC8F},
    {u"Darkslateblue", 0x483D8B},
    {u"Darkslategray", 0x2F4F4F},
    {u"Darkturquoise", 0x00CED1},
    {u"Darkviolet", 0x9400D3},
    {u"Deeppink", 0xFF1493},
    {u"Deepskyblue", 0x00BFFF},
    {u"Dimgray", 0x696969},
    {u"Dodgerblue", 0x1E90FF},
    {u"Firebrick", 0xB22222},
    {u"Floralwhite", 0xFFFAF0},
    {u"Forestgreen", 0x228B22},
    {u"Fuchsia", 0xFF00FF},
    {u"Gainsboro", 0xDCDCDC},
    {u"Ghostwhite", 0xF8F8FF},
    {u"Gold", 0xFFD700},
    {u"Goldenrod", 0xDAA520},
    {u"Gray", 0x808080},
    {u"Green", 0x008000},
    {u"Greenyellow", 0xADFF2F},
    {u"Honeydew", 0xF0FFF0},
    {u"Hotpink", 0xFF69B4},
    {u"Indianred", 0xCD5C5C},
    {u"Indigo", 0x4B0082},
    {u"Ivory", 0xFFFFF0},
    {u"Khaki", 0xF0E68C},
    {u"Lavender", 0xE6E6FA},
    {u"Lavenderblush", 0xFFF0F5},
    {u"Lawngreen", 0x7CFC00},
    {u"Lemonchiffon", 0xFFFACD},
    {u"Lightblue", 0xADD8E6},
    {u"Lightcoral", 0xF08080},
    {u"Lightcyan", 0xE0FFFF},
    {u"Lightgoldenrodyellow", 0xFAFAD2},
    {u"Lightgreen", 0x90EE90},
    {u"Lightgrey", 0xD3D3D3},
    {u"Lightpink", 0xFFB6C1},
    {u"Lightsalmon", 0xFFA07A},
    {u"Lightseagreen", 0x20B2AA},
    {u"Lightskyblue", 0x87CEFA},
    {u"Lightslategray", 0x778899},
    {u"Lightsteelblue", 0xB0C4DE},
    {u"Lightyellow", 0xFFFFE0},
    {u"Lime", 0x00FF00},
    {u"Limegreen", 0x32CD32},
    {u"Linen", 0xFAF0E6},
    {u"Magenta", 0xFF00FF},
    {u"Maroon", 0x800000},
    {u"Mediumauqamarine", 0x66CDAA},
    {u"Mediumblue", 0x0000CD},
    {u"Mediumorchid", 0xBA55D3},
    {u"Mediumpurple", 0x9370D8},
    {u"Mediumseagreen", 0x3CB371},
    {u"Mediumslateblue", 0x7B68EE},
    {u"Mediumspringgreen", 0x00FA9A},
    {u"Mediumturquoise", 0x48D1CC},
    {u"Mediumvioletred", 0xC71585},
    {u"Midnightblue", 0x191970},
    {u"Mintcream", 0xF5FFFA},
    {u"Mistyrose", 0xFFE4E1},
    {u"Moccasin", 0xFFE4B5},
    {u"Navajowhite", 0xFFDEAD},
    {u"Navy", 0x000080},
    {u"Oldlace", 0xFDF5E6},
    {u"Olive", 0x808000},
    {u"Olivedrab", 0x688E23},
    {u"Orange", 0xFFA500},
    {u"Orangered", 0xFF4500},
    {u"Orchid", 0xDA70D6},
    {u"Palegoldenrod", 0xEEE8AA},
    {u"Palegreen", 0x98FB98},
    {u"Paleturquoise", 0xAFEEEE},
    {u"Palevioletred", 0xD87093},
    {u"Papayawhip", 0xFFEFD5},
    {u"Peachpuff", 0xFFDAB9},
    {u"Peru", 0xCD853F},
    {u"Pink", 0xFFC0CB},
    {u"Plum", 0xDDA0DD},
    {u"Powderblue", 0xB0E0E6},
    {u"Purple", 0x800080},
    {u"Red", 0xFF0000},
    {u"Rosybrown", 0xBC8F8F},
    {u"Royalblue", 0x4169E1},
    {u"Saddlebrown", 0x8B4513},
    {u"Salmon", 0xFA8072},
    {u"Sandybrown", 0xF4A460},
    {u"Seagreen", 0x2E8B57},
    {u"Seashell", 0xFFF5EE},
    {u"Sienna", 0xA0522D},
    {u"Silver", 0xC0C0C0},
    {u"Skyblue", 0x87CEEB},
    {u"Slateblue", 0x6A5ACD},
    {u"Slategray", 0x708090},
    {u"Snow", 0xFFFAFA},
    {u"Springgreen", 0x00FF7F},
    {u"Steelblue", 0x4682B4},
    {u"Tan", 0xD2B48C},
    {u"Teal", 0x008080},
    {u"Thistle", 0xD8BFD8},
    {u"Tomato", 0xFF6347},
    {u"Turquoise", 0x40E0D0},
    {u"Violet", 0xEE82EE},
    {u"Wheat", 0xF5DEB3},
    {u"White", 0xFFFFFF},
    {u"Whitesmoke", 0xF5F5F5},
    {u"Yellow", 0xFFFF00},
    {u"YellowGreen", 0x9ACD32},
}};

}  // namespace

// The search is linear over all 140 rows and compares whole names. So "red" and "RED" both find
// Red, but "redd" or a name with a trailing blank finds nothing. Because case is ignored, the
// mixed-case YellowGreen row also matches "yellowgreen". Names that share a value, such as Aqua
// and Cyan, each resolve to their own row.
std::optional<quint32> ColorNames::Find(QStringView name) {
    for (const Entry& entry : kColors) {
        if (name.compare(QStringView(entry.name), Qt::CaseInsensitive) == 0)
            return entry.rgb;
    }
    // No match gives no value; AttributeString then leaves the colour unchanged.
    return std::nullopt;
}

int ColorNames::Count() {
    // Fixed at compile time by the array's declared length; the index range for NameAt and ValueAt
    // is 0 to this count minus one.
    return int(kColors.size());
}

// std::array::at checks the index and throws std::out_of_range outside 0 to 139. A negative index
// turns into a huge size_t through the cast and is rejected the same way.
QStringView ColorNames::NameAt(int index) {
    return QStringView(kColors.at(size_t(index)).name);
}

// Same bounds check as NameAt; the value is returned as stored, with the red byte highest.
quint32 ColorNames::ValueAt(int index) {
    return kColors.at(size_t(index)).rgb;
}

}  // namespace quillon
