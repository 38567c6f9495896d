#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quillon::fuzz {

// The application object every target needs once, with traces silenced.
inline void StartApp() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "quillon.trace=false");
}

// A broken promise of the code under test: reported as a crash, so libFuzzer
// keeps the input.
inline void Check(bool holds, const char* what) {
    if (holds)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The input as bytes, and as text the way a peer's UTF-8 is read.
inline QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
inline QString Text(const QByteArray& bytes) {
    return QString::fromUtf8(bytes);
}

// Cuts the input at the first `separator`: the part before it goes to
// `head`, the rest is returned (all of it goes to `head` without one).
inline QByteArray TakeUntil(QByteArray& rest, char separator) {
    const qsizetype at = rest.indexOf(separator);
    if (at < 0) {
        QByteArray all = rest;
        rest.clear();
        return all;
    }
    QByteArray head = rest.first(at);
    rest = rest.sliced(at + 1);
    return head;
}

// A session fed bytes as if its peer had sent them, without a socket.
template <class Session>
class Fed : public Session {
  public:
    using Session::Session;
    void Feed(const uint8_t* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            if (!this->OnByte(static_cast<char>(data[i])))
                break;
    }
};

}  // namespace quillon::fuzz
