/*
 * Parses a multipart body incrementally. Feed appends bytes to pending_ and steps a state machine:
 * Start, AfterDelimiter, Head, Body, back to AfterDelimiter, and finally Done. It consumes all it
 * can and keeps the undecided tail for the next call. The first delimiter decides whether
 * separators include "--". Heads reach OnPartBegin through StartPart, body bytes reach OnPartData
 * once they are certain content, and OnPartEnd fires at each separator. A failure is final: every
 * later Feed returns false.
 */
#include "MultipartStream.h"

namespace {

// Longest part head accepted; the client's heads are about 150 bytes.
constexpr size_t kMaxHead = 16 * 1024;

// The quoted value of `key="..."` in a part head, where key is not the tail
// of a longer word ("name" must not match inside "filename").
bool QuotedValue(const std::string& head, const std::string& key, std::string& value) {
  std::string pattern = key + "=\"";
  // A match preceded by a letter is skipped. In `filename="a"` the match of `name="` follows 'e'
  // and is passed over.
  for (size_t at = head.find(pattern); at != std::string::npos; at = head.find(pattern, at + 1)) {
    if (at > 0) {
      char before = head[at - 1];
      if ((before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z')) continue;
    }
    size_t begin = at + pattern.size();
    size_t end = head.find('"', begin);
    // An unclosed quote ends the search with no value.
    if (end == std::string::npos) return false;
    value = head.substr(begin, end - begin);
    return true;
  }
  return false;
}

}  // namespace

std::string TMultipartStream::BoundaryOf(const std::string& contentType) {
  size_t b = contentType.find("boundary=");
  if (b == std::string::npos) return {};
  // 9 is the length of "boundary=". For `multipart/form-data; boundary="XY"; a=1` the value is cut
  // at ';' and unquoted to XY.
  std::string boundary = contentType.substr(b + 9);
  boundary = boundary.substr(0, boundary.find(';'));
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  return boundary;
}

TMultipartStream::TMultipartStream(std::string boundary) : boundary_(std::move(boundary)) {
  // Without a boundary nothing can be delimited, so every Feed returns false.
  if (boundary_.empty()) state_ = State::Failed;
}

bool TMultipartStream::Fail(bool byCaller) {
  state_ = State::Failed;
  stoppedByCaller_ = byCaller;
  // Undecided bytes are no longer needed once parsing has stopped.
  pending_.clear();
  return false;
}

bool TMultipartStream::StartPart(const std::string& head) {
  PartHead part;
  if (!QuotedValue(head, "name", part.name)) return Fail();
  part.isFile = QuotedValue(head, "filename", part.filename);
  if (OnPartBegin && !OnPartBegin(part)) return Fail(true);
  state_ = State::Body;
  return true;
}

bool TMultipartStream::Feed(std::string_view data) {
  if (state_ == State::Failed) return false;
  if (state_ == State::Done) return true;  // an epilogue is ignored
  pending_.append(data);
  size_t pos = 0;  // consumed part of pending_
  for (;;) {
    std::string_view rest(pending_.data() + pos, pending_.size() - pos);
    if (state_ == State::Start) {
      // Both forms wait for boundary+2 bytes so the "--" form can be tested first.
      if (rest.size() < boundary_.size() + 2) break;
      // With boundary XY, "--XY..." gives delimiter "--XY" and "XY\r\n..." gives "XY".
      if (rest.substr(0, boundary_.size() + 2) == "--" + boundary_)
        delimiter_ = "--" + boundary_;
      else if (rest.substr(0, boundary_.size()) == boundary_)
        delimiter_ = boundary_;
      else
        return Fail();
      separator_ = "\r\n" + delimiter_;
      pos += delimiter_.size();
      state_ = State::AfterDelimiter;
    } else if (state_ == State::AfterDelimiter) {
      if (rest.size() < 2) break;
      if (rest.substr(0, 2) == "--") {
        state_ = State::Done;
        pending_.clear();
        return true;
      }
      if (rest.substr(0, 2) != "\r\n") return Fail();
      pos += 2;
      state_ = State::Head;
    } else if (state_ == State::Head) {
      size_t end = rest.find("\r\n\r\n");
      if (end == std::string_view::npos) {
        // An unterminated head longer than kMaxHead fails, which bounds pending_.
        if (rest.size() > kMaxHead) return Fail();
        break;
      }
      std::string head(rest.substr(0, end));
      pos += end + 4;
      if (!StartPart(head)) return false;
    } else if (state_ == State::Body) {
      size_t end = rest.find(separator_);
      if (end == std::string_view::npos) {
        // Everything but a possible start of the separator is content.
        size_t keep = std::min(rest.size(), separator_.size() - 1);
        size_t emit = rest.size() - keep;
        if (emit > 0 && OnPartData && !OnPartData(rest.substr(0, emit))) return Fail(true);
        pos += emit;
        break;
      }
      // After the part's last bytes and OnPartEnd, AfterDelimiter expects "--" (end) or "\r\n"
      // (next head).
      if (end > 0 && OnPartData && !OnPartData(rest.substr(0, end))) return Fail(true);
      if (OnPartEnd && !OnPartEnd()) return Fail(true);
      pos += end + separator_.size();
      state_ = State::AfterDelimiter;
    } else {
      return state_ == State::Done;
    }
  }
  // The consumed prefix is erased once per call rather than after each step.
  pending_.erase(0, pos);
  return true;
}
