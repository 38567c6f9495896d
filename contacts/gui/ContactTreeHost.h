#pragma once

#include <QString>

class QAction;

namespace quillon {

class ListCommands;

// What the contact tree asks of the main window that owns it. The tree turns
// the user's clicks, keys, drags and edits into these calls; the main window
// decides what they do.
class ContactTreeHost {
  public:
    virtual ~ContactTreeHost() = default;

    // A command of the main window: chosen from an item's context menu, or
    // 32824 (open a conversation) from Enter or a double click.
    virtual void OnTreeCommand(int command) = 0;
    // Sets the enabled and checked state of a context-menu entry for a
    // command, just before the menu shows.
    virtual void UpdateCommandUi(int command, QAction& action) = 0;
    // Where drops (move or copy to a group) and group renames are sent.
    virtual ListCommands& TreeListCommands() = 0;
    // The user finished editing a contact's label: its new custom name.
    virtual void SetCustomName(const QString& account, const QString& name) = 0;
    // A group's expansion changed (event 13): the expand state may be saved.
    virtual void OnGroupExpandChanged(const QString& groupKey) = 0;
};

}  // namespace quillon
