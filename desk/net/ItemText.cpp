/*
 * Converts a ScheduleItem to and from the "key=value" text carried in an item frame. One table,
 * kFields, pairs each wire key with a member pointer and a kind (int, text or date).
 * EncodeItemText walks that table in order and appends every field. DecodeItemText splits the
 * incoming text at the record separator and looks each key up in the same table. Ints travel as
 * decimal and texts as CP932. Decoding writes only the fields whose keys arrive, so the caller's
 * item supplies the rest.
 */
#include "net/ItemText.h"

#include <cstdint>
#include <cstdio>

#include "model/DateTimeText.h"
#include "model/ShiftJis.h"

namespace vel {

namespace {

// A text value in CP932 with the bytes that would break the frame blanked.
std::string WireText(const std::string& utf8) {
    // Blanking after the conversion scans the bytes that are actually sent; a 0x1E left inside a
    // text would end its piece early in DecodeItemText, and a blank keeps the byte count
    // unchanged.
    std::string sjis = ToShiftJis(utf8);
    for (char& c : sjis) {
        if (c == '\0' || c == kRecordSeparator) c = ' ';
    }
    return sjis;
}

void AppendField(std::string& out, const char* key, std::string_view value) {
    // A separator goes before every field but the first, so none trails the last one; this relies
    // on out being empty before the first field, e.g. "Private=0" then "\x1EColor=255".
    if (!out.empty()) out += kRecordSeparator;
    out += key;
    out += '=';
    out += value;
}

void AppendInt(std::string& out, const char* key, int value) {
    char buffer[16];
    // 16 bytes hold the longest int text, "-2147483648", plus its terminating zero.
    std::snprintf(buffer, sizeof buffer, "%d", value);
    AppendField(out, key, buffer);
}

void AppendDate(std::string& out, const char* key, const DateTime& value) {
    AppendField(out, key, DateTimeText(value));
}

void AppendText(std::string& out, const char* key, const std::string& value) {
    AppendField(out, key, WireText(value));
}

// Decimal as the C library's atoi reads it: leading blanks, an optional sign,
// digits up to the first non-digit, no digits give 0. Values beyond 32 bits
// keep their low 32 bits, as a colour value needs.
int ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned arithmetic wraps modulo 2^32 instead of overflowing: "4294967295" gives 0xFFFFFFFF,
    // which the final cast turns into -1 on two's complement.
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    // Negating in unsigned arithmetic: "-5" reads 5, and 0u - 5 is 4294967291, which the cast
    // turns into -5.
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

enum class Kind { Int, Text, Date };

// Only the member pointer that matches kind is set and the other two are null; SetField and
// EncodeItemText read only that one.
struct FieldDef {
    const char* key;
    Kind kind;
    int ScheduleItem::*intField;
    std::string ScheduleItem::*textField;
    DateTime ScheduleItem::*dateField;
};

// These helpers are the only way the table is built, so kind and the non-null pointer always
// agree.
constexpr FieldDef IntField(const char* key, int ScheduleItem::*f) { return {key, Kind::Int, f, nullptr, nullptr}; }
constexpr FieldDef TextField(const char* key, std::string ScheduleItem::*f) {
    return {key, Kind::Text, nullptr, f, nullptr};
}
constexpr FieldDef DateField(const char* key, DateTime ScheduleItem::*f) {
    return {key, Kind::Date, nullptr, nullptr, f};
}

// The wire order of the fields.
const FieldDef kFields[] = {
    DateField("Index", &ScheduleItem::Index),
    TextField("Subject", &ScheduleItem::Subject),
    TextField("Place", &ScheduleItem::Place),
    TextField("Execute", &ScheduleItem::Execute),
    IntField("Private", &ScheduleItem::Private),
    IntField("Color", &ScheduleItem::Color),
    IntField("UserID", &ScheduleItem::UserID),
    IntField("Type", &ScheduleItem::Type),
    DateField("Updated", &ScheduleItem::Updated),
    DateField("Start", &ScheduleItem::Start),
    DateField("End", &ScheduleItem::End),
    IntField("Alarm", &ScheduleItem::Alarm),
    TextField("Desc", &ScheduleItem::Desc),
    IntField("RepType", &ScheduleItem::RepType),
    IntField("RepX", &ScheduleItem::RepX),
    IntField("RepY", &ScheduleItem::RepY),
    IntField("RepZ", &ScheduleItem::RepZ),
    DateField("RepStart", &ScheduleItem::RepStart),
    DateField("RepEnd", &ScheduleItem::RepEnd),
    TextField("Attr1", &ScheduleItem::Attr1),
    TextField("Attr2", &ScheduleItem::Attr2),
    TextField("Attr3", &ScheduleItem::Attr3),
    TextField("Attr4", &ScheduleItem::Attr4),
    TextField("Attr5", &ScheduleItem::Attr5),
    DateField("AlarmTime", &ScheduleItem::AlarmTime),
    IntField("SyncFlag", &ScheduleItem::SyncFlag),
};

void SetField(const FieldDef& field, std::string_view value, ScheduleItem& item) {
    switch (field.kind) {
    case Kind::Int:
        item.*field.intField = ReadDecimal(value);
        break;
    case Kind::Text:
        // Bytes that do not decode become U+FFFD instead of failing the whole frame.
        item.*field.textField = FromShiftJis(value);
        break;
    case Kind::Date:
        item.*field.dateField = ParseDateTimeText(value);
        break;
    }
}

}  // namespace

std::string EncodeItemText(const ScheduleItem& item) {
    std::string out;
    out.reserve(512);
    for (const FieldDef& field : kFields) {
        switch (field.kind) {
        case Kind::Int:
            AppendInt(out, field.key, item.*field.intField);
            break;
        case Kind::Text:
            AppendText(out, field.key, item.*field.textField);
            break;
        case Kind::Date:
            AppendDate(out, field.key, item.*field.dateField);
            break;
        }
    }
    return out;
}

void DecodeItemText(std::string_view sjis, ScheduleItem& item) {
    std::size_t start = 0;
    // Using <= reads the piece after the last separator too. For "A=1\x1E" the second pass sees an
    // empty piece at start 4 and skips it, then start 5 ends the loop; an empty text does the same
    // in one pass.
    while (start <= sjis.size()) {
        std::size_t end = sjis.find(kRecordSeparator, start);
        if (end == std::string_view::npos) end = sjis.size();
        const std::string_view piece = sjis.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        // Splitting at the first '=' lets a value contain '='; a piece without any '=' is ignored.
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = piece.substr(0, eq);
        // Unknown keys match nothing and are dropped; when a key occurs twice, the later piece
        // overwrites the earlier one.
        for (const FieldDef& field : kFields) {
            if (key == field.key) {
                SetField(field, piece.substr(eq + 1), item);
                break;
            }
        }
    }
}

}  // namespace vel
