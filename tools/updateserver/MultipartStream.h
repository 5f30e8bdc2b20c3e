#pragma once
// A multipart/form-data body parsed as it arrives, so that an upload never
// has to sit in memory: small fields are collected by the caller, file
// contents go straight to disk.
//
// The administration client starts every part with the declared boundary
// itself, without the leading "--" of RFC 7578; the server component has
// always accepted both forms, so this parser does too. Separators are
// "\r\n" + delimiter, the last one is followed by "--".

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class TMultipartStream {
 public:
  struct PartHead {
    std::string name;
    std::string filename;
    bool isFile = false;
  };
  // Each callback returns false to stop the parse (the caller's reason).
  std::function<bool(const PartHead&)> OnPartBegin;
  std::function<bool(std::string_view)> OnPartData;
  std::function<bool()> OnPartEnd;

  // The boundary from a Content-Type value; empty when there is none.
  static std::string BoundaryOf(const std::string& contentType);

  explicit TMultipartStream(std::string boundary);

  // Feeds the next bytes of the body; false on a malformed body or when a
  // callback stopped the parse.
  bool Feed(std::string_view data);
  // True once the closing delimiter has been seen.
  bool Finished() const { return state_ == State::Done; }
  // True when a callback (not the body's form) stopped the parse.
  bool StoppedByCaller() const { return stoppedByCaller_; }

 private:
  enum class State { Start, AfterDelimiter, Head, Body, Done, Failed };
  bool Fail(bool byCaller = false);
  bool StartPart(const std::string& head);

  std::string boundary_;
  std::string delimiter_;  // chosen from the first bytes
  std::string separator_;  // "\r\n" + delimiter
  std::string pending_;    // bytes not yet decided on
  State state_ = State::Start;
  bool stoppedByCaller_ = false;
};
