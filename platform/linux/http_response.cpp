#include "platform/linux/http_response.h"

#include <algorithm>
#include <limits>

namespace vardle::linux_source {

namespace {

bool isTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Field values and reason phrases: visible characters, blanks and bytes of other encodings,
// but no control characters, which only a fault or an attack puts there.
bool isFieldText(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return c == '\t' || (c >= 0x20 && c != 0x7F);
    });
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// "name: value" into its parts; false for anything else (a blank before the colon, a line
// folded onto the one before, control characters).
bool parseField(std::string_view line, std::string_view& name, std::string_view& value) {
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(),
                     [](char c) { return isTokenChar(static_cast<unsigned char>(c)); }))
        return false;
    value = trimBlanks(line.substr(colon + 1));
    return isFieldText(value);
}

// "HTTP/1.x NNN[ reason]" to its status; 0 for anything else.
int parseStatusLine(std::string_view line) {
    if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || line[7] < '0' || line[7] > '9' ||
        line[8] != ' ')
        return 0;
    std::string_view code = line.substr(9, 3);
    if (code[0] < '1' || code[0] > '5' || code[1] < '0' || code[1] > '9' || code[2] < '0' ||
        code[2] > '9')
        return 0;
    if (line.size() > 12 && (line[12] != ' ' || !isFieldText(line.substr(13)))) return 0;
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

// A Content-Length value: "N" or a list of the same N ("N, N", as a proxy that merged two
// fields sends); nullopt for anything else.
std::optional<uint64_t> parseLength(std::string_view value) {
    std::optional<uint64_t> length;
    while (true) {
        size_t comma = value.find(',');
        std::string_view item = trimBlanks(value.substr(0, comma));
        if (item.empty()) return std::nullopt;
        uint64_t n = 0;
        for (char c : item) {
            if (c < '0' || c > '9') return std::nullopt;
            if (n > (std::numeric_limits<uint64_t>::max() - 9) / 10) return std::nullopt;
            n = n * 10 + static_cast<uint64_t>(c - '0');
        }
        if (length && *length != n) return std::nullopt;
        length = n;
        if (comma == std::string_view::npos) return length;
        value.remove_prefix(comma + 1);
    }
}

// A chunk-size line: hexadecimal digits, then nothing or extensions after ";" (which carry
// nothing this reader uses); nullopt for anything else or a size beyond 64 bits.
std::optional<uint64_t> parseChunkSize(std::string_view line) {
    uint64_t size = 0;
    size_t digits = 0;
    for (; digits < line.size(); ++digits) {
        char c = line[digits];
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) break;
        if (size > std::numeric_limits<uint64_t>::max() >> 4) return std::nullopt;
        size = size << 4 | static_cast<uint64_t>(v);
    }
    if (digits == 0) return std::nullopt;
    std::string_view rest = trimBlanks(line.substr(digits));
    if (!rest.empty() && (rest.front() != ';' || !isFieldText(rest))) return std::nullopt;
    return size;
}

}  // namespace

HttpResponseReader::Line HttpResponseReader::takeLine(std::string_view& bytes, size_t bound) {
    size_t end = bytes.find('\n');
    size_t take = end == std::string_view::npos ? bytes.size() : end;
    // The bound counts the CR before the LF.
    if (line_.size() + take > bound + 1) return Line::Bad;
    line_.append(bytes.substr(0, take));
    if (end == std::string_view::npos) {
        bytes = {};
        return Line::More;
    }
    bytes.remove_prefix(end + 1);
    if (line_.empty() || line_.back() != '\r') return Line::Bad;
    line_.pop_back();
    if (line_.find('\r') != std::string::npos) return Line::Bad;
    return Line::Whole;
}

HttpResponseReader::State HttpResponseReader::feed(std::string_view bytes, std::string& body) {
    while (!bytes.empty() && (state_ == State::Head || state_ == State::Body)) {
        if (state_ == State::Head)
            readHead(bytes);
        else
            readBody(bytes, body);
    }
    return state_;
}

HttpResponseReader::State HttpResponseReader::closed() {
    if (state_ == State::Body && framing_ == Framing::UntilClose) state_ = State::Complete;
    if (state_ != State::Complete) state_ = State::Failed;
    return state_;
}

std::optional<std::string> HttpResponseReader::header(std::string_view name) const {
    for (auto& [n, v] : fields_)
        if (equalsIgnoringCase(n, name)) return v;
    return std::nullopt;
}

HttpResponseReader::State HttpResponseReader::readHead(std::string_view& bytes) {
    size_t before = bytes.size();
    Line got = takeLine(bytes, kMaxHeadBytes);
    headBytes_ += before - bytes.size();
    if (got == Line::Bad || headBytes_ > kMaxHeadBytes) return fail();
    if (got == Line::More) return state_;
    return headLine();
}

HttpResponseReader::State HttpResponseReader::headLine() {
    std::string line = std::move(line_);
    line_.clear();
    if (headStatus_ == 0) {
        headStatus_ = parseStatusLine(line);
        return headStatus_ ? state_ : fail();
    }
    if (!line.empty()) {
        std::string_view name, value;
        if (!parseField(line, name, value)) return fail();
        fields_.emplace_back(name, value);
        return state_;
    }
    // The end of a head. An interim answer (100 Continue, 103 Early Hints) is followed by
    // the real one; a switch of protocols was never asked for.
    if (headStatus_ == 101) return fail();
    if (headStatus_ < 200) {
        headStatus_ = 0;
        fields_.clear();
        return state_;
    }
    status_ = headStatus_;
    return startBody();
}

HttpResponseReader::State HttpResponseReader::startBody() {
    state_ = State::Body;
    if (status_ == 204 || status_ == 304) return state_ = State::Complete;
    size_t codings = 0;
    std::optional<uint64_t> length;
    bool hasLength = false;
    for (auto& [name, value] : fields_) {
        if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            // Only chunked alone: any other coding would have to be undone before the body
            // means anything, and none was asked for.
            if (++codings > 1 || !equalsIgnoringCase(value, "chunked")) return fail();
        } else if (equalsIgnoringCase(name, "Content-Length")) {
            auto n = parseLength(value);
            if (!n || (hasLength && length != n)) return fail();
            hasLength = true;
            length = n;
        }
    }
    // Both at once is how one response is made to read as two: refused.
    if (codings && hasLength) return fail();
    if (codings) {
        framing_ = Framing::ChunkSize;
    } else if (hasLength) {
        if (*length > maxBody_) return fail();
        if (*length == 0) return state_ = State::Complete;
        framing_ = Framing::Length;
        remaining_ = *length;
    } else {
        framing_ = Framing::UntilClose;
    }
    return state_;
}

void HttpResponseReader::takeBody(std::string_view& bytes, std::string& body) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, bytes.size()));
    body.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    remaining_ -= n;
    received_ += n;
}

HttpResponseReader::State HttpResponseReader::readBody(std::string_view& bytes, std::string& body) {
    switch (framing_) {
        case Framing::UntilClose:
            if (bytes.size() > maxBody_ - received_) return fail();
            remaining_ = bytes.size();
            takeBody(bytes, body);
            return state_;
        case Framing::Length:
            takeBody(bytes, body);
            if (remaining_ == 0) state_ = State::Complete;
            return state_;
        case Framing::ChunkData:
            takeBody(bytes, body);
            if (remaining_ == 0) framing_ = Framing::ChunkEnd;
            return state_;
        case Framing::ChunkSize: {
            Line got = takeLine(bytes, kMaxChunkLineBytes);
            if (got == Line::Bad) return fail();
            if (got == Line::More) return state_;
            auto size = parseChunkSize(line_);
            line_.clear();
            if (!size || *size > maxBody_ - received_) return fail();
            remaining_ = *size;
            framing_ = *size ? Framing::ChunkData : Framing::Trailer;
            return state_;
        }
        case Framing::ChunkEnd: {
            // The CRLF after a chunk's data and nothing else before it.
            Line got = takeLine(bytes, 0);
            if (got == Line::Bad) return fail();
            if (got == Line::Whole) framing_ = Framing::ChunkSize;
            return state_;
        }
        case Framing::Trailer: {
            size_t before = bytes.size();
            Line got = takeLine(bytes, kMaxHeadBytes);
            headBytes_ += before - bytes.size();
            if (got == Line::Bad || headBytes_ > kMaxHeadBytes) return fail();
            if (got == Line::More) return state_;
            std::string line = std::move(line_);
            line_.clear();
            // Trailer fields are read to find the body's end; none of them is used.
            if (line.empty()) return state_ = State::Complete;
            std::string_view name, value;
            if (!parseField(line, name, value)) return fail();
            return state_;
        }
    }
    return fail();
}

}  // namespace vardle::linux_source
