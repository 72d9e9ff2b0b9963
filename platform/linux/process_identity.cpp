/*
 * Works out application ids from the raw bytes of a process's cgroup, environ and sandbox info
 * files. Text is cut into views first, and a std::string is made for what is returned. Ids from a
 * unit name or an info file must pass plausibleId, so none holds a slash or is a dot name; values
 * from environValue are returned unchecked.
 */
#include "platform/linux/process_identity.h"

#include "platform/linux/proc_text.h"

namespace vardle::linux_source {

namespace {

constexpr size_t kIdLimit = 255;

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// systemd's unit-name escaping: "\x2d" stands for "-".
std::string unescapeUnitName(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The bound keeps both digits inside s. For "\x2d", hi is 2 and lo is 13, giving 45, the
        // code of "-"; a malformed escape is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            int hi = hexDigit(s[i + 2]), lo = hexDigit(s[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool plausibleId(std::string_view id) {
    if (id.empty() || id.size() > kIdLimit) return false;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative and being
    // refused as control characters.
    for (char c : id)
        if (static_cast<unsigned char>(c) < 0x21 || c == '/' || c == 0x7F) return false;
    return id != "." && id != "..";
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<std::string_view> splitNul(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        auto nul = text.find('\0');
        pieces.push_back(text.substr(0, nul));
        // Without this break npos + 1 would wrap to 0, nothing would be removed and the loop would
        // never end.
        if (nul == std::string_view::npos) break;
        text.remove_prefix(nul + 1);
    }
    return pieces;
}

std::optional<std::string> environValue(std::string_view environ, std::string_view key) {
    // The size check comes first because it makes piece[key.size()] valid. The "=" check keeps
    // "GIO" from matching a longer key.
    for (auto piece : splitNul(environ))
        if (piece.size() > key.size() && startsWith(piece, key) && piece[key.size()] == '=')
            return std::string(piece.substr(key.size() + 1));
    return std::nullopt;
}

std::vector<std::string> unitApplicationIds(std::string_view cgroup) {
    std::vector<std::string> ids;
    std::string_view path;
    for (auto line : splitLines(cgroup))
        if (startsWith(line, "0::")) path = line.substr(3);
    if (path.empty()) return ids;
    auto slash = path.rfind('/');
    std::string_view unit = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!startsWith(unit, "app-")) return ids;
    unit.remove_prefix(4);
    if (endsWith(unit, ".scope")) {
        unit.remove_suffix(6);
        // A scope ends in "-RANDOM".
        auto dash = unit.rfind('-');
        if (dash == std::string_view::npos) return ids;
        unit = unit.substr(0, dash);
    } else if (endsWith(unit, ".service")) {
        unit.remove_suffix(8);
        // Without an "@" find gives npos, and substr keeps the whole name.
        unit = unit.substr(0, unit.find('@'));
    } else {
        return ids;
    }
    // Unescaped only after the split: an escaped dash belongs to the id.
    std::string whole = unescapeUnitName(unit);
    if (plausibleId(whole)) ids.push_back(whole);
    // Searched in the still escaped text: "flatpak-org.example.App\x2dBeta" is cut after
    // "flatpak", giving "org.example.App-Beta" as the second reading.
    auto dash = unit.find('-');
    if (dash != std::string_view::npos) {
        std::string rest = unescapeUnitName(unit.substr(dash + 1));
        if (plausibleId(rest)) ids.push_back(rest);
    }
    return ids;
}

std::optional<std::string> sandboxApplicationId(std::string_view info) {
    bool inApplication = false;
    for (auto raw : splitLines(info)) {
        auto line = trimmed(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inApplication = line == "[Application]";
            continue;
        }
        if (!inApplication) continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos || trimmed(line.substr(0, eq)) != "name") continue;
        auto value = trimmed(line.substr(eq + 1));
        if (plausibleId(value)) return std::string(value);
        // The first name in the group decides; an implausible one ends the search.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace vardle::linux_source
