#pragma once

#include <QPointer>
#include <QString>

#include "net/CMsgWnd.h"

class QObject;

namespace quillon {

// The notice that a newer release exists: "신규버젼 : <version>". A single
// click opens the download address on the desktop and asks the owner to
// remove the notice (kRemoveNotice).
class CVer final : public CMsgWnd {
  public:
    static constexpr int kIcon = 143;

    CVer(QString version, QString url, QObject* owner);

    QString ClassName() const override { return QStringLiteral("CVer"); }
    int Icon() const override { return kIcon; }
    QString Text() const override;
    void OnClick() override;

    const QString& Version() const { return m_version; }
    const QString& Url() const { return m_url; }

  private:
    QString m_version;
    QString m_url;
    QPointer<QObject> m_owner;
    bool m_clicked = false;  // one removal request, however many clicks
};

}  // namespace quillon
