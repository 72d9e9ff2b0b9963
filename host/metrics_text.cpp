/*
 * Holds the text side of the metrics endpoint: writing sampled families in either exposition
 * format, and reading the listen address, the token file and the Authorization header. For a
 * scrape, negotiateMetricsFormat picks a format, and that same value must go to both
 * metricsContentType and renderMetrics so that header and body agree. The functions share no
 * state; parsers report bad input as nullopt, and readTokenFile also gives a reason.
 */
#include "host/metrics_text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <map>

#include "platform/text.h"

namespace vardle {

namespace {

// Both formats spell the special values this way. Without a precision, to_chars gives the shortest
// digits that read back as the same double, whatever the locale: 0.5 stays "0.5". Those fit well
// within 64 bytes, so the error code isn't looked at.
std::string number(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Backslash, double quote and line feed escaped, as both formats want in label values, and
// bytes that are not UTF-8 (an interface named in another encoding) as U+FFFD: both formats
// take UTF-8 alone, and one stray byte would make the whole scrape unreadable.
std::string escapeLabel(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t n = utf8SequenceLength(s, i);
        if (n == 0) {
            // Moves on by one byte, so decoding picks up again at the next good character: "w",
            // 0xFF, 0xFE, "0" becomes "w", two U+FFFD and "0".
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // Bytes of a multibyte sequence are all 0x80 or above, so none of them can be a character
        // that needs escaping.
        if (n > 1) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        char c = s[i++];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Differs from escapeLabel in the double quote: help text isn't quoted, and the 0.0.4 format knows
// no escape for a quote there, so it is escaped for OpenMetrics alone.
std::string escapeHelp(std::string_view s, MetricsFormat format) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t n = utf8SequenceLength(s, i);
        if (n != 1) {
            out.append(n ? s.substr(i, n) : std::string_view("\xEF\xBF\xBD"));
            i += n ? n : 1;
            continue;
        }
        char c = s[i++];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' && format == MetricsFormat::OpenMetrics) {
            out += "\\\"";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Looks for the media type's name anywhere in the header and doesn't weigh q values. A request
// without the header gets the 0.0.4 format.
MetricsFormat negotiateMetricsFormat(std::optional<std::string_view> accept) {
    if (accept && accept->find("application/openmetrics-text") != std::string_view::npos)
        return MetricsFormat::OpenMetrics;
    return MetricsFormat::Prometheus;
}

const char* metricsContentType(MetricsFormat format) {
    return format == MetricsFormat::OpenMetrics
               ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
               : "text/plain; version=0.0.4; charset=utf-8";
}

std::string renderMetrics(const Metrics& metrics, MetricsFormat format) {
    // Families of one name (each source's collector success) are one family in the text:
    // both formats refuse a name that comes back after another family.
    std::vector<MetricFamily> merged;
    // The keys view the names in metrics, which stay put during the call. Views into merged would
    // dangle once the vector grew.
    std::map<std::string_view, size_t> byName;
    for (const MetricFamily& f : metrics) {
        // merged.size() is the index the family will have if its name is new; for a name already
        // seen, emplace changes nothing and it points at the first one's index.
        auto [it, fresh] = byName.emplace(f.name, merged.size());
        if (fresh) {
            merged.push_back(f);
        } else {
            // Only the samples are added: the help, type and unit of the first family of that name
            // stand for all.
            auto& samples = merged[it->second].samples;
            samples.insert(samples.end(), f.samples.begin(), f.samples.end());
        }
    }
    std::string out;
    for (const MetricFamily& f : merged) {
        // Without samples the family is left out whole, HELP and TYPE included.
        if (f.samples.empty()) continue;
        bool counter = f.type == MetricFamily::Type::Counter;
        std::string sampleName = counter ? f.name + "_total" : f.name;
        // OpenMetrics names a counter's family without "_total"; 0.0.4 by its samples' name.
        const std::string& family =
            format == MetricsFormat::OpenMetrics || !counter ? f.name : sampleName;
        out += "# HELP " + family + " " + escapeHelp(f.help, format) + "\n";
        out += "# TYPE " + family + (counter ? " counter\n" : " gauge\n");
        if (format == MetricsFormat::OpenMetrics && !f.unit.empty()) {
            std::string suffix = "_" + f.unit;
            // OpenMetrics wants the unit to be the end of the family's name, so the line is
            // written only then: "vardle_memory_bytes" with unit "bytes" ends in "_bytes". The
            // size test also keeps the subtraction from wrapping on a short name.
            if (f.name.size() > suffix.size() &&
                f.name.compare(f.name.size() - suffix.size(), suffix.size(), suffix) == 0)
                out += "# UNIT " + family + " " + f.unit + "\n";
        }
        for (const MetricSample& s : f.samples) {
            out += sampleName;
            if (!s.labels.empty()) {
                out += '{';
                const char* separator = "";
                for (auto& [name, value] : s.labels) {
                    out += separator;
                    separator = ",";
                    out += name + "=\"" + escapeLabel(value) + "\"";
                }
                out += '}';
            }
            out += " " + number(s.value) + "\n";
        }
    }
    // OpenMetrics requires this last line; it lets a reader tell a complete scrape from a cut one.
    if (format == MetricsFormat::OpenMetrics) out += "# EOF\n";
    return out;
}

bool ListenAddress::loopback() const {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return address == "::1";
}

std::optional<ListenAddress> parseListenAddress(std::string_view text) {
    ListenAddress a;
    std::string_view host, port;
    if (text.starts_with('[')) {
        auto close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        in6_addr v6{};
        if (inet_pton(AF_INET6, std::string(host).c_str(), &v6) != 1) return std::nullopt;
    } else {
        // Splits at the last colon, so an IPv6 address without brackets, "::1:80", leaves "::1" as
        // host, which inet_pton refuses as IPv4.
        auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        in_addr v4{};
        if (inet_pton(AF_INET, std::string(host).c_str(), &v4) != 1) return std::nullopt;
    }
    int p = 0;
    auto r = std::from_chars(port.data(), port.data() + port.size(), p);
    // The digits must run to the end of the text: "80x" stops at the x, and an empty port gives an
    // error code. 65536 fits an int, so the range test is what refuses it.
    if (r.ec != std::errc() || r.ptr != port.data() + port.size() || p < 1 || p > 65535)
        return std::nullopt;
    a.address = std::string(host);
    a.port = p;
    return a;
}

std::optional<std::string> readTokenFile(const std::string& path, std::string& why) {
    // One open: what is checked is what is read, whatever happens to the path meanwhile.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = "can't open the token file " + path;
        return std::nullopt;
    }
    struct stat st {};
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; this is where such a file
    // is turned away.
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    auto fail = [&](std::string reason) -> std::optional<std::string> {
        ::close(fd);
        why = std::move(reason);
        return std::nullopt;
    };
    if (!regular) return fail(path + " is not a regular file");
    // 077 covers all the group and other bits: 0644 leaves 044 and is refused, 0600 leaves 0.
    if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid())
        return fail(path + " must be yours and readable by you alone (chmod 600)");
    // One byte past the limit tells a longer file from one of exactly the limit.
    std::string text(kTokenFileLimit + 1, '\0');
    size_t got = 0;
    // read may return less than was asked for, so it goes on until the end of the file or a full
    // buffer.
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("can't read the token file " + path);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // The size is taken before the line end is stripped, so 4096 bytes of token plus a line feed
    // are too long.
    if (got > kTokenFileLimit)
        return fail(path + " is longer than " + std::to_string(kTokenFileLimit) +
                    " bytes: it must hold one token on one line");
    // Drops the zero bytes the file didn't fill, which would otherwise count as control characters
    // below.
    text.resize(got);
    // One line: the token, and at most the line's own end after it.
    if (text.ends_with("\r\n"))
        text.resize(text.size() - 2);
    else if (text.ends_with('\n'))
        text.pop_back();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    // One line end is already gone, so a CR or LF still here means more lines, even empty ones:
    // "s3cret\n\n" is refused.
    if (text.find_first_of("\r\n") != std::string::npos)
        return fail(path + " holds more than one line: it must hold one token on one line");
    if (text.empty() || text.find_first_of(" \t") != std::string::npos ||
        std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return fail(path + " holds no token (one line without blanks)");
    return text;
}

bool bearerMatches(std::optional<std::string_view> authorization, const std::string& token) {
    if (!authorization) return false;
    std::string_view a = *authorization;
    constexpr std::string_view kScheme = "Bearer ";
    if (a.size() < kScheme.size()) return false;
    // Setting bit 0x20 folds ASCII letters to lower case, so "bearer" matches too; the space
    // already has that bit. The token itself is compared exactly.
    for (size_t i = 0; i < kScheme.size(); ++i)
        if ((a[i] | 0x20) != (kScheme[i] | 0x20)) return false;
    std::string_view given = a.substr(kScheme.size());
    // Every byte is compared whatever the others hold, so the time says nothing of the token.
    unsigned char diff = given.size() == token.size() ? 0 : 1;
    // Runs over the token's length, not the given one's. A shorter value is read as 0 past its
    // end, which keeps the index in range; the length difference has already set diff.
    for (size_t i = 0; i < token.size(); ++i)
        diff |= static_cast<unsigned char>(token[i] ^ (i < given.size() ? given[i] : 0));
    return diff == 0;
}

}  // namespace vardle
