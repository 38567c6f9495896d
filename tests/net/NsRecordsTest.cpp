// The list, group and presence lines as the session delivers their texts,
// read into records: every field, the defaults of the optional ones, and
// nothing for a line that lacks a word the record needs.

#include <gtest/gtest.h>

#include "net/NsRecords.h"

using namespace quillon;

namespace {

// A record as one line of text, fields separated by "|"; "-" for nothing.
template <typename Record, typename Describe>
std::string Read(const std::optional<Record>& record, Describe describe) {
    // A failed parse reads as "-", which the case tables use for no record.
    return record ? describe(*record).toStdString() : std::string("-");
}

// With no groups the line ends in an empty field after the last bar, as in "d@x|D|8|".
QString Describe(const ListEntry& e) {
    return QStringLiteral("%1|%2|%3|%4")
        .arg(e.account, e.friendlyName)
        .arg(e.lists)
        .arg(e.groupIds.join(QLatin1Char(',')));
}

QString Describe(const GroupEntry& g) {
    return g.id + QLatin1Char('|') + g.name;
}

QString Describe(const PresenceChange& p) {
    // An unknown status code shows as "?", so the tables can tell it apart from every wire code.
    const QString status = p.status ? QString(PresenceToWire(*p.status)) : QStringLiteral("?");
    return QStringLiteral("%1|%2|%3").arg(status, p.account, p.friendlyName);
}

// The list prints as its numeric bit, so FL reads as 1 and RL as 8 in the tables below; the first
// arg fills %1 and the three-string arg fills %2 to %4.
QString Describe(const ListChange& c) {
    return QStringLiteral("%1|%2|%3|%4").arg(c.list).arg(c.account, c.friendlyName, c.groupId);
}

// One input line and the Describe text expected for it, or "-" when no record should come.
struct Case {
    const char* text;
    const char* read;
};

// Decodes each text as UTF-8, parses it and compares the description; the quoted input names the
// failing case.
template <typename Parse>
void ExpectReads(Parse parse, std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(Read(parse(QString::fromUtf8(c.text)), [](const auto& r) { return Describe(r); }),
                  c.read)
            << '"' << c.text << '"';
}

TEST(NsRecordsTest, ListEntries) {
    // "%20" decodes to a space, and stray spaces and line breaks between words are skipped, as the
    // "e@x" case shows.
    ExpectReads(ParseListEntry, {
                                    {"a@x 나%20영 11 0,3", "a@x|나 영|11|0,3"},
                                    {"d@x D 8", "d@x|D|8|"},
                                    // Groups each once, empty ones dropped.
                                    {"b@x B 3 ,,0,,3,0,", "b@x|B|3|0,3"},
                                    // Only the four list bits; out of range saturates first.
                                    {"big@x Big 99999999999999999999 0", "big@x|Big|15|0"},
                                    {"neg@x Neg -1", "neg@x|Neg|15|"},
                                    {"odd@x Odd 16 0", "odd@x|Odd|0|0"},
                                    {"txt@x Txt lots 0", "txt@x|Txt|0|0"},
                                    {" \r\n e@x\r\nE  9\n\n1 more", "e@x|E|9|1"},
                                    {"a@x A", "-"},
                                    {"   \r\n", "-"},
                                    {"", "-"},
                                });
}

TEST(NsRecordsTest, GroupEntriesAdditionsRenamesAndRemovals) {
    // An entry needs both an id and a name; the trailing 0 does not show in the record.
    ExpectReads(ParseGroupEntry, {
                                     {"3 내%20그룹 0", "3|내 그룹"},
                                     {"0 Friends", "0|Friends"},
                                     {"3", "-"},
                                     {"", "-"},
                                 });
    // ADG names the group before its id.
    ExpectReads(ParseGroupAdded, {
                                     {"New%20Group 4 0", "4|New Group"},
                                     {"Lonely 5", "5|Lonely"},
                                     {"Name", "-"},
                                 });
    // A rename also needs both words, so an id alone gives no record.
    ExpectReads(ParseGroupRenamed, {
                                       {"4 Renamed%20Again 0", "4|Renamed Again"},
                                       {"4", "-"},
                                   });
    // Removal yields only the id: a leading space and trailing words are dropped, and text without
    // a word gives nothing.
    for (const auto& [text, id] : std::initializer_list<std::pair<const char*, const char*>>{
             {"4", "4"}, {" 12 extra", "12"}, {"\r\n", nullptr}, {"", nullptr}}) {
        const std::optional<QString> read = ParseGroupRemoved(QString::fromLatin1(text));
        EXPECT_EQ(read, id ? std::optional(QString::fromLatin1(id)) : std::nullopt) << text;
    }
}

TEST(NsRecordsTest, Presence) {
    // A missing name reads as empty rather than failing; only a line without an account fails.
    ExpectReads(ParsePresence, {
                                   {"NLN a@x 나영%20씨 0", "NLN|a@x|나영 씨"},
                                   {"BSY a@x", "BSY|a@x|"},
                                   {"IDL a@x Kim", "IDL|a@x|Kim"},
                                   // FLN arrives as the whole line: its name, if any, is not one.
                                   {"FLN a@x", "FLN|a@x|"},
                                   {"FLN a@x Name", "FLN|a@x|"},
                                   // A longer word counts by its first three letters.
                                   {"FLNX a@x Name", "FLN|a@x|"},
                                   // A code nobody knows still says who, and the name.
                                   {"XYZ a@x Who%20Knows", "?|a@x|Who Knows"},
                                   {"NLN", "-"},
                                   {"", "-"},
                               });
}

TEST(NsRecordsTest, ListAdditionsAndRemovals) {
    // FL, AL, BL and RL map to bits 1, 2, 4 and 8 and must be upper case. The account stands in
    // for a missing name only on BL, and a missing group reads as 0.
    ExpectReads(ParseListAdd, {
                                  {"FL 12 a@x A%20A 3", "1|a@x|A A|3"},
                                  {"FL 12 a@x A", "1|a@x|A|0"},
                                  {"AL 12 a@x A", "2|a@x|A|0"},
                                  {"BL 12 a@x", "4|a@x|a@x|0"},
                                  {"RL 12 a@x Them", "8|a@x|Them|0"},
                                  {"XL 12 a@x A", "-"},
                                  {"fl 12 a@x A", "-"},
                                  {"FL 12", "-"},
                                  {"", "-"},
                              });
    // Removals carry no name. The number before the account is required, so "BL a@x" fails.
    ExpectReads(ParseListRemove, {
                                     {"FL 12 a@x 3", "1|a@x||3"},
                                     {"FL 12 a@x", "1|a@x||0"},
                                     {"AL 12 a@x", "2|a@x||0"},
                                     {"BL 12 a@x", "4|a@x||0"},
                                     {"RL 12 a@x", "8|a@x||0"},
                                     {"ZZ 12 a@x", "-"},
                                     {"BL a@x", "-"},
                                 });
}

}  // namespace
