// Reads an HTTP/1.1 response as its bytes arrive: the status line and header fields, then the
// body framed as the head says (Content-Length, chunked, or up to the connection's close).
// Nothing here touches a network, so every way a response can go wrong is tried on bytes.
//
// A response is complete only where its framing says it ends: a chunked body cut before its
// last chunk, or a connection closed before Content-Length bytes, is a failure, never a
// shorter body. Lines end in CRLF and nothing else; a field line that is not "name: value",
// a chunk size that is not hexadecimal, a transfer coding other than chunked alone or
// conflicting lengths fail the response too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vardle::linux_source {

class HttpResponseReader {
  public:
    enum class State { Head, Body, Complete, Failed };

    // The head (interim heads and the trailer section included) may take this many bytes.
    static constexpr size_t kMaxHeadBytes = 32 * 1024;
    // A chunk-size line, extensions included, may take this many bytes.
    static constexpr size_t kMaxChunkLineBytes = 4 * 1024;

    // maxBody: a body longer than this fails the response.
    explicit HttpResponseReader(size_t maxBody) : maxBody_(maxBody) {}

    // Takes the next bytes of the connection and appends what they add to the body to `body`.
    // Bytes after a complete or failed response are ignored.
    State feed(std::string_view bytes, std::string& body);
    // The connection has closed: complete only where the body may end at a close.
    State closed();

    State state() const { return state_; }
    // The head has been read (state Body or Complete, or Failed later in the body).
    bool headRead() const { return status_ != 0; }
    int status() const { return status_; }
    // The first field of that name (case-insensitive), its value without surrounding blanks.
    std::optional<std::string> header(std::string_view name) const;

  private:
    enum class Framing { Length, ChunkSize, ChunkData, ChunkEnd, Trailer, UntilClose };

    State fail() { return state_ = State::Failed; }
    State readHead(std::string_view& bytes);
    State headLine();
    State startBody();
    State readBody(std::string_view& bytes, std::string& body);
    void takeBody(std::string_view& bytes, std::string& body);
    enum class Line { Whole, More, Bad };
    // Moves bytes into line_ up to its CRLF; Whole once a line of at most `bound` bytes is
    // there (line_ then holds it without the CRLF), Bad for a longer line or a lone CR or LF.
    Line takeLine(std::string_view& bytes, size_t bound);

    size_t maxBody_;
    State state_ = State::Head;
    Framing framing_ = Framing::UntilClose;
    int status_ = 0;      // of the final head, once it is read
    int headStatus_ = 0;  // of the head being read, once its status line is
    std::vector<std::pair<std::string, std::string>> fields_;
    std::string line_;        // a line not yet whole
    size_t headBytes_ = 0;    // of every head and the trailer section so far
    uint64_t remaining_ = 0;  // of the Content-Length body or of the current chunk
    size_t received_ = 0;     // body bytes so far
};

}  // namespace vardle::linux_source
