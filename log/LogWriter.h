#pragma once

#include <QDateTime>
#include <QString>

#include "conv/MessageRecord.h"

namespace quillon {

enum class LogWriteResult {
    kWritten,
    kNoFolder,         // the log folder is not an existing directory
    kRefusedTemplate,  // the name template climbs out of the log folder
    kOpenFailed,
    kWriteFailed,  // nothing of the record stayed in the file
};

// Appends conversation records to the log files under one folder. A record
// goes in whole with one write or not at all (a short write is cut off
// again), so a full disk never leaves half a record behind; a new (empty)
// file starts with the byte-order mark FF FE; existing files are never
// truncated.
class LogWriter final {
  public:
    LogWriter(QString folder, QString nameTemplate, QString ownAccount);

    // The file a record with this partner goes to at `now`; empty when the
    // template climbs out.
    QString FilePath(const QString& partnerAccount, const QDateTime& now) const;

    // Writes `record` (sender name and account, the text; `spare` names the
    // partner for {FID}) stamped with `now`. Failures are traced, and said in
    // `why` (the file and the system's reason) when it is given.
    LogWriteResult Append(const MessageRecord& record, const QDateTime& now,
                          QString* why = nullptr) const;

    // Puts what was appended to `file` on the disk, and its folder's entry for
    // it; false (with the reason in `why`) when the system reports that it
    // could not.
    static bool Sync(const QString& file, QString* why = nullptr);

  private:
    QString m_folder;
    QString m_template;
    QString m_ownAccount;
};

}  // namespace quillon
