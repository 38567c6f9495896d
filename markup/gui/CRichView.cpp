/*
 * Implements a QTextEdit pane that writes text and pictures through two current formats, m_char
 * and m_para. Attribute strings and BeginLink/EndLink set those formats, and CharFormatFor and
 * ToQtBlockFormat turn them into Qt formats at each append. Links are kept in m_links and known by
 * number (index + 1). Each linked character or picture carries its number as a format property,
 * and lookups, clicks and edit blocking read it back from the document's fragments. Appends to a
 * read-only pane join one open edit block that Flush closes on the next event or queued call, so
 * layout happens once. Scroll handling keeps a reader at the bottom while content grows, and the
 * key, input-method, paste and drop handlers refuse edits that would change link text.
 */
#include "markup/gui/CRichView.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>

#include "markup/AttributeString.h"
#include "resources/Contrast.h"

namespace quillon {
namespace {

// The link number a character (or picture) carries; 0 for none.
constexpr int kLinkNumberProperty = QTextFormat::UserProperty + 0x51;

// Largest sizes we lay out: a setting edited by hand must not freeze the pane.
constexpr qreal kMaxPointSize = 1638;
constexpr qreal kMaxIndentPixels = 4000;

// Twips to device-independent pixels (1440 twips per inch, 96 pixels per inch).
qreal TwipsToPixels(qint64 twips) {
    // Example: 180 twips gives 12 pixels, while 100,000 twips would give about 6667 and is clamped
    // to 4000.
    return std::clamp(qreal(twips) / 15.0, -kMaxIndentPixels, kMaxIndentPixels);
}

// Text from outside the program must not reach the document's structure:
// frame markers and the picture placeholder are replaced, CR LF is one break.
QString Normalised(const QString& text) {
    QString out = text;
    // CR LF pairs are collapsed first, so the loop below does not turn each pair into two breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : out) {
        switch (c.unicode()) {
            case u'\r':
                c = u'\n';
                break;
            case 0xFDD0:  // QTextBeginningOfFrame
            case 0xFDD1:  // QTextEndOfFrame
            case QChar::ObjectReplacementCharacter:
                c = QChar::ReplacementCharacter;
                break;
            default:
                break;
        }
    }
    return out;
}

// Makes programmatic edits leave no undo history (and cost none), restoring
// the user's ability to undo their own typing afterwards.
class NoUndo {
  public:
    // Remembers whether undo was on, so a nested NoUndo finds it already off and does not turn it
    // back on early.
    explicit NoUndo(QTextDocument* document)
        : m_document(document), m_was(document->isUndoRedoEnabled()) {
        if (m_was)
            m_document->setUndoRedoEnabled(false);
    }
    ~NoUndo() {
        if (m_was)
            m_document->setUndoRedoEnabled(true);
    }
    // Copies are refused so that exactly one object restores the flag.
    NoUndo(const NoUndo&) = delete;
    NoUndo& operator=(const NoUndo&) = delete;

  private:
    QTextDocument* m_document;
    bool m_was;
};

// A positive number marks a character or picture as part of a link; an unset property reads as 0.
bool IsLinkFormat(const QTextCharFormat& format) {
    return format.intProperty(kLinkNumberProperty) > 0;
}

}  // namespace

CRichView::CRichView(QWidget* parent) : QTextEdit(parent) {
    // The default face at 9 points is the pane's base font until attributes arrive.
    QFont font(m_char.face);
    font.setPointSize(9);
    setFont(font);
    setAcceptRichText(false);
    // The mark-up's colours (grey notices, black text by default, the colours
    // senders choose) are meant for a light page: on a dark desktop the page
    // stays light so that they can be read.
    if (IsDarkPalette(palette())) {
        QPalette page = palette();
        page.setColor(QPalette::Base, Qt::white);
        page.setColor(QPalette::Text, Qt::black);
        // The link colour came from the dark palette, so it is adjusted against the white page
        // with ReadableOn.
        page.setColor(QPalette::Link, ReadableOn(Qt::white, page.color(QPalette::Link)));
        setPalette(page);
    }
    // Mouse tracking delivers mouseMoveEvent without a pressed button, so the hand cursor can
    // follow links.
    viewport()->setMouseTracking(true);
    // Value changes record whether the reader is at the bottom, and range changes keep such a
    // reader there.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CRichView::OnScrollValue);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &CRichView::OnScrollRange);
}

CRichView::~CRichView() = default;

// ---- formats

void CRichView::SetAttributes(const QString& attributes) {
    // Only m_char and m_para change; the document is untouched until the next append.
    AttributeString::Apply(attributes, m_char, m_para);
}

void CRichView::SetDefaultAttributes(const QString& attributes) {
    SetAttributes(attributes);
    // The typing format never carries the link effect, so typed text is not styled as a link even
    // when the attributes started one.
    RichCharFormat typing = m_char;
    typing.Set(RichCharFormat::kLink, false);
    m_typing = typing;
    const QTextCharFormat format = CharFormatFor(typing, 0);
    // Any open batch is closed before the document-wide font and palette changes below.
    Flush();
    document()->setDefaultFont(format.font());
    // Without kAutoColor, the chosen colour becomes the palette's Text colour, so text with no
    // explicit colour shows in it.
    if (!typing.Has(RichCharFormat::kAutoColor)) {
        QPalette p = palette();
        p.setColor(QPalette::Text, format.foreground().color());
        setPalette(p);
    }
    NoUndo noUndo(document());
    QTextCursor cursor = textCursor();
    // With a selection, setCurrentCharFormat would restyle the selected text, so only a bare caret
    // takes the format.
    if (!cursor.hasSelection())
        setCurrentCharFormat(format);
    cursor.setBlockFormat(ToQtBlockFormat(m_para));
}

QTextCharFormat CRichView::ToQtCharFormat(const RichCharFormat& format) const {
    return CharFormatFor(format, 0);
}

// Builds a fresh format from every field, so anything not set here falls back to the document
// default; linkNumber 0 styles link text without making it clickable.
QTextCharFormat CRichView::CharFormatFor(const RichCharFormat& format, int linkNumber) const {
    QTextCharFormat q;
    q.setFontFamilies({format.face});
    // Heights are in twips, so 180 gives 9 points; 0 or a negative height leaves the size unset,
    // and huge values stop at kMaxPointSize.
    if (format.height > 0)
        q.setFontPointSize(std::min(format.height / 20.0, kMaxPointSize));
    q.setFontWeight(format.Has(RichCharFormat::kBold) ? QFont::Bold : QFont::Normal);
    q.setFontItalic(format.Has(RichCharFormat::kItalic));
    q.setFontStrikeOut(format.Has(RichCharFormat::kStrikeout));
    // Link text is always underlined, whatever its own underline effect.
    q.setFontUnderline(format.Has(RichCharFormat::kUnderline) || format.Has(RichCharFormat::kLink));
    if (format.Has(RichCharFormat::kLink)) {
        // The link colour takes precedence over any chosen colour.
        q.setForeground(palette().color(QPalette::Link));
        if (linkNumber > 0) {
            q.setAnchor(true);
            // The href is only a marker; clicks are resolved from kLinkNumberProperty, which the
            // code here reads instead of the href.
            q.setAnchorHref(QStringLiteral("RichLink:%1:").arg(linkNumber));
            q.setProperty(kLinkNumberProperty, linkNumber);
        }
    } else if (!format.Has(RichCharFormat::kAutoColor)) {
        q.setForeground(QColor(ColorRefRed(format.color), ColorRefGreen(format.color),
                               ColorRefBlue(format.color)));
    }
    return q;
}

QTextBlockFormat CRichView::ToQtBlockFormat(const RichParaFormat& format) {
    QTextBlockFormat q;
    // Later lines sit at start + offset; the first line at start.
    const qreal start = TwipsToPixels(format.startIndent);
    const qreal rest = TwipsToPixels(qint64(format.startIndent) + format.offset);
    // Qt puts every line at leftMargin and adds textIndent to the first, so left is the later
    // lines' indent and textIndent is the difference. If either indent is negative, later lines
    // sit at 0 and the first line at its start when that is positive. Example: start 0 and offset
    // 360 twips give left 24 px and textIndent -24, a hanging indent.
    const qreal left = std::max<qreal>(0, std::min(start, rest) < 0 ? 0 : rest);
    q.setLeftMargin(left);
    q.setTextIndent(std::max<qreal>(0, start) - left);
    q.setRightMargin(std::max<qreal>(0, TwipsToPixels(format.rightIndent)));
    // Any other alignment value, including an unknown one, lays out left.
    switch (format.alignment) {
        case RichParaFormat::kRight:
            q.setAlignment(Qt::AlignRight);
            break;
        case RichParaFormat::kCenter:
            q.setAlignment(Qt::AlignHCenter);
            break;
        default:
            q.setAlignment(Qt::AlignLeft);
            break;
    }
    return q;
}

// Before SetDefaultAttributes has run, typed text takes the current format minus the link effect.
QTextCharFormat CRichView::TypingFormat() const {
    if (m_typing)
        return CharFormatFor(*m_typing, 0);
    RichCharFormat plain = m_char;
    plain.Set(RichCharFormat::kLink, false);
    return CharFormatFor(plain, 0);
}

// ---- writing

void CRichView::ApplyParagraph(QTextCursor& cursor) {
    // Setting an equal format still relays the paragraph out; most appends
    // continue the paragraph they are in.
    const QTextBlockFormat wanted = ToQtBlockFormat(m_para);
    if (cursor.blockFormat() != wanted)
        cursor.setBlockFormat(wanted);
}

// Uses a fresh cursor, not the user's, so appends leave the caret and selection where they are.
QTextCursor CRichView::EndCursor() const {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    return cursor;
}

void CRichView::BeginBatch() {
    // An editable pane is not batched: it closes any open batch and edits at once.
    if (!isReadOnly()) {
        Flush();
        return;
    }
    // Appends that come before the queued Flush join the block that is already open.
    if (m_batchOpen)
        return;
    // A reading pane keeps no undo history at all, so the batch below never
    // meets the undo stack.
    if (document()->isUndoRedoEnabled())
        document()->setUndoRedoEnabled(false);
    // The appends' own edit blocks nest inside this one, and the document lays out again only when
    // this block ends.
    m_batch = QTextCursor(document());
    m_batch.beginEditBlock();
    m_batchOpen = true;
    // The call is queued, so the block closes on the next turn of the event loop even if no other
    // event arrives.
    QMetaObject::invokeMethod(this, &CRichView::Flush, Qt::QueuedConnection);
}

void CRichView::Flush() {
    if (!m_batchOpen)
        return;
    // The flag drops before endEditBlock, so a Flush reached during the relayout returns at once.
    m_batchOpen = false;
    m_batch.endEditBlock();
    m_batch = QTextCursor();
}

bool CRichView::event(QEvent* event) {
    // Every event except the queued call that flushes anyway closes the batch first, so input,
    // painting and resizes meet the finished layout.
    if (m_batchOpen && event->type() != QEvent::MetaCall)
        Flush();
    return QTextEdit::event(event);
}

bool CRichView::viewportEvent(QEvent* event) {
    // Viewport events such as paint and mouse do not pass through event(), so they flush here too.
    Flush();
    return QTextEdit::viewportEvent(event);
}

void CRichView::AppendText(const QString& text) {
    // kAutoColor stays cleared in m_char, so text appended from now on takes m_char's explicit
    // colour.
    m_char.Set(RichCharFormat::kAutoColor, false);
    BeginBatch();
    NoUndo noUndo(document());
    QTextCursor cursor = EndCursor();
    cursor.beginEditBlock();
    // The current paragraph format is applied before inserting, so the new text lands under it.
    ApplyParagraph(cursor);
    cursor.insertText(Normalised(text), CharFormatFor(m_char, m_linkNumber));
    cursor.endEditBlock();
    // A typing pane keeps its caret after what was added; a reading pane
    // keeps the user's selection.
    if (!isReadOnly())
        SetCursorKeepingScroll(cursor);
}

void CRichView::ClearContent() {
    Flush();
    NoUndo noUndo(document());
    if (!m_pictureNames.isEmpty()) {
        // Only clearing the document lets go of its pictures.
        const QFont font = document()->defaultFont();
        document()->clear();
        document()->setDefaultFont(font);
        // The names are emptied with the resources, so a later picture with the same cache key is
        // added again rather than pointing at a resource that is gone.
        m_pictureNames.clear();
    } else {
        // Without pictures, removing the text leaves the document and its settings in place.
        QTextCursor cursor(document());
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
    }
}

void CRichView::SetText(const QString& text) {
    ClearContent();
    NoUndo noUndo(document());
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setBlockFormat(ToQtBlockFormat(m_para));
    // The block's own char format is set too, so an empty text still leaves the block and caret in
    // the current font.
    cursor.setBlockCharFormat(CharFormatFor(m_char, 0));
    cursor.insertText(Normalised(text), CharFormatFor(m_char, m_linkNumber));
    cursor.endEditBlock();
    if (!isReadOnly())
        SetCursorKeepingScroll(cursor);
    // After an empty text, the caret takes the default typing format rather than the last written
    // one.
    if (text.isEmpty() && m_typing)
        setCurrentCharFormat(CharFormatFor(*m_typing, 0));
}

void CRichView::ReplaceSelection(const QString& text) {
    Flush();
    NoUndo noUndo(document());
    QTextCursor cursor = textCursor();
    // Uses the user's cursor, so with no selection the text goes in at the caret.
    cursor.insertText(Normalised(text), CharFormatFor(m_char, m_linkNumber));
    SetCursorKeepingScroll(cursor);
}

QString CRichView::GetText(bool clear) {
    QString text = document()->toPlainText();
    // Each picture is one U+FFFC in the plain text, and removing it leaves only the words.
    text.remove(QChar::ObjectReplacementCharacter);
    if (clear) {
        ClearContent();
        if (m_typing)
            setCurrentCharFormat(CharFormatFor(*m_typing, 0));
    }
    QTextCursor cursor = textCursor();
    // The caret goes to the start in both cases, without scrolling the view.
    cursor.setPosition(0);
    SetCursorKeepingScroll(cursor);
    return text;
}

void CRichView::ApplyCurrentFormatToAll() {
    Flush();
    NoUndo noUndo(document());
    const QTextCursor kept = textCursor();
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    // Replaces every character's whole format with one built with link number 0.
    all.setCharFormat(CharFormatFor(m_char, 0));
    all.setBlockFormat(ToQtBlockFormat(m_para));
    SetCursorKeepingScroll(kept);
}

// ---- links

int CRichView::EnterLink(std::unique_ptr<CRichLink> link) {
    // A null link gets number 0, which means "no link" everywhere below.
    if (!link)
        return 0;
    const CRichLink* key = link.get();
    if (const auto found = m_linkNumbers.find(key); found != m_linkNumbers.end())
        return found->second;
    m_links.push_back(std::move(link));
    // Numbers are dense and start at 1: the third link entered gets 3 and sits at m_links[2].
    const int number = int(m_links.size());
    m_linkNumbers.emplace(key, number);
    return number;
}

CRichLink* CRichView::BeginLink(std::unique_ptr<CRichLink> link) {
    // Goes through the number and back, so a null link yields a null return and link-styled text
    // with number 0.
    const int number = EnterLink(std::move(link));
    CRichLink* entered = FindLink(number);
    BeginLink(entered);
    return entered;
}

void CRichView::BeginLink(CRichLink* link) {
    m_char.Set(RichCharFormat::kLink, true);
    // An unknown pointer gives number 0: the text looks like a link, but clicks and edit blocking
    // ignore it.
    m_linkNumber = LinkNumber(link);
}

void CRichView::EndLink() {
    m_char.Set(RichCharFormat::kLink, false);
    m_linkNumber = 0;
}

int CRichView::LinkNumber(const CRichLink* link) const {
    if (!link)
        return 0;
    const auto found = m_linkNumbers.find(link);
    return found == m_linkNumbers.end() ? 0 : found->second;
}

CRichLink* CRichView::FindLink(int number) const {
    // Out-of-range numbers, including 0 and negatives, give null.
    if (number <= 0 || number > int(m_links.size()))
        return nullptr;
    return m_links[size_t(number - 1)].get();
}

// Scans the fragments of the block that holds position; a position that no fragment contains gives
// 0.
int CRichView::NumberAt(int position) const {
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.contains(position))
            return fragment.charFormat().intProperty(kLinkNumberProperty);
    }
    return 0;
}

CRichLink* CRichView::LinkAt(int position) const {
    return FindLink(NumberAt(position));
}

// Joins adjacent fragments with the same link number into runs within one block and returns the
// run that holds position. Example: fragments [10,14) and [14,20), both numbered 3 but split by a
// format change, give [10,20) for position 16.
std::optional<RichRange> CRichView::LinkRangeAt(int position) const {
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    std::optional<RichRange> run;  // the run of fragments with one number around position
    int runNumber = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const int number = format.intProperty(kLinkNumberProperty);
        const int start = fragment.position();
        const int end = start + fragment.length();
        // A linked picture under position is returned alone, as its one character.
        if (fragment.contains(position) && number > 0 && format.isImageFormat())
            return RichRange{position, position + 1};
        // A fragment extends the run only if it has the same number and starts where the run ends.
        if (number > 0 && run && number == runNumber && run->end == start) {
            run->end = end;
        } else if (number > 0) {
            // A different number ends the run: if that run held position it is the answer,
            // otherwise a new run starts here.
            if (run && run->start <= position && position < run->end)
                break;
            run = RichRange{start, end};
            runNumber = number;
        } else {
            // A plain fragment ends any run the same way but starts none.
            if (run && run->start <= position && position < run->end)
                break;
            run.reset();
        }
    }
    if (run && run->start <= position && position < run->end)
        return run;
    return std::nullopt;
}

std::vector<RichRange> CRichView::LinkRanges(const CRichLink* link) const {
    std::vector<RichRange> ranges;
    const int wanted = LinkNumber(link);
    if (wanted == 0)
        return ranges;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().intProperty(kLinkNumberProperty) != wanted)
                continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            // Fragments that follow with no gap are merged, so a link split into several fragments
            // by formatting comes back as one range.
            if (!ranges.empty() && ranges.back().end == start)
                ranges.back().end = end;
            else
                ranges.push_back({start, end});
        }
    }
    return ranges;
}

bool CRichView::Touches(RichRange range) const {
    // An empty or reversed range touches nothing, so a bare caret with no selection gives false.
    if (range.end <= range.start)
        return false;
    for (QTextBlock block = document()->findBlock(range.start);
         block.isValid() && block.position() < range.end; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = fragment.position();
            const int end = start + fragment.length();
            // A half-open overlap test: a fragment that ends exactly at range.start does not touch
            // the range.
            if (end > range.start && start < range.end && IsLinkFormat(fragment.charFormat()))
                return true;
        }
    }
    return false;
}

// A caret is inside a link only when the characters on both sides carry the same number. Example:
// for link 2 on [5,9), position 7 is inside, while 5 and 9 are not, so typing at either edge goes
// through.
bool CRichView::InsertionInsideLink(int position) const {
    // Position 0 has no character before it.
    if (position <= 0)
        return false;
    const int before = NumberAt(position - 1);
    return before > 0 && before == NumberAt(position);
}

// ---- pictures

bool CRichView::InsertBitmap(const QImage& picture, std::unique_ptr<CRichLink> link) {
    // The link is entered before the empty check, so the view keeps it even when no picture is
    // inserted.
    const int number = EnterLink(std::move(link));
    if (picture.isNull())
        return false;
    // The key joins a type letter with Qt's cache key, so an image and a pixmap never share a key,
    // while equal pictures share one resource.
    return InsertPicture(picture, QStringLiteral("i%1").arg(picture.cacheKey()),
                         picture.deviceIndependentSize(), number);
}

bool CRichView::InsertBitmap(const QImage& picture, CRichLink* link) {
    // Here the link must already be held; an unknown one gives an unlinked picture.
    if (picture.isNull())
        return false;
    return InsertPicture(picture, QStringLiteral("i%1").arg(picture.cacheKey()),
                         picture.deviceIndependentSize(), LinkNumber(link));
}

bool CRichView::InsertBitmap(const QPixmap& picture, std::unique_ptr<CRichLink> link) {
    const int number = EnterLink(std::move(link));
    if (picture.isNull())
        return false;
    return InsertPicture(picture, QStringLiteral("p%1").arg(picture.cacheKey()),
                         picture.deviceIndependentSize(), number);
}

bool CRichView::InsertBitmap(const QPixmap& picture, CRichLink* link) {
    if (picture.isNull())
        return false;
    return InsertPicture(picture, QStringLiteral("p%1").arg(picture.cacheKey()),
                         picture.deviceIndependentSize(), LinkNumber(link));
}

bool CRichView::InsertPicture(const QVariant& picture, const QString& key, QSizeF size,
                              int number) {
    // One resource per distinct picture: the same emoticon shown 10,000 times
    // is kept once.
    QString name = m_pictureNames.value(key);
    if (name.isEmpty()) {
        // Names come from a per-view counter, so they are distinct within the view; the URL is
        // only the name the image format refers to.
        name = QStringLiteral("quillon-picture:%1").arg(++m_nextPicture);
        document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
        m_pictureNames.insert(key, name);
    }
    QTextImageFormat format;
    format.setName(name);
    // The device-independent size is used, so a high-DPI picture shows at its logical size.
    format.setWidth(size.width());
    format.setHeight(size.height());
    if (number > 0) {
        format.setAnchor(true);
        format.setAnchorHref(QStringLiteral("RichLink:%1:").arg(number));
        format.setProperty(kLinkNumberProperty, number);
    }
    // Pictures go through the same batch, undo and paragraph handling as text appends.
    BeginBatch();
    NoUndo noUndo(document());
    QTextCursor cursor = EndCursor();
    cursor.beginEditBlock();
    ApplyParagraph(cursor);
    cursor.insertImage(format);
    cursor.endEditBlock();
    if (!isReadOnly())
        SetCursorKeepingScroll(cursor);
    return true;
}

// ---- selection and scrolling

void CRichView::SetCursorKeepingScroll(const QTextCursor& cursor) {
    // Flushing first makes the scroll values read below belong to the finished layout.
    Flush();
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    const bool follow = m_followBottom;
    // setTextCursor scrolls the caret into view; the saved values are written back with
    // m_scrolling set, so OnScrollValue does not take them for the user's own move.
    setTextCursor(cursor);
    m_scrolling = true;
    horizontalScrollBar()->setValue(h);
    verticalScrollBar()->setValue(v);
    m_scrolling = false;
    // m_followBottom is restored, since OnScrollValue may have changed it while setTextCursor
    // scrolled.
    m_followBottom = follow;
}

void CRichView::SetSelection(int start, int end) {
    // Both ends are clamped to [0, TextLength()]; start may exceed end, which leaves the anchor
    // after the caret.
    const int last = TextLength();
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(start, 0, last));
    cursor.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
    SetCursorKeepingScroll(cursor);
}

RichRange CRichView::GetSelection() const {
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

int CRichView::TextLength() const {
    // characterCount includes the final paragraph separator, so an empty document gives 1 and this
    // gives 0.
    return std::max(0, document()->characterCount() - 1);
}

QString CRichView::TextInRange(RichRange range) const {
    QTextCursor cursor(document());
    const int last = TextLength();
    cursor.setPosition(std::clamp(range.start, 0, last));
    cursor.setPosition(std::clamp(range.end, 0, last), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    // selectedText marks block breaks with U+2029; they come back as "\n", matching what
    // AppendText accepts.
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

bool CRichView::IsAtBottom() const {
    // Flushing first makes the maximum include every append; a pending batch would leave the old
    // range in place.
    const_cast<CRichView*>(this)->Flush();
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void CRichView::ScrollToBottom() {
    Flush();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void CRichView::ScrollToTop() {
    Flush();
    verticalScrollBar()->setValue(0);
}

void CRichView::SetAutoScroll(bool on) {
    m_autoScroll = on;
}

bool CRichView::AutoScroll() const {
    return m_autoScroll;
}

void CRichView::OnScrollValue(int value) {
    // A scroll not made by this class decides whether the reader follows the bottom: reaching the
    // maximum turns it on, and scrolling up turns it off.
    if (!m_scrolling)
        m_followBottom = value >= verticalScrollBar()->maximum();
}

void CRichView::OnScrollRange(int, int max) {
    // The document grew or the pane changed size: a reader at the bottom stays
    // there; one who scrolled up is left where they are.
    if (m_followBottom && AutoScroll()) {
        // m_scrolling keeps this jump from being read as the reader's own move.
        m_scrolling = true;
        verticalScrollBar()->setValue(max);
        m_scrolling = false;
    }
}

// ---- context menu and paste

void CRichView::SetContextMenuFiller(std::function<void(QMenu&)> filler) {
    m_menuFiller = std::move(filler);
}

void CRichView::FillContextMenu(QMenu& menu) {
    if (m_menuFiller)
        m_menuFiller(menu);
}

void CRichView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    FillContextMenu(menu);
    // An empty menu is not shown, and QTextEdit's own menu is not used here.
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
    event->accept();
}

void CRichView::Paste() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Uses the same check as drops, so a clipboard holding only local files inserts nothing.
    if (data && canInsertFromMimeData(data))
        insertFromMimeData(data);
}

bool CRichView::canInsertFromMimeData(const QMimeData* source) const {
    // Dropped files belong to the window (they become file offers), not to the text.
    if (source->hasUrls()) {
        const QList<QUrl> urls = source->urls();
        // A list with any non-local URL falls through to the text check.
        if (std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); }))
            return false;
    }
    return source->hasText();
}

void CRichView::insertFromMimeData(const QMimeData* source) {
    // Only the plain text is used, whatever richer formats the source also offers.
    if (source->hasText())
        InsertPlainText(source->text());
}

void CRichView::InsertPlainText(const QString& text) {
    // A read-only pane takes no paste.
    if (isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    // A paste over a selection that touches a link, or at a caret inside one, is dropped whole
    // instead of splitting the link.
    if (cursor.hasSelection() ? Touches({cursor.selectionStart(), cursor.selectionEnd()})
                              : InsertionInsideLink(cursor.position()))
        return;
    // TypingFormat is used rather than the current char format, so pasted text next to a link does
    // not join it.
    cursor.insertText(Normalised(text), TypingFormat());
    setTextCursor(cursor);
}

void CRichView::dropEvent(QDropEvent* event) {
    // Moving text out of a link inside this pane would delete protected text.
    const QTextCursor cursor = textCursor();
    if ((event->source() == this || event->source() == viewport()) &&
        Touches({cursor.selectionStart(), cursor.selectionEnd()})) {
        // A copy leaves the dragged text, and so the link, in place; drops from other sources are
        // handled as usual.
        event->setDropAction(Qt::CopyAction);
    }
    QTextEdit::dropEvent(event);
}

// ---- keys: paste override and protected links

bool CRichView::EditTouchesLink(QKeyEvent* event) const {
    const QTextCursor cursor = textCursor();
    const RichRange selection{cursor.selectionStart(), cursor.selectionEnd()};
    // Cut removes exactly the selection, so only the selection is checked.
    if (event == QKeySequence::Cut)
        return Touches(selection);

    struct Deletion {
        QKeySequence::StandardKey key;
        QTextCursor::MoveOperation move;
    };
    // Each deletion key is paired with the move that reaches the text it would remove when nothing
    // is selected.
    static constexpr Deletion kDeletions[] = {
        {QKeySequence::Delete, QTextCursor::NextCharacter},
        {QKeySequence::Backspace, QTextCursor::PreviousCharacter},
        {QKeySequence::DeleteStartOfWord, QTextCursor::PreviousWord},
        {QKeySequence::DeleteEndOfWord, QTextCursor::NextWord},
        {QKeySequence::DeleteEndOfLine, QTextCursor::EndOfLine},
    };
    const bool backspace = event->key() == Qt::Key_Backspace;
    for (const Deletion& d : kDeletions) {
        // Backspace is also matched by key code, so a modified Backspace that matches no standard
        // key is still checked.
        if (!(event == d.key) && !(backspace && d.key == QKeySequence::Backspace))
            continue;
        if (cursor.hasSelection())
            return Touches(selection);
        QTextCursor moved = cursor;
        // Example: Backspace at position 9, right after a link on [5,9), checks [8,9); that holds
        // the link's last character, so the key is refused.
        moved.movePosition(d.move, QTextCursor::KeepAnchor);
        return Touches({moved.selectionStart(), moved.selectionEnd()});
    }
    if (event == QKeySequence::DeleteCompleteLine) {
        QTextCursor line = cursor;
        // The whole visual line, from its start to its end, is checked.
        line.movePosition(QTextCursor::StartOfLine);
        line.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
        return Touches({line.selectionStart(), line.selectionEnd()});
    }
    const QString text = event->text();
    const bool typing = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                        event->key() == Qt::Key_Tab || (!text.isEmpty() && text.front().isPrint());
    if (!typing)
        return false;
    return cursor.hasSelection() ? Touches(selection) : InsertionInsideLink(cursor.position());
}

void CRichView::keyPressEvent(QKeyEvent* event) {
    // Paste is handled before the link check so the virtual Paste decides what goes in;
    // InsertPlainText does its own link check.
    if (event == QKeySequence::Paste && canPaste()) {
        Paste();
        event->accept();
        return;
    }
    if (!isReadOnly()) {
        // A refused edit is accepted so the base class does not act on it.
        if (EditTouchesLink(event)) {
            event->accept();
            return;
        }
        // Text typed right after a link must not join it.
        if (!textCursor().hasSelection() && IsLinkFormat(currentCharFormat()))
            setCurrentCharFormat(TypingFormat());
    }
    QTextEdit::keyPressEvent(event);
}

void CRichView::inputMethodEvent(QInputMethodEvent* event) {
    if (!isReadOnly()) {
        const QTextCursor cursor = textCursor();
        const bool blocked = cursor.hasSelection()
                                 ? Touches({cursor.selectionStart(), cursor.selectionEnd()})
                                 : InsertionInsideLink(cursor.position());
        // Only events that would insert or compose text are refused; an empty event still reaches
        // the base.
        if (blocked && (!event->commitString().isEmpty() || !event->preeditString().isEmpty())) {
            event->accept();
            return;
        }
        if (!cursor.hasSelection() && IsLinkFormat(currentCharFormat()))
            setCurrentCharFormat(TypingFormat());
    }
    QTextEdit::inputMethodEvent(event);
}

// ---- clicks

int CRichView::CharAt(QPoint viewportPoint) const {
    // Viewport points are shifted by the scroll values into document coordinates, which the layout
    // hit test uses.
    const QPointF point(viewportPoint.x() + horizontalScrollBar()->value(),
                        viewportPoint.y() + verticalScrollBar()->value());
    // ExactHit gives -1 for a point that is not on text.
    const int hit = document()->documentLayout()->hitTest(point, Qt::ExactHit);
    if (hit < 0)
        return -1;
    const QTextBlock block = document()->findBlock(hit);
    const QTextLayout* layout = block.layout();
    if (!block.isValid() || !layout)
        return -1;
    const QPointF inLayout = point - layout->position();
    // The hit is the nearest caret position; the character under the point is
    // the one on either side of it whose extent holds the point.
    for (int candidate : {hit, hit - 1}) {
        const int relative = candidate - block.position();
        // A block's last position is its separator, not a character, so it is skipped.
        if (relative < 0 || relative >= block.length() - 1)
            continue;
        const QTextLine line = layout->lineForTextPosition(relative);
        // The point must fall vertically within the candidate's own line.
        if (!line.isValid() || inLayout.y() < line.y() || inLayout.y() >= line.y() + line.height())
            continue;
        // Example: a click on the right half of character 4 hits caret position 5; candidate 5
        // fails the x test, and candidate 4 passes.
        const qreal x1 = line.cursorToX(relative);
        const qreal x2 = line.cursorToX(relative + 1);
        // min and max cover right-to-left text, where the next position's x is smaller.
        if (inLayout.x() >= std::min(x1, x2) && inLayout.x() < std::max(x1, x2))
            return candidate;
    }
    return -1;
}

void CRichView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int position = CharAt(event->position().toPoint());
        const auto range = position >= 0 ? LinkRangeAt(position) : std::nullopt;
        // Only positions inside a numbered link count; plain text and link-styled text with number
        // 0 fall through to normal selection.
        CRichLink* link = range ? LinkAt(position) : nullptr;
        if (link) {
            // Remembers the press so the moves and release that follow are swallowed instead of
            // selecting text.
            m_pressOnLink = true;
            event->accept();
            QTextCursor caret(document());
            caret.setPosition(range->start);
            // The caret moves to the link's start, without scrolling, before the callback runs.
            SetCursorKeepingScroll(caret);
            // The click may replace the link's text or close the window.
            QPointer<CRichView> alive(this);
            link->OnClick(range->start, range->end);
            if (alive)
                emit linkClicked(link, range->start, range->end);
            return;
        }
    }
    // Any other press clears the flag, so a later release is handled normally.
    m_pressOnLink = false;
    QTextEdit::mousePressEvent(event);
}

void CRichView::mouseReleaseEvent(QMouseEvent* event) {
    // Only the release that ends a link press is swallowed, and it clears the flag.
    if (m_pressOnLink && event->button() == Qt::LeftButton) {
        m_pressOnLink = false;
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

void CRichView::mouseMoveEvent(QMouseEvent* event) {
    const int position = CharAt(event->position().toPoint());
    const bool onLink = position >= 0 && LinkAt(position) != nullptr;
    // The cursor shape changes only when the hover state flips, not on every move.
    if (onLink != m_handCursor) {
        m_handCursor = onLink;
        if (onLink)
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->setCursor((textInteractionFlags() & Qt::TextSelectableByMouse)
                                      ? Qt::IBeamCursor
                                      : Qt::ArrowCursor);
    }
    // While a link press lasts, moves do not reach the base, so no selection is dragged from the
    // link.
    if (m_pressOnLink) {
        event->accept();
        return;
    }
    QTextEdit::mouseMoveEvent(event);
}

}  // namespace quillon
