#pragma once

// What the benchmarks share: the median of their rounds and their numeric
// command-line options.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace quillon::bench {

// The middle value; for an even count, the mean of the two middle ones.
inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The number after `name` ("--runs 7"), at least 1; `fallback` when the
// option is not given.
inline int CountOption(const QStringList& arguments, const QString& name, int fallback) {
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    return std::max(1, arguments.at(at + 1).toInt());
}

}  // namespace quillon::bench
