#pragma once

#include <QString>
#include <memory>

#include "desktop/IdleSource.h"
#include "desktop/away/Away.h"

namespace quillon {

// The idle library loaded into the process. It is only ever loaded by full
// path from a place no other user can change: the file and its folder must
// belong to root or to us and be writable by nobody else; anything else is
// refused, since whatever is loaded runs with the user's rights.
class IdleLibrary final : public IdleSource {
  public:
    // Loads the library at `path` and starts it watching (HookInitiate).
    // Null when the place is unsafe, the file is missing, it does not load or
    // lacks an export; `why` then says which.
    static std::unique_ptr<IdleLibrary> Load(const QString& path, QString* why = nullptr);

    // The program's own copy: beside the executable (the build tree), else in
    // the install tree's private library folder. Empty when neither exists.
    static QString InstalledPath();

    // Whether `path` names a regular file whose folder and self no one but
    // root or the current user can write; `why` says what is wrong.
    static bool IsPrivateFile(const QString& path, QString* why = nullptr);

    ~IdleLibrary() override;
    IdleLibrary(const IdleLibrary&) = delete;
    IdleLibrary& operator=(const IdleLibrary&) = delete;

    bool IsAway(int seconds) override;
    // What HookInitiate answered: whether any idle source was found.
    bool Watching() const { return m_watching; }
    const QString& Path() const { return m_path; }

  private:
    IdleLibrary() = default;

    void* m_handle = nullptr;
    HookInitiateFunction m_hook = nullptr;
    UnHookInitiateFunction m_unhook = nullptr;
    IsAwayFunction m_isAway = nullptr;
    bool m_watching = false;
    QString m_path;
};

}  // namespace quillon
