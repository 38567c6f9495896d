// Cuts arbitrary text into plain runs and emoticons: the runs cover every
// character once, in order, and each emoticon is the one found at its place.
#include "fuzz/FuzzSupport.h"
#include "markup/Emoticons.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::StartApp();
    const QString text = fuzz::Text(fuzz::Bytes(data, size));

    const QList<EmoticonRun> runs = CEmoticonTable::Split(text);
    qsizetype at = 0;
    bool lastPlain = false;
    for (const EmoticonRun& run : runs) {
        fuzz::Check(run.position == at && run.length > 0, "runs leave a gap or overlap");
        if (run.isEmoticon()) {
            fuzz::Check(CEmoticonTable::HasCode(run.cell), "an emoticon without a picture");
            const EmoticonMatch match = CEmoticonTable::Match(text, run.position);
            fuzz::Check(match.cell == run.cell && match.length == run.length,
                        "an emoticon other than the one at its place");
            lastPlain = false;
        } else {
            fuzz::Check(!lastPlain, "two plain runs side by side");
            lastPlain = true;
        }
        at += run.length;
    }
    fuzz::Check(at == text.size(), "runs do not cover the text");
    return 0;
}
