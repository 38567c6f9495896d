#pragma once

#include <QList>
#include <QString>

#include "platform/UserEvent.h"

namespace quillon {

// One entry of a notice's context menu; command 0 with no text is a separator.
struct NoticeMenuEntry {
    QString text;
    int command = 0;
    bool enabled = true;
    bool isSeparator() const { return command == 0 && text.isEmpty(); }
};

// A notice shown in the main window's notice strip (mail count, a contact who
// added the user, a new version ...). The object is the notice's state and
// behaviour; the main window gives it a window and paints its one line.
class CMsgWnd : public EventObject {
  public:
    // A notice that is done asks its owner to remove it by posting this; the
    // data is the notice's address as a `CMsgWnd*` (QVariant::fromValue).
    static constexpr EventCode kRemoveNotice = 12;

    ~CMsgWnd() override = default;

    virtual QString ClassName() const { return QStringLiteral("CMsgWnd"); }
    virtual int Icon() const { return 0; }
    virtual QString Text() const { return {}; }
    virtual QList<NoticeMenuEntry> ContextMenu() const { return {}; }
    virtual void OnClick() {}
    virtual void OnDoubleClick() {}
    // A command chosen from the context menu.
    virtual void OnCommand(int) {}
};

}  // namespace quillon
