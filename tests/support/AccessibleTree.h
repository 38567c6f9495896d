#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace quillon::test {

// What a screen reader finds under a window: every node it can act on
// (buttons, fields, check boxes, lists, trees and their items, menu items,
// anything that takes the focus), each described by its role and the object
// or item it stands for, without a name.
inline bool IsInteractive(QAccessibleInterface& node) {
    switch (node.role()) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::EditableText:
        case QAccessible::ComboBox:
        case QAccessible::List:
        case QAccessible::ListItem:
        case QAccessible::Tree:
        case QAccessible::TreeItem:
        case QAccessible::MenuItem:
        case QAccessible::Link:
            return true;
        default:
            return node.state().focusable;
    }
}

inline QString Describe(QAccessibleInterface& node) {
    QString what = QString::number(int(node.role()), 16);
    if (QObject* object = node.object())
        what += QLatin1Char(' ') + QString::fromLatin1(object->metaObject()->className()) +
                QLatin1Char(' ') + object->objectName();
    return what + QLatin1String(" \"") + node.text(QAccessible::Value).left(40) + QLatin1Char('"');
}

// Walks the visible nodes under `root`, depth first, with their depth.
inline void WalkVisible(QAccessibleInterface* node,
                        const std::function<void(QAccessibleInterface&)>& visit, int depth = 0) {
    if (!node || !node->isValid() || depth > 40 || node->state().invisible)
        return;
    visit(*node);
    const int count = node->childCount();
    for (int i = 0; i < count && i < 2000; ++i)
        WalkVisible(node->child(i), visit, depth + 1);
}

// The interactive nodes under `root` that have no name; `seen` counts them all.
inline QStringList UnnamedInteractiveNodes(QObject* root, int* seen = nullptr) {
    QStringList unnamed;
    int count = 0;
    WalkVisible(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface& node) {
        if (!IsInteractive(node))
            return;
        ++count;
        if (node.text(QAccessible::Name).trimmed().isEmpty())
            unnamed << Describe(node);
    });
    if (seen)
        *seen = count;
    return unnamed;
}

}  // namespace quillon::test
