#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "markup/RichFormat.h"
#include "markup/gui/CRichLink.h"

class QMenu;

namespace quillon {

// A character range of a view's document: [start, end).
struct RichRange {
    int start = 0;
    int end = 0;
    friend bool operator==(const RichRange&, const RichRange&) = default;
};

// A rich text pane driven by the attribute mark-up (AttributeString): callers
// describe the look of the next text with SetAttributes and append it; they
// never build Qt formats themselves. The view keeps a current character and
// paragraph format that change only through attribute keys and BeginLink /
// EndLink.
//
// Links and clickable pictures carry a CRichLink the view owns; a click calls
// its OnClick with the link's character range and emits linkClicked. Link text
// is protected: in an editable view the user cannot change or delete it.
//
// Appends never add to the undo history, and never move a view the user has
// scrolled up; while the user is at the bottom a view whose AutoScroll() is true
// stays at the bottom as text arrives.
class CRichView : public QTextEdit {
    Q_OBJECT

  public:
    explicit CRichView(QWidget* parent = nullptr);
    ~CRichView() override;

    // Parses the attribute string into the current formats; writes nothing.
    void SetAttributes(const QString& attributes);
    // SetAttributes, then makes the current character format the view's
    // default (what typed text takes) and applies the paragraph format to the
    // current paragraph.
    void SetDefaultAttributes(const QString& attributes);

    // Appends the text at the end in the current formats ("\n" breaks lines).
    void AppendText(const QString& text);
    // Replaces the whole content with the text in the current formats; an
    // empty text clears the pane (pictures included).
    void SetText(const QString& text);
    // Replaces the selection with the text in the current character format
    // (turns a link that was acted on into plain text in place).
    void ReplaceSelection(const QString& text);

    // Starts a link: text appended until EndLink joins it. The view takes the
    // link and returns it (for BeginLink(CRichLink*) or InsertBitmap later).
    CRichLink* BeginLink(std::unique_ptr<CRichLink> link);
    // Starts a link to an object this view already holds; a null or unknown
    // one gives link-styled text that clicks nowhere.
    void BeginLink(CRichLink* link);
    void EndLink();

    // Inserts the picture at the end, unscaled, in the current paragraph
    // format; a click on it calls the link (which may be null). False when the
    // picture is empty.
    bool InsertBitmap(const QImage& picture, std::unique_ptr<CRichLink> link = nullptr);
    bool InsertBitmap(const QImage& picture, CRichLink* link);
    bool InsertBitmap(const QPixmap& picture, std::unique_ptr<CRichLink> link = nullptr);
    bool InsertBitmap(const QPixmap& picture, CRichLink* link);

    // The plain text of the pane (pictures left out); `clear` empties the pane
    // afterwards. The caret ends at position 0.
    QString GetText(bool clear = false);

    // Selection and ranges, in document positions.
    void SetSelection(int start, int end);  // never scrolls
    RichRange GetSelection() const;
    int TextLength() const;  // the position after the last character
    QString TextInRange(RichRange range) const;

    // The link whose text (or picture) holds the character at `position`.
    CRichLink* LinkAt(int position) const;
    std::optional<RichRange> LinkRangeAt(int position) const;
    // Every range of the document that carries this link, in order.
    std::vector<RichRange> LinkRanges(const CRichLink* link) const;
    // The positive number the view knows a link by (0 for one it does not hold).
    int LinkNumber(const CRichLink* link) const;
    CRichLink* FindLink(int number) const;

    const RichCharFormat& CurrentCharFormat() const { return m_char; }
    const RichParaFormat& CurrentParaFormat() const { return m_para; }

    // Appends to a read-only pane are laid out together on the next turn of
    // the event loop (or before the pane handles any event), so a message of
    // thousands of pictures costs one layout, not thousands. Flush lays them
    // out now (before reading geometry such as cursorRect).
    void Flush();

    // Whether the user sees the end of the document.
    bool IsAtBottom() const;
    void ScrollToBottom();
    void ScrollToTop();

    // Without subclassing: the answer of the base AutoScroll() (false at
    // creation) and the items of the context menu (none at creation).
    void SetAutoScroll(bool on);
    void SetContextMenuFiller(std::function<void(QMenu&)> filler);

    // The formats the view writes with, as Qt sees them (for derived panes).
    QTextCharFormat ToQtCharFormat(const RichCharFormat& format) const;
    static QTextBlockFormat ToQtBlockFormat(const RichParaFormat& format);

    // Re-applies the current character and paragraph formats to the whole
    // content and keeps the selection (pasted text takes the pane's font).
    void ApplyCurrentFormatToAll();

  signals:
    // After the link's OnClick, if the view still exists.
    void linkClicked(quillon::CRichLink* link, int start, int end);

  protected:
    virtual void FillContextMenu(QMenu& menu);
    // Whether appends keep the pane at the bottom while the user is there.
    virtual bool AutoScroll() const;
    // What Ctrl+V (and Shift+Insert) does: the base inserts the clipboard's
    // plain text in the current typing format.
    virtual void Paste();

    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    int EnterLink(std::unique_ptr<CRichLink> link);
    int NumberAt(int position) const;
    bool Touches(RichRange range) const;
    bool EditTouchesLink(QKeyEvent* event) const;
    bool InsertionInsideLink(int position) const;
    void InsertPlainText(const QString& text);
    QTextCursor EndCursor() const;
    void BeginBatch();
    void ApplyParagraph(QTextCursor& cursor);
    bool InsertPicture(const QVariant& picture, const QString& key, QSizeF size, int number);
    QTextCharFormat CharFormatFor(const RichCharFormat& format, int linkNumber) const;
    QTextCharFormat TypingFormat() const;
    int CharAt(QPoint viewportPoint) const;
    void SetCursorKeepingScroll(const QTextCursor& cursor);
    void ClearContent();
    void OnScrollValue(int value);
    void OnScrollRange(int min, int max);

    RichCharFormat m_char;
    RichParaFormat m_para;
    int m_linkNumber = 0;  // the BeginLink in force, 0 outside one

    std::vector<std::unique_ptr<CRichLink>> m_links;  // number = index + 1
    std::unordered_map<const CRichLink*, int> m_linkNumbers;

    QHash<QString, QString> m_pictureNames;  // resource name by picture cache key
    int m_nextPicture = 0;
    std::optional<RichCharFormat> m_typing;  // set by SetDefaultAttributes

    QTextCursor m_batch;  // holds the open edit block while m_batchOpen
    bool m_batchOpen = false;

    bool m_autoScroll = false;
    bool m_followBottom = true;
    bool m_scrolling = false;  // our own scroll-bar changes
    bool m_pressOnLink = false;
    bool m_handCursor = false;
    std::function<void(QMenu&)> m_menuFiller;
};

}  // namespace quillon
