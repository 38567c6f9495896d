/*
 * Declares the mail notice, a CMsgWnd whose strip line shows the sender and whose double click
 * opens the stored web-mail address. ParseNsPayload builds one for each mail notification and
 * posts it to the owner.
 */
#pragma once

#include <QString>

#include "net/CMsgWnd.h"

namespace quillon {

// The e-mail notice: unread count, sender, and the web-mail page a double
// click opens.
class CMsgMail : public CMsgWnd {
  public:
    static constexpr int kIcon = 142;

    CMsgMail(int count, QString sender, QString url)
        : m_count(count), m_sender(std::move(sender)), m_url(std::move(url)) {}

    QString ClassName() const override { return QStringLiteral("CMsgMail"); }
    int Icon() const override { return kIcon; }
    // Empty for the initial unread-count notice, which is built with no sender. For a new mail it
    // is the address in angle brackets.
    QString Text() const override { return m_sender; }
    void OnDoubleClick() override;

    int Count() const { return m_count; }
    const QString& Sender() const { return m_sender; }
    const QString& Url() const { return m_url; }
    void SetSender(const QString& sender) { m_sender = sender; }

  private:
    int m_count;
    QString m_sender;
    QString m_url;
};

}  // namespace quillon
