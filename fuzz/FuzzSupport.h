#pragma once

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

namespace quillon::fuzz {

// The application object every target needs once, with traces silenced.
inline void StartApp() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "quillon.trace=false");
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
