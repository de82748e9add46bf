// Reads drive-set TOML into a DriveSet. Everything not understood is refused with one line
// that names the file, the line and the key: an unknown key, a wrong type, a value out of
// range, a text field that does not fit its IDENTIFY words or has a character without a code
// page 866 byte, defects that overlap or lie past the capacity, two drives on one position.

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "ata/registers.h"
#include "emu/drive_set.h"
#include "platform/cp866.h"

namespace emu {

namespace {

// Names match exactly, case included. The message in read_error lists them by hand, so a new name
// has to be added there as well.
constexpr std::array<std::pair<std::string_view, uint8_t>, 8> error_names = {{
    {"MED", ata::kErrorMed}, {"NM", ata::kErrorNm}, {"ABRT", ata::kErrorAbrt}, {"MCR", ata::kErrorMcr},
    {"IDNF", ata::kErrorIdnf}, {"MC", ata::kErrorMc}, {"UNC", ata::kErrorUnc}, {"ICRC", ata::kErrorIcrc},
}};

// The message in read_fault repeats these names and has to change with them.
constexpr std::array<std::pair<std::string_view, FaultKind>, 4> fault_kind_names = {{
    {"hang", FaultKind::Hang}, {"device-fault", FaultKind::DeviceFault},
    {"refuse-write", FaultKind::RefuseWrite}, {"vanish", FaultKind::Vanish},
}};

// Each phrase brings its own article, so it fits straight after "found" in a message.
std::string_view type_name(const toml::node& node) {
    switch (node.type()) {
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a floating-point number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::array: return "an array";
    case toml::node_type::table: return "a table";
    default: return "a date or time";
    }
}

// The message as one printable line. Keys, names and the parser's own descriptions may quote
// the file's bytes, and the line goes to a terminal: a line break, a control character (C0,
// DEL, or C1 in UTF-8) or a byte that is not UTF-8 is shown as \xNN instead.
std::string one_line(std::string_view text) {
    std::string out;
    // The buffer needs five bytes: backslash, x, two hex digits and the terminator.
    auto escape = [&out](unsigned char byte) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", byte);
        out += buf;
    };
    // The loop header has no step because a character takes one to four bytes; each branch moves i
    // itself.
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            if (lead < 0x20 || lead == 0x7F) escape(lead);
            else out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Stray continuation bytes (0x80 to 0xBF), 0xC0, 0xC1 and anything from 0xF5 up get length
        // 0 and are escaped below.
        const std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3
                                 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
        // The length test comes before the loop so that a sequence cut off at the end of the text
        // is not read past its last byte.
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        // C1 is U+0080 to U+009F, which UTF-8 writes as C2 80 to C2 9F. Testing whole first
        // guarantees that the second byte exists.
        const bool c1 = whole && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (!whole || c1) {
            // Escapes the lead byte alone and lets the loop judge the next one by itself. For C2
            // 85 the 85 then counts as a stray continuation byte, so the output is \xC2\x85.
            escape(lead);
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

// At least four hex digits, padded with zeros: 0xE9 gives U+00E9.
std::string hex_code_point(char32_t ch) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
    return buf;
}

// One table of the file, read key by key; every problem is reported at the key's line.
class TableReader {
public:
    // Refuses unknown keys before any value is read, so a misspelt optional key is an error and
    // not a silent default. Absent keys are not noticed here; the required_ methods do that. The
    // path is the prefix for keys in messages, empty for the top table.
    TableReader(const std::string& source, const toml::table& table, std::string path,
                std::initializer_list<std::string_view> allowed)
        : source_(source), table_(table), path_(std::move(path)) {
        for (auto&& [key, node] : table) {
            if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end())
                fail_at(node.source().begin.line, key.str(), "unknown key");
        }
    }

    // Where the table itself starts: the place to report for a key that is absent, and the line by
    // which other messages refer to this table.
    uint32_t line() const { return table_.source().begin.line; }
    const toml::node* node(std::string_view name) const { return table_.get(name); }
    bool has(std::string_view name) const { return node(name) != nullptr; }

    // Points at the value's line if the key exists, otherwise at the table's. It does not return,
    // so callers need no code for the failed case after it.
    [[noreturn]] void fail(std::string_view name, const std::string& problem) const {
        const toml::node* node = table_.get(name);
        fail_at(node ? node->source().begin.line : line(), name, problem);
    }

    // Both bounds are allowed values. An absent key gives nullopt and leaves the default to the
    // caller, while a wrong type or range throws. A float such as 1.0 is a wrong type here.
    std::optional<int64_t> integer(std::string_view name, int64_t min, int64_t max) const {
        const toml::node* node = typed(name, toml::node_type::integer, "an integer");
        if (!node) return std::nullopt;
        int64_t value = node->as_integer()->get();
        if (value < min || value > max)
            fail(name, std::to_string(value) + " is outside " + std::to_string(min) + " to " + std::to_string(max));
        return value;
    }

    // The dereference relies on the has() test: integer() returns nullopt for an absent key alone,
    // since its other failures throw.
    int64_t required_integer(std::string_view name, int64_t min, int64_t max) const {
        if (!has(name)) fail(name, "missing");
        return *integer(name, min, max);
    }

    // Unlike integer(), takes either kind of TOML number, so 50 and 50.0 mean the same.
    std::optional<double> number(std::string_view name, double min, double max) const {
        const toml::node* node = table_.get(name);
        if (!node) return std::nullopt;
        double value;
        if (auto i = node->as_integer()) value = static_cast<double>(i->get());
        else if (auto f = node->as_floating_point()) value = f->get();
        else fail(name, std::string("expected a number, found ") + std::string(type_name(*node)));
        // Written as a negated test so that nan, which TOML allows, is refused: it compares false
        // with both bounds. Testing value < min || value > max would let it through.
        if (!(value >= min && value <= max))
            fail(name, "value is outside " + std::to_string(min) + " to " + std::to_string(max));
        return value;
    }

    std::optional<bool> boolean(std::string_view name) const {
        const toml::node* node = typed(name, toml::node_type::boolean, "a boolean");
        if (!node) return std::nullopt;
        return node->as_boolean()->get();
    }

    std::optional<std::string> string(std::string_view name) const {
        const toml::node* node = typed(name, toml::node_type::string, "a string");
        if (!node) return std::nullopt;
        return node->as_string()->get();
    }

    // Accepts an empty string; what is refused is a missing key or another type.
    std::string required_string(std::string_view name) const {
        if (!has(name)) fail(name, "missing");
        return *string(name);
    }

    // A text field as IDENTIFY bytes: ASCII as it is, every other character as its code
    // page 866 byte.
    std::string identify_text(std::string_view name, const std::string& utf8, std::size_t max_chars) const {
        std::string bytes;
        // The loop has no step of its own: decode_utf8 gets i and has to move it past the
        // character it reads.
        for (std::size_t i = 0; i < utf8.size();) {
            // The TOML parser has already refused text that is not UTF-8.
            const char32_t ch = cp866::decode_utf8(std::string_view(utf8), i).value_or(U'\uFFFD');
            // Code page 866 agrees with ASCII below 0x80, so these need no lookup.
            if (ch < 0x80) {
                bytes += static_cast<char>(ch);
                continue;
            }
            auto byte = cp866::from_unicode(ch);
            if (!byte) fail(name, "character " + hex_code_point(ch) + " has no code page 866 byte");
            bytes += static_cast<char>(*byte);
        }
        // Measured after conversion, when one character is one byte. Forty Cyrillic letters take
        // 80 bytes in UTF-8 but still fit a limit of 40.
        if (bytes.size() > max_chars)
            fail(name, std::to_string(bytes.size()) + " characters, at most " + std::to_string(max_chars) + " fit");
        return bytes;
    }

    // The tables of an array of tables ([[name]]), empty when the key is absent.
    std::vector<const toml::table*> tables(std::string_view name) const {
        std::vector<const toml::table*> out;
        const toml::node* node = table_.get(name);
        if (!node) return out;
        const toml::array* array = node->as_array();
        // A single table fails here too, so writing [drive] where [[drive]] is meant gives an
        // error, not an ignored drive.
        if (!array || !array->is_array_of_tables())
            fail(name, "expected an array of tables ([[" + qualified(name) + "]])");
        // The pointers lead into the parsed tree, so they are good only while the root table in
        // parse_drive_set lives.
        for (const toml::node& element : *array) out.push_back(element.as_table());
        return out;
    }

    const std::string& source() const { return source_; }

private:
    // The top reader has an empty path and gives "drive"; a drive's reader gives "drive.position",
    // and a defect's "drive.defect.lba".
    std::string qualified(std::string_view name) const {
        return path_.empty() ? std::string(name) : path_ + "." + std::string(name);
    }

    // All of the reader's errors leave through here. The whole line is escaped, not just the
    // problem, because the source name and the key can hold odd bytes as well.
    [[noreturn]] void fail_at(uint32_t line, std::string_view name, const std::string& problem) const {
        throw DriveSetError(one_line(source_ + ":" + std::to_string(line) + ": key '" + qualified(name) + "': " + problem));
    }

    // Null means that the key is absent and nothing else, as a wrong type throws. The getters
    // above can therefore use as_integer() and its like without testing the result.
    const toml::node* typed(std::string_view name, toml::node_type type, std::string_view wanted) const {
        const toml::node* node = table_.get(name);
        if (node && node->type() != type)
            fail(name, "expected " + std::string(wanted) + ", found " + std::string(type_name(*node)));
        return node;
    }

    // Both are references, so the source name and the table have to outlive the reader.
    const std::string& source_;
    const toml::table& table_;
    std::string path_;
};

// An Error register value: one of the eight names, or a byte such as 0x41.
uint8_t read_error(const TableReader& t) {
    const toml::node* node = t.node("error");
    if (!node) t.fail("error", "missing");
    // The range check has to come before the cast, which would otherwise cut 256 down to 0. TOML
    // reads 65 and 0x41 as the same integer.
    if (node->is_integer()) return static_cast<uint8_t>(*t.integer("error", 0, 255));
    if (!node->is_string())
        t.fail("error", "expected an error name or a byte value, found " + std::string(type_name(*node)));
    std::string name = node->as_string()->get();
    if (auto value = error_value_by_name(name)) return *value;
    t.fail("error", "unknown error name '" + name + "' (MED NM ABRT MCR IDNF MC UNC ICRC, or a byte value)");
}

// Defect has no place for a line number, so it is carried beside it until the overlap check, which
// names both lines, is done.
struct DefectAt {
    Defect defect;
    uint32_t line;
};

// The capacity must already be known. The first range check on lba is against the 28-bit limit,
// the one at the end against this drive.
Defect read_defect(const TableReader& t, uint32_t sectors) {
    Defect d{};
    d.lba = static_cast<uint32_t>(t.required_integer("lba", 0, max_lba28_sectors - 1));
    d.count = static_cast<uint32_t>(t.integer("count", 1, max_lba28_sectors).value_or(1));
    d.error = read_error(t);
    d.repairable = t.boolean("repairable").value_or(true);
    // With a capacity of 1000, lba 990 and count 10 pass because the sum is 1000; a count of 11 is
    // refused as sectors 990 to 1000. As count is at least 1, a drive of 0 sectors can have no
    // defect.
    if (uint64_t{d.lba} + d.count > sectors)
        t.fail("lba", "sectors " + std::to_string(d.lba) + " to " + std::to_string(uint64_t{d.lba} + d.count - 1) +
                          " lie past the capacity of " + std::to_string(sectors) + " sectors");
    return d;
}

Fault read_fault(const TableReader& t, uint32_t sectors) {
    std::string kind = t.required_string("kind");
    auto found = std::find_if(fault_kind_names.begin(), fault_kind_names.end(),
                              [&](const auto& entry) { return entry.first == kind; });
    if (found == fault_kind_names.end())
        t.fail("kind", "unknown fault kind '" + kind + "' (hang, device-fault, refuse-write, vanish)");
    // The fields left out keep their default of 0, and below only the one that belongs to the kind
    // is filled in.
    Fault f{found->second};
    if (f.kind == FaultKind::Vanish) {
        // A key that the kind has no use for is refused, so that a file cannot seem to set
        // something that has no effect.
        if (t.has("lba")) t.fail("lba", "not used by a vanish fault");
        // 0 is a real value: the drive then vanishes on its first command.
        f.after_commands = static_cast<uint32_t>(t.required_integer("after_commands", 0, UINT32_MAX));
    } else {
        if (t.has("after_commands")) t.fail("after_commands", "used only by a vanish fault");
        f.lba = static_cast<uint32_t>(t.required_integer("lba", 0, max_lba28_sectors - 1));
        if (f.lba >= sectors)
            t.fail("lba", "sector " + std::to_string(f.lba) + " lies past the capacity of " +
                              std::to_string(sectors) + " sectors");
    }
    return f;
}

void read_geometry(const TableReader& t, DriveConfig& drive) {
    drive.cylinders = t.integer("cylinders", 1, 65535);
    drive.heads = t.integer("heads", 1, 16);
    drive.sectors_per_track = t.integer("sectors_per_track", 1, 255);
    // Adds up the three has_value() results as 0 or 1.
    int given = drive.cylinders.has_value() + drive.heads.has_value() + drive.sectors_per_track.has_value();
    if (given == 0 || given == 3) return;
    // With one or two keys given, at least one is absent, so this loop does end in fail(). With
    // heads alone, it names cylinders and gives the drive table's line.
    for (const char* key : {"cylinders", "heads", "sectors_per_track"})
        if (!t.has(key)) t.fail(key, "missing: cylinders, heads and sectors_per_track go together");
}

void read_defects(const TableReader& t, DriveConfig& drive) {
    std::vector<DefectAt> defects;
    for (const toml::table* table : t.tables("defect")) {
        TableReader dt(t.source(), *table, "drive.defect", {"lba", "count", "error", "repairable"});
        defects.push_back({read_defect(dt, drive.sectors), dt.line()});
    }
    // Sorts pointers and leaves the defects in file order for the last loop. The vector must not
    // grow from here on, or the pointers would dangle.
    std::vector<const DefectAt*> by_lba;
    for (const DefectAt& d : defects) by_lba.push_back(&d);
    std::sort(by_lba.begin(), by_lba.end(),
              [](const DefectAt* x, const DefectAt* y) { return x->defect.lba < y->defect.lba; });
    // Comparing neighbours is enough: if any two defects overlap in a list sorted by lba, some
    // adjacent pair does too.
    for (std::size_t i = 1; i < by_lba.size(); ++i) {
        const DefectAt& before = *by_lba[i - 1];
        const DefectAt& after = *by_lba[i];
        // Defects that touch are fine: 100 with a count of 5 may be followed by 105, but not by
        // 104.
        if (uint64_t{before.defect.lba} + before.defect.count > after.defect.lba) {
            // Sorted order is not file order, so the lines decide which defect gets the blame: the
            // one further down the file.
            const DefectAt& later = before.line > after.line ? before : after;
            const DefectAt& earlier = before.line > after.line ? after : before;
            // The defect's own reader is gone by now, so the message is put together by hand in
            // the form that fail_at uses.
            throw DriveSetError(one_line(t.source() + ":" + std::to_string(later.line) +
                                         ": key 'drive.defect.lba': overlaps the defect at line " +
                                         std::to_string(earlier.line)));
        }
    }
    for (const DefectAt& d : defects) drive.defects.push_back(d.defect);
}

void read_faults(const TableReader& t, DriveConfig& drive) {
    // One map for the three kinds that have a sector, so a hang and a refuse-write on the same
    // sector clash as well.
    std::map<uint32_t, uint32_t> line_of_lba;
    // 0 stands for "none so far", which works because lines count from 1.
    uint32_t vanish_line = 0;
    for (const toml::table* table : t.tables("fault")) {
        TableReader ft(t.source(), *table, "drive.fault", {"kind", "lba", "after_commands"});
        Fault f = read_fault(ft, drive.sectors);
        if (f.kind == FaultKind::Vanish) {
            if (vanish_line) ft.fail("kind", "a second vanish fault (the first is at line " + std::to_string(vanish_line) + ")");
            vanish_line = ft.line();
        } else if (auto [at, fresh] = line_of_lba.emplace(f.lba, ft.line()); !fresh) {
            ft.fail("lba", "sector " + std::to_string(f.lba) + " already has the fault at line " + std::to_string(at->second));
        }
        drive.faults.push_back(f);
    }
}

DriveConfig read_drive(const TableReader& t) {
    DriveConfig drive{};
    drive.position = static_cast<int>(t.required_integer("position", 1, 6));
    drive.model = t.identify_text("model", t.required_string("model"), 40);
    drive.serial = t.identify_text("serial", t.required_string("serial"), 20);
    drive.firmware = t.identify_text("firmware", t.string("firmware").value_or(""), 8);
    // Has to be read before the defects and faults, which are checked against it.
    drive.sectors = static_cast<uint32_t>(t.required_integer("sectors", 0, max_lba28_sectors));
    read_geometry(t, drive);
    // These fallbacks repeat the defaults in DriveConfig and replace them, so a changed default
    // has to be changed in both places.
    drive.busy_reads = static_cast<unsigned>(t.integer("busy_reads", 0, 1000000).value_or(1));
    drive.dsc = t.boolean("dsc").value_or(true);
    drive.media_mb_s = t.number("media_mb_s", 0, 100000).value_or(0);
    read_defects(t, drive);
    read_faults(t, drive);
    return drive;
}

}  // namespace

// An unknown name is not an error here; read_error turns nullopt into a message with the key's
// line.
std::optional<uint8_t> error_value_by_name(std::string_view name) {
    for (const auto& [n, value] : error_names)
        if (n == name) return value;
    return std::nullopt;
}

DriveSet parse_drive_set(std::string_view toml_text, const std::string& source_name) {
    // Declared outside the try block because the readers below refer to it until the function
    // returns.
    toml::table root;
    try {
        root = toml::parse(toml_text, std::string_view(source_name));
    } catch (const toml::parse_error& e) {
        throw DriveSetError(one_line(source_name + ":" + std::to_string(e.source().begin.line) +
                                     ": TOML syntax error: " + std::string(e.description())));
    }
    // Only [[drive]] may stand at the top level. A file without one gives an empty set, not an
    // error.
    TableReader top(source_name, root, "", {"drive"});
    DriveSet set;
    std::map<int, uint32_t> line_of_position;
    for (const toml::table* table : top.tables("drive")) {
        TableReader t(source_name, *table, "drive",
                      {"position", "model", "serial", "firmware", "sectors", "cylinders", "heads",
                       "sectors_per_track", "busy_reads", "dsc", "media_mb_s", "defect", "fault"});
        DriveConfig drive = read_drive(t);
        // Checked once the whole drive has been read, so a mistake inside the second drive is
        // reported before the clash of positions.
        if (auto [at, fresh] = line_of_position.emplace(drive.position, t.line()); !fresh)
            t.fail("position", "position " + std::to_string(drive.position) + " is already taken by the drive at line " +
                                   std::to_string(at->second));
        set.drives.push_back(std::move(drive));
    }
    return set;
}

DriveSet load_drive_set_file(const std::string& path) {
    // Binary mode hands the parser the file's bytes without line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DriveSetError(one_line(path + ": cannot open the drive-set file (" + std::strerror(errno) + ")"));
    std::ostringstream text;
    // An empty file puts nothing into text and sets failbit on text, not on in, so it goes on to
    // the parser as an empty document.
    text << in.rdbuf();
    if (in.bad()) throw DriveSetError(one_line(path + ": cannot read the drive-set file"));
    return parse_drive_set(text.str(), path);
}

}  // namespace emu
