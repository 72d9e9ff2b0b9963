/*
 * Turns the text printed by the process-status tool into rows the page can show, and looks up
 * single processes. parseProcessList goes through the text line by line and gives each line to a
 * Scanner, which reads three numbers and leaves the rest for the name. A line that fails a step is
 * skipped, while one non-ASCII byte voids the whole text. No state outlives a call, and the views
 * used here point into the caller's text, which must stay alive meanwhile.
 */
#include "processor/process_list.h"

#include <charconv>
#include <limits>

namespace vardle {

namespace {

// A fixed ASCII set: the result doesn't depend on the locale, and a negative char is simply no
// match, where std::isspace would be undefined.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads numbers from the front of a line, skipping white space before each, as a text
// scanner does.
class Scanner {
  public:
    explicit Scanner(std::string_view s) : s_(s) {}

    std::optional<float> scanFloat() {
        skipSpace();
        size_t start = pos_;
        // std::from_chars takes no leading plus, so it is stepped over here.
        if (pos_ < s_.size() && s_[pos_] == '+') ++start, ++pos_;
        float value = 0;
        auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + s_.size(), value,
                                         std::chars_format::fixed | std::chars_format::scientific);
        // from_chars leaves value untouched in this case but still sets end past the number, so
        // scanning goes on behind it.
        if (ec == std::errc::result_out_of_range) {
            // Too large for a float: the scanner saturates rather than failing.
            value = s_[start] == '-' ? -std::numeric_limits<float>::max()
                                     : std::numeric_limits<float>::max();
        } else if (ec != std::errc()) {
            pos_ = start;
            return std::nullopt;
        }
        pos_ = static_cast<size_t>(end - s_.data());
        return value;
    }

    // A decimal integer; one beyond the 32-bit range saturates.
    std::optional<int32_t> scanInt() {
        skipSpace();
        size_t p = pos_;
        bool negative = false;
        if (p < s_.size() && (s_[p] == '-' || s_[p] == '+')) negative = s_[p++] == '-';
        size_t digits = p;
        int64_t v = 0;
        while (p < s_.size() && s_[p] >= '0' && s_[p] <= '9') {
            // Once v has passed the 32-bit maximum, further digits are consumed but no longer
            // added, so v stays below 2.2e10 and can't overflow 64 bits.
            if (v <= std::numeric_limits<int32_t>::max()) v = v * 10 + (s_[p] - '0');
            ++p;
        }
        if (p == digits) return std::nullopt;
        pos_ = p;
        // Negated before the range checks, so that -2147483648 comes through exactly.
        if (negative) v = -v;
        if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
        if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(v);
    }

    std::string_view rest() const { return s_.substr(pos_); }

  private:
    void skipSpace() {
        while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
    }
    std::string_view s_;
    size_t pos_ = 0;
};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The command from the rest of the line: its last path component up to the first blank.
std::string nameFromLine(std::string_view rest) {
    std::string_view name = trimmed(rest);
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    auto slash = name.rfind('/');
    // "/usr/bin/spinner --fast" becomes "spinner --fast" here and "spinner" below; a lone "/"
    // stays as it is.
    if (slash != std::string_view::npos && name.size() > 1) name.remove_prefix(slash + 1);
    auto blank = name.find(' ');
    if (blank != std::string_view::npos) name = name.substr(0, blank);
    return std::string(name);
}

// The widget layer's own client process shows under the name of the widget it runs.
std::string cutDashboardClient(std::string name) {
    auto at = name.find("DashboardClient");
    // "Weather DashboardClient" becomes "Weather " with its blank, and "DashboardClient" alone
    // becomes empty.
    if (at != std::string::npos) name.resize(at);
    return name;
}

}  // namespace

char processListSortLetter(char c) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter ? c : 'r';
}

std::string_view firstLines(std::string_view output, size_t n) {
    size_t end = 0;
    for (size_t line = 0; line < n && end < output.size(); ++line) {
        // A last line without a line feed counts as a line too, and a text of fewer than n lines
        // comes back whole.
        size_t lf = output.find('\n', end);
        end = lf == std::string_view::npos ? output.size() : lf + 1;
    }
    return output.substr(0, end);
}

std::optional<ScriptValue::Array> parseProcessList(
    std::string_view output, int64_t ownPid,
    const std::function<std::optional<std::string>(int64_t)>& applicationName) {
    for (char c : output)
        if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;

    ScriptValue::Array list;
    size_t lineStart = output.find('\n');  // the header is never an entry
    // lineStart sits on the line feed before the next line; npos ends the loop. Skipped lines
    // don't use up the limit, since it counts the entries delivered.
    while (lineStart != std::string_view::npos && list.size() < kProcessListEntries) {
        ++lineStart;
        size_t lf = output.find('\n', lineStart);
        std::string_view line = output.substr(
            lineStart, lf == std::string_view::npos ? std::string_view::npos : lf - lineStart);
        // Moved on before the first continue, or a skipped line would be read again without end.
        lineStart = lf;

        Scanner scan(line);
        auto percent = scan.scanFloat();
        if (!percent) continue;
        auto pid = scan.scanInt();
        if (!pid || *pid == ownPid) continue;
        auto resident = scan.scanInt();
        if (!resident) continue;

        std::string name;
        // The application's name wins over the line's and keeps its blanks; the tool names below
        // are compared with whichever was taken.
        if (auto app = applicationName(*pid))
            name = cutDashboardClient(*app);
        else
            name = nameFromLine(scan.rest());
        // An empty name (a widget client's) is delivered as it is.
        if (name == "ps" || name == "sh" || name == "head") continue;
        list.emplace_back(ScriptValue::Array{ScriptValue(std::move(name)), ScriptValue(*percent),
                                             ScriptValue(static_cast<int64_t>(*pid)),
                                             ScriptValue(static_cast<int64_t>(*resident))});
    }
    return list;
}

ScriptValue::Array processCommand(Processes& processes, int32_t pid) {
    // Answered without asking the system, as no single process has such a pid.
    if (pid <= 0) return {ScriptValue(std::string()), ScriptValue(std::string())};
    return {ScriptValue(processes.commandLine(pid).value_or("")),
            ScriptValue(processes.applicationName(pid).value_or(""))};
}

}  // namespace vardle
