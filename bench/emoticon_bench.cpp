// Emoticon matching on messages a peer might send: one made of 2,000 codes,
// the same ten times longer (the growth shows the matcher stays linear), and
// a long ordinary text full of brackets and colons that match nothing; then
// the pictures for the 2,000 codes as the conversation window fetches them.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>

#include "markup/Emoticons.h"
#include "resources/EmoticonArt.h"

using namespace quillon;

namespace {

QString Codes(int count) {
    const QStringList codes = {":)", "(h)", "(pi)", ":-(", "(%)", ":'(", "(Y)", ":D"};
    QString text;
    for (int i = 0; i < count; ++i)
        text += codes[i % codes.size()];
    return text;
}

// The best of several runs, in milliseconds.
template <typename F>
double Best(F&& work, int runs = 7) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QString small = Codes(2000);
    const QString large = Codes(20000);
    QString decoys;
    while (decoys.size() < 100000)
        decoys += QStringLiteral("(a) (b: c) x:y ;( (p (au ");

    qsizetype runs = 0;
    const double split2000 = Best([&] { runs += CEmoticonTable::Split(small).size(); });
    const double split20000 = Best([&] { runs += CEmoticonTable::Split(large).size(); });
    const double decoy = Best([&] { runs += CEmoticonTable::Split(decoys).size(); });
    const QList<EmoticonRun> found = CEmoticonTable::Split(small);
    qint64 bytes = 0;
    const double pictures = Best([&] {
        for (const EmoticonRun& run : found)
            bytes += EmoticonPixmap(run.cell).width();
    });

    std::printf("split of %lld characters (2,000 codes): %.3f ms\n",
                static_cast<long long>(small.size()), split2000);
    std::printf("split of %lld characters (20,000 codes): %.3f ms\n",
                static_cast<long long>(large.size()), split20000);
    std::printf("split of %lld characters without codes: %.3f ms\n",
                static_cast<long long>(decoys.size()), decoy);
    std::printf("pictures of 2,000 codes: %.3f ms (%lld runs, %lld px)\n", pictures,
                static_cast<long long>(runs), static_cast<long long>(bytes));
    std::printf("result emoticon_split_2000_codes %.3f ms\n", split2000);
    std::printf("result emoticon_split_growth_10x %.2f ratio\n", split20000 / split2000);
    std::printf("result emoticon_split_100k_plain %.3f ms\n", decoy);
    std::printf("result emoticon_pictures_2000 %.3f ms\n", pictures);
    return 0;
}
