#include "chat/SpokenRichText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>
#include <vector>

namespace quillon {

namespace {

// Apart from the rich view's own properties (its link numbers).
constexpr int kPictureTextProperty = QTextFormat::UserProperty + 0x7151;
const char* const kSpeakPictures = "quillon-speak-pictures";

// The spoken text of a document and where each document position lies in it.
struct Spoken {
    QString text;
    std::vector<int> at;  // document position -> spoken offset (one past the end too)

    // Positions outside the map are clamped: negatives map to 0, and positions past the end map to
    // the last entry, the length of the spoken text.
    int ToSpoken(int position) const {
        if (at.empty())
            return 0;
        return at[std::clamp<std::size_t>(std::size_t(qMax(0, position)), 0, at.size() - 1)];
    }
    // For example, with ":-)" standing for the picture at document position 3, the map reads
    // 0,1,2,3,6. Offsets 4 and 5, inside the picture's text, land on position 4, just after the
    // picture, and offsets beyond the text land on the last position.
    int ToDocument(int offset) const {
        // The first document position whose text starts at or after the offset.
        const auto it = std::lower_bound(at.begin(), at.end(), offset);
        return it == at.end() ? int(at.size()) - 1 : int(it - at.begin());
    }
};

Spoken Speak(const QTextDocument& document) {
    Spoken spoken;
    const int length = document.characterCount();
    // At least one entry, so the back() at the end is valid even for an empty document.
    spoken.at.assign(std::size_t(qMax(1, length)), 0);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Each block after the first speaks a newline at its separator. For example, blocks "ab"
        // and "c" take positions 0,1 for a and b, 2 for the separator and 3 for c, giving "ab\nc".
        if (block != document.begin()) {
            // The paragraph separator before this block.
            spoken.at[std::size_t(block.position() - 1)] = int(spoken.text.size());
            spoken.text += QLatin1Char('\n');
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString text = fragment.text();
            const QString picture = fragment.charFormat().property(kPictureTextProperty).toString();
            for (int i = 0; i < text.size(); ++i) {
                const std::size_t position = std::size_t(fragment.position() + i);
                // Guards the map against fragment positions past the character count.
                if (position < spoken.at.size())
                    spoken.at[position] = int(spoken.text.size());
                // Only the object replacement character is replaced; other characters in a
                // fragment that carries picture text are spoken as they are.
                if (text[i] == QChar::ObjectReplacementCharacter && !picture.isEmpty())
                    spoken.text += picture;
                else
                    spoken.text += text[i];
            }
        }
    }
    // The final entry maps the end of the document to one past the end of the spoken text.
    spoken.at.back() = int(spoken.text.size());
    return spoken;
}

class SpokenPane final : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit SpokenPane(QTextEdit* pane) : QAccessibleWidget(pane, QAccessible::EditableText) {}

    // The pane serves as its own text interface; every other interface request goes to the widget
    // base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The read-only and editable flags follow the pane's current read-only setting at each
        // query.
        state.readOnly = Pane()->isReadOnly();
        state.editable = !Pane()->isReadOnly();
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }
    QString text(QAccessible::Text type) const override {
        // The Value text is the spoken text, so a reader hears the pictures' texts there too.
        if (type == QAccessible::Value)
            return Speak(*Pane()->document()).text;
        return QAccessibleWidget::text(type);
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        const QTextCursor cursor = Pane()->textCursor();
        // Only a single selection, index 0, exists; any other index, or no selection, reports an
        // empty range at 0.
        if (index != 0 || !cursor.hasSelection())
            return;
        const Spoken spoken = Speak(*Pane()->document());
        *start = spoken.ToSpoken(cursor.selectionStart());
        *end = spoken.ToSpoken(cursor.selectionEnd());
    }
    int selectionCount() const override { return Pane()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override {
        QTextCursor cursor = Pane()->textCursor();
        cursor.clearSelection();
        Pane()->setTextCursor(cursor);
    }
    void setSelection(int, int start, int end) override {
        const Spoken spoken = Speak(*Pane()->document());
        QTextCursor cursor = Pane()->textCursor();
        // Spoken offsets become document positions; the anchor is set at `start` first, and
        // KeepAnchor then extends the selection to `end`.
        cursor.setPosition(spoken.ToDocument(start));
        cursor.setPosition(spoken.ToDocument(end), QTextCursor::KeepAnchor);
        Pane()->setTextCursor(cursor);
    }
    int cursorPosition() const override {
        return Speak(*Pane()->document()).ToSpoken(Pane()->textCursor().position());
    }
    void setCursorPosition(int position) override { setSelection(0, position, position); }
    QString text(int start, int end) const override {
        const QString text = Speak(*Pane()->document()).text;
        start = qBound(0, start, int(text.size()));
        // A negative `end` means the end of the text; otherwise both ends are clamped so `end` is
        // never before `start`.
        end = end < 0 ? int(text.size()) : qBound(start, end, int(text.size()));
        return text.mid(start, end - start);
    }
    int characterCount() const override { return int(Speak(*Pane()->document()).text.size()); }
    QRect characterRect(int offset) const override {
        QTextCursor cursor(Pane()->document());
        cursor.setPosition(Speak(*Pane()->document()).ToDocument(offset));
        // The rectangle is the caret's rectangle moved to global coordinates, half a line height
        // wide (at least 1 px), not the glyph's real width.
        const QRect rect = Pane()->cursorRect(cursor);
        return QRect(Pane()->viewport()->mapToGlobal(rect.topLeft()),
                     QSize(qMax(1, rect.height() / 2), rect.height()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QTextCursor cursor =
            Pane()->cursorForPosition(Pane()->viewport()->mapFromGlobal(point));
        return Speak(*Pane()->document()).ToSpoken(cursor.position());
    }
    void scrollToSubstring(int start, int) override {
        QTextCursor cursor(Pane()->document());
        cursor.setPosition(Speak(*Pane()->document()).ToDocument(start));
        const QRect rect = Pane()->cursorRect(cursor);
        // Adding the caret's top, in viewport coordinates, to the scroll value brings that line to
        // the top of the viewport.
        Pane()->verticalScrollBar()->setValue(Pane()->verticalScrollBar()->value() + rect.top());
    }
    // No text attributes are reported; the range is empty at `offset`.
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        const QString text = Speak(*Pane()->document()).text;
        Bounds(text, offset, type, start, end);
        return text.mid(*start, *end - *start);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        const QString text = Speak(*Pane()->document()).text;
        Bounds(text, offset, type, start, end);
        // Finds the piece holding `offset`, then the piece just before it. When the piece already
        // starts the text, nothing lies before it.
        if (*start == 0) {
            *start = *end = 0;
            return {};
        }
        Bounds(text, *start - 1, type, start, end);
        return text.mid(*start, *end - *start);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        const QString text = Speak(*Pane()->document()).text;
        Bounds(text, offset, type, start, end);
        // The next piece starts where the one holding `offset` ends; a piece that reaches the end
        // has nothing after it.
        if (*end >= text.size()) {
            *start = *end = int(text.size());
            return {};
        }
        Bounds(text, *end, type, start, end);
        return text.mid(*start, *end - *start);
    }

  private:
    QTextEdit* Pane() const { return static_cast<QTextEdit*>(widget()); }

    // The piece of `text` of the boundary type that holds `offset`.
    static void Bounds(const QString& text, int offset, QAccessible::TextBoundaryType type,
                       int* start, int* end) {
        // `offset` is clamped to a valid character. Empty text or NoBoundary returns the whole
        // text.
        const int n = int(text.size());
        offset = qBound(0, offset, qMax(0, n - 1));
        if (n == 0 || type == QAccessible::NoBoundary) {
            *start = 0;
            *end = n;
            return;
        }
        // Lines and paragraphs both split at '\n', and the piece keeps its trailing newline. For
        // "ab\ncd" at offset 4, `from` is 2 and `to` is -1, so the piece is 3..5, "cd".
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
            const int from = text.lastIndexOf(QLatin1Char('\n'), offset - 1);
            const int to = text.indexOf(QLatin1Char('\n'), offset);
            *start = from < 0 ? 0 : from + 1;
            *end = to < 0 ? n : to + 1;
            return;
        }
        // Word and sentence map to their finder kinds; every other boundary type is handled as a
        // grapheme.
        const QTextBoundaryFinder::BoundaryType kind =
            type == QAccessible::WordBoundary       ? QTextBoundaryFinder::Word
            : type == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
                                                    : QTextBoundaryFinder::Grapheme;
        QTextBoundaryFinder finder(kind, text);
        finder.setPosition(offset);
        // An offset already on a boundary starts the piece itself. A next boundary of -1, at the
        // end, is taken as the text length.
        const int before = finder.isAtBoundary() ? offset : int(finder.toPreviousBoundary());
        finder.setPosition(offset);
        const int after = int(finder.toNextBoundary());
        *start = qMax(0, before);
        *end = after < 0 ? n : after;
    }
};

QAccessibleInterface* SpokenPaneFactory(const QString&, QObject* object) {
    // Only QTextEdits carrying the mark get the interface; for any other object this returns null.
    if (object && object->property(kSpeakPictures).toBool())
        if (auto* pane = qobject_cast<QTextEdit*>(object))
            return new SpokenPane(pane);
    return nullptr;
}

}  // namespace

void SetPictureText(QTextCursor cursor, const QString& text) {
    // The picture is the character just before the cursor, so at position 0 there is nothing to
    // mark.
    if (cursor.position() == 0)
        return;
    // The cursor is a copy, so extending the selection back one character leaves the caller's
    // cursor as it was. mergeCharFormat then adds only the property and keeps the rest of the
    // format.
    cursor.setPosition(cursor.position() - 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setProperty(kPictureTextProperty, text);
    cursor.mergeCharFormat(format);
}

void SpeakPictures(QTextEdit& pane) {
    // The static initialiser installs the factory once per process, however many panes are marked.
    static const bool installed = [] {
        QAccessible::installFactory(SpokenPaneFactory);
        return true;
    }();
    (void)installed;
    // The mark is set before the query, so if no interface exists yet, the query itself creates
    // the pane's SpokenPane through the factory.
    pane.setProperty(kSpeakPictures, true);
    // An interface made before the mark (while the pane was being set up)
    // gives way to ours.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&pane);
    if (made && !dynamic_cast<SpokenPane*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QString SpokenText(const QTextEdit& pane) {
    return Speak(*pane.document()).text;
}

}  // namespace quillon
