#pragma once

#include <QMetaType>
#include <QString>

namespace quillon {

// One text message with its font, in either direction.
struct MessageRecord {
    QString senderAccount;
    QString senderName;       // "%20" already turned into spaces
    QString spare;            // the log writer puts the first participant's account here
    QString fontName;         // FN; on the sending side with spaces written "%20"
    QString effects;          // EF: any of B, I, U, S
    quint32 colour = 0;       // CO: 0x00BBGGRR
    quint32 charset = 0;      // CS
    quint32 pitchFamily = 0;  // PF
    QString text;

    bool operator==(const MessageRecord&) const = default;
};

}  // namespace quillon

Q_DECLARE_METATYPE(quillon::MessageRecord)
