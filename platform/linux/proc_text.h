// Splitting the text of /proc and /sys files into lines and fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vardle::linux_source {

// The most read of one /proc or /sys file: far more than any of them holds.
constexpr size_t kProcFileLimit = 1 << 20;

// The lines of a text one after another, without a list of them: a last piece without a
// line feed is a line too.
class LineCursor {
  public:
    explicit LineCursor(std::string_view text) : rest_(text) {}
    bool next(std::string_view& line) {
        if (rest_.empty()) return false;
        size_t end = rest_.find('\n');
        if (end == std::string_view::npos) end = rest_.size();
        line = rest_.substr(0, end);
        rest_.remove_prefix(end == rest_.size() ? end : end + 1);
        return true;
    }

  private:
    std::string_view rest_;
};

// The fields of a line (runs of characters between blanks and tabs) one after another.
class FieldCursor {
  public:
    explicit FieldCursor(std::string_view line) : rest_(line) {}
    bool next(std::string_view& field) {
        size_t i = 0;
        while (i < rest_.size() && (rest_[i] == ' ' || rest_[i] == '\t')) ++i;
        size_t start = i;
        while (i < rest_.size() && rest_[i] != ' ' && rest_[i] != '\t') ++i;
        rest_.remove_prefix(i);
        if (i == start) return false;
        field = std::string_view(rest_.data() - (i - start), i - start);
        return true;
    }
    // Passes over n fields; false when the line ends first.
    bool skip(size_t n) {
        std::string_view f;
        for (size_t k = 0; k < n; ++k)
            if (!next(f)) return false;
        return true;
    }

  private:
    std::string_view rest_;
};

// Splits text into lines at line feeds; a last piece without a line feed is a line too.
std::vector<std::string_view> splitLines(std::string_view text);
// Splits at runs of blanks and tabs.
std::vector<std::string_view> splitFields(std::string_view line);
// A whole unsigned decimal field; nullopt for anything else or an overflow.
std::optional<uint64_t> parseUnsigned(std::string_view field);

}  // namespace vardle::linux_source
