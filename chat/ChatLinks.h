#pragma once

#include <QPointer>
#include <QString>

#include "markup/gui/CRichLink.h"

namespace quillon {

class CChatFrame;
class CFileTrans;
class CRichView;

// The links of the conversation window's panes. Each holds what its click
// needs; the pane that shows it owns it.

// A palette picture: its code goes into the input pane.
class CEmoticonLink final : public CRichLink {
  public:
    CEmoticonLink(QString code, CRichView* input) : m_code(std::move(code)), m_input(input) {}
    void OnClick(int start, int end) override;

  private:
    QString m_code;
    QPointer<CRichView> m_input;
};

// "[파일열기]" / "[폴더열기]": the received file, or its folder, opened by the desktop.
class COpenLink final : public CRichLink {
  public:
    explicit COpenLink(QString target) : m_target(std::move(target)) {}
    void OnClick(int start, int end) override;
    const QString& Target() const { return m_target; }

  private:
    QString m_target;
};

// "[수락]", "[거절]" and "[취소]" on file lines: the frame answers or withdraws
// the offer. The transfer is only compared, never used, once the
// conversation no longer lists it.
class CAcceptLink final : public CRichLink {
  public:
    CAcceptLink(CChatFrame* frame, CFileTrans* transfer) : m_frame(frame), m_transfer(transfer) {}
    void OnClick(int start, int end) override;

  private:
    QPointer<CChatFrame> m_frame;
    CFileTrans* m_transfer;
};

class CRefuseLink final : public CRichLink {
  public:
    CRefuseLink(CChatFrame* frame, CFileTrans* transfer) : m_frame(frame), m_transfer(transfer) {}
    void OnClick(int start, int end) override;

  private:
    QPointer<CChatFrame> m_frame;
    CFileTrans* m_transfer;
};

class CCancelLink final : public CRichLink {
  public:
    CCancelLink(CChatFrame* frame, CFileTrans* transfer) : m_frame(frame), m_transfer(transfer) {}
    void OnClick(int start, int end) override;

  private:
    QPointer<CChatFrame> m_frame;
    CFileTrans* m_transfer;
};

}  // namespace quillon
