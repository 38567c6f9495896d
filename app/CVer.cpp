#include "app/CVer.h"

#include <QObject>
#include <QVariant>

#include "platform/ShellOpen.h"
#include "platform/UserEvent.h"

namespace quillon {

CVer::CVer(QString version, QString url, QObject* owner)
    : m_version(std::move(version)), m_url(std::move(url)), m_owner(owner) {}

QString CVer::Text() const {
    return QStringLiteral("신규버젼 : %1").arg(m_version);
}

void CVer::OnClick() {
    // The removal is posted: this runs inside the notice window's own click.
    if (m_clicked)
        return;
    m_clicked = true;
    ShellOpen(m_url);
    if (m_owner)
        PostUserEvent(m_owner, kRemoveNotice, QVariant::fromValue(static_cast<CMsgWnd*>(this)));
}

}  // namespace quillon
