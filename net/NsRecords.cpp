/*
 * Turns the words of list, group, presence and ADD/REM lines into plain structs. Each parser first
 * splits the text with Words and checks that every word it indexes exists; otherwise it returns
 * nothing. Names go through DecodeSpaces, list numbers are masked to the four list bits, and list
 * names map to a ListBit. ADD and REM share ListChangeOf for the list and the account, then fill
 * their own optional words with defaults.
 */
#include "net/NsRecords.h"

#include "net/WireText.h"

namespace quillon {

namespace {

QStringList Words(const QString& text) {
    QStringList words;
    qsizetype start = 0;
    // Running one step past the end treats the end as a separator, so the last word is flushed
    // without a separate check.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator = i == text.size() || text[i] == QLatin1Char(' ') ||
                               text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n');
        if (!separator)
            continue;
        if (i > start)
            words.append(text.mid(start, i - start));
        // Runs of separators give empty spans, and the check above drops them: "a  b" gives two
        // words, not three.
        start = i + 1;
    }
    return words;
}

// Only the four list bits mean anything; a stranger's other bits would only
// confuse the privacy classification.
int ListBits(const QString& word) {
    // If the number reads as 19, the mask keeps only 3 (FL and AL).
    return LeadingInt(word.toLatin1()) & (kListFL | kListAL | kListBL | kListRL);
}

std::optional<ListBit> ListOf(const QString& word) {
    if (word == QLatin1String("FL"))
        return kListFL;
    if (word == QLatin1String("AL"))
        return kListAL;
    if (word == QLatin1String("BL"))
        return kListBL;
    if (word == QLatin1String("RL"))
        return kListRL;
    return std::nullopt;
}

QStringList SplitGroups(const QString& word) {
    QStringList ids;
    // Empty pieces and repeats are dropped while the order is kept: "3,,5,3" gives "3" and "5".
    for (const QString& id : word.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!ids.contains(id))
            ids.append(id);
    return ids;
}

QString WordOr(const QStringList& words, qsizetype index, const QString& fallback) {
    // Lets an optional trailing word fall back to a default instead of failing the parse.
    return index < words.size() ? words[index] : fallback;
}

}  // namespace

std::optional<ListEntry> ParseListEntry(const QString& text) {
    const QStringList words = Words(text);
    if (words.size() < 3)
        return std::nullopt;
    ListEntry entry;
    entry.account = words[0];
    entry.friendlyName = DecodeSpaces(words[1]);
    entry.lists = ListBits(words[2]);
    if (words.size() > 3)
        entry.groupIds = SplitGroups(words[3]);
    return entry;
}

std::optional<GroupEntry> ParseGroupEntry(const QString& text) {
    const QStringList words = Words(text);
    if (words.size() < 2)
        return std::nullopt;
    return GroupEntry{words[0], DecodeSpaces(words[1])};
}

std::optional<GroupEntry> ParseGroupAdded(const QString& text) {
    const QStringList words = Words(text);
    if (words.size() < 2)
        return std::nullopt;
    // ADG gives the name before the id, so the words are swapped here to fill the same GroupEntry
    // as LSG.
    return GroupEntry{words[1], DecodeSpaces(words[0])};
}

std::optional<GroupEntry> ParseGroupRenamed(const QString& text) {
    // REG has the same id-then-name layout as LSG.
    return ParseGroupEntry(text);
}

std::optional<QString> ParseGroupRemoved(const QString& text) {
    const QStringList words = Words(text);
    if (words.isEmpty())
        return std::nullopt;
    return words[0];
}

std::optional<PresenceChange> ParsePresence(const QString& text) {
    const QStringList words = Words(text);
    if (words.size() < 2)
        return std::nullopt;
    PresenceChange change;
    change.status = PresenceFromWire(words[0]);
    change.account = words[1];
    // An unknown status (nothing) still compares unequal to offline, so it takes the name. An
    // offline change never does.
    if (change.status != Presence::kOffline && words.size() > 2)
        change.friendlyName = DecodeSpaces(words[2]);
    return change;
}

// The list and account both ADD and REM carry: "<list> <list version> <account> ...".
static std::optional<ListChange> ListChangeOf(const QStringList& words) {
    // At least three words are needed because the account is the third. The second word, the list
    // version, is read by no caller.
    const std::optional<ListBit> list = words.size() < 3 ? std::nullopt : ListOf(words[0]);
    if (!list)
        return std::nullopt;
    ListChange change;
    change.list = *list;
    change.account = words[2];
    return change;
}

std::optional<ListChange> ParseListAdd(const QString& text) {
    const QStringList words = Words(text);
    std::optional<ListChange> change = ListChangeOf(words);
    if (!change)
        return std::nullopt;
    // Without a name word, the account stands in, so the name is never empty.
    change->friendlyName = words.size() > 3 ? DecodeSpaces(words[3]) : change->account;
    // Group "0" stands for a line that names no group.
    change->groupId = WordOr(words, 4, QStringLiteral("0"));
    return change;
}

std::optional<ListChange> ParseListRemove(const QString& text) {
    const QStringList words = Words(text);
    std::optional<ListChange> change = ListChangeOf(words);
    if (!change)
        return std::nullopt;
    change->groupId = WordOr(words, 3, QStringLiteral("0"));
    return change;
}

}  // namespace quillon
