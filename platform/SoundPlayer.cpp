#include "platform/SoundPlayer.h"

#include <canberra.h>
#include <dlfcn.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/DebugTrace.h"
#include "platform/Ticks.h"

namespace quillon {

namespace {

std::function<void(int)>& Player() {
    static std::function<void(int)> player;
    return player;
}

struct SoundInfo {
    const char* resource;
    const char* themeEvent;  // the freedesktop sound theme's name for it
    const char* description;
};

const SoundInfo* Info(int id) {
    static const SoundInfo newMessage{":/quillon/sounds/message.wav", "message-new-instant",
                                      "새 메세지"};
    return id == SoundId::kNewMessage ? &newMessage : nullptr;
}

// libcanberra, opened when the first sound plays: most runs never need it,
// and a machine without it simply stays silent.
class EventSounds {
  public:
    static EventSounds& Instance() {
        static EventSounds sounds;
        return sounds;
    }

    // CA_SUCCESS or a libcanberra error; CA_ERROR_NOTSUPPORTED without the library.
    int PlayEvent(quint32 id, const char* event, const char* description) {
        if (!m_context)
            return CA_ERROR_NOTSUPPORTED;
        return m_play(m_context, id, CA_PROP_EVENT_ID, event, CA_PROP_EVENT_DESCRIPTION,
                      description, nullptr);
    }
    int PlayFile(quint32 id, const QByteArray& file, const char* description) {
        if (!m_context)
            return CA_ERROR_NOTSUPPORTED;
        return m_play(m_context, id, CA_PROP_MEDIA_FILENAME, file.constData(),
                      CA_PROP_EVENT_DESCRIPTION, description, nullptr);
    }

  private:
    static void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

    // Without a sound card ALSA writes its complaints to standard error at
    // every sound; silence is all the user should notice.
    static void QuietAlsa() {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (!alsa)
            return;
        if (const auto set =
                reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
            set(&IgnoreAlsaError);
    }

    using Create = int (*)(ca_context**);
    using ChangeProps = int (*)(ca_context*, ...);
    using Play = int (*)(ca_context*, uint32_t, ...);

    EventSounds() {
        QuietAlsa();
        void* library = ::dlopen("libcanberra.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (!library) {
            DebugTrace(QStringLiteral("PlaySound: no sound library (%1)\n")
                           .arg(QString::fromLocal8Bit(::dlerror())));
            return;
        }
        const auto create = reinterpret_cast<Create>(::dlsym(library, "ca_context_create"));
        const auto change =
            reinterpret_cast<ChangeProps>(::dlsym(library, "ca_context_change_props"));
        m_play = reinterpret_cast<Play>(::dlsym(library, "ca_context_play"));
        if (!create || !change || !m_play || create(&m_context) != CA_SUCCESS) {
            m_context = nullptr;
            return;
        }
        change(m_context, CA_PROP_APPLICATION_NAME, "quillon", CA_PROP_APPLICATION_ID,
               "org.quillon.Quillon", CA_PROP_APPLICATION_ICON_NAME, "quillon", nullptr);
        // The library stays loaded for the rest of the run, and so does the
        // context: destroying it would cut a sound short.
    }

    ca_context* m_context = nullptr;
    Play m_play = nullptr;
};

}  // namespace

SoundOutcome PlaySoundNow(int id) {
    const SoundInfo* info = Info(id);
    if (!info)
        return SoundOutcome::kSilent;
    EventSounds& sounds = EventSounds::Instance();
    const int theme = sounds.PlayEvent(quint32(id), info->themeEvent, info->description);
    if (theme == CA_SUCCESS)
        return SoundOutcome::kThemeSound;
    // Only a theme without the sound falls back; no device stays silent.
    if (theme == CA_ERROR_NOTFOUND) {
        const QString file = SoundFile(id);
        if (!file.isEmpty() &&
            sounds.PlayFile(quint32(id), QFile::encodeName(file), info->description) == CA_SUCCESS)
            return SoundOutcome::kOwnSound;
    }
    return SoundOutcome::kSilent;
}

void PlaySound(int id) {
    if (Player()) {
        Player()(id);
        return;
    }
    // A burst of messages rings once: a sound does not start again while the
    // previous one of the same id is still playing.
    constexpr quint64 kRingMs = 300;
    static QHash<int, quint64> lastStart;
    const quint64 now = TickCount();
    if (const auto it = lastStart.constFind(id); it != lastStart.constEnd() && now - *it < kRingMs)
        return;
    lastStart.insert(id, now);
    PlaySoundNow(id);
}

QByteArray SoundWave(int id) {
    const SoundInfo* info = Info(id);
    if (!info)
        return {};
    QFile file(QString::fromLatin1(info->resource));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString SoundFile(int id) {
    const SoundInfo* info = Info(id);
    if (!info)
        return {};
    const QString name = QFileInfo(QString::fromLatin1(info->resource)).fileName();
    const QString installed =
        QDir::cleanPath(ExecutableDir() + QStringLiteral("../share/quillon/sounds/") + name);
    if (QFileInfo::exists(installed))
        return installed;
    const QString cached = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                           QStringLiteral("/quillon/sounds/") + name;
    const QByteArray wave = SoundWave(id);
    if (QFileInfo(cached).size() == wave.size())
        return cached;
    if (!MakePrivateDir(QFileInfo(cached).absolutePath()) || !WriteFileAtomically(cached, wave).ok)
        return {};
    return cached;
}

void SetSoundPlayer(std::function<void(int)> player) {
    Player() = std::move(player);
}

}  // namespace quillon
