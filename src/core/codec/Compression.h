#pragma once
// zlib packing of documents (project and control files, the inner layer of
// the vendor file, settings). The output is exactly zlib's stream: no
// header or trailer of our own.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

class ECompressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One zlib stream of the whole source at the default level (6).
void ZCompressStream(std::string_view source, std::string& target);
std::string ZCompress(std::string_view source);
// The same stream written piece by piece, so a large document need not be
// held whole before it is packed: the output is byte for byte that of
// ZCompressStream over all pieces joined.
class TZDeflater {
 public:
  // Appends the stream to target.
  explicit TZDeflater(std::string& target);
  ~TZDeflater();
  TZDeflater(const TZDeflater&) = delete;
  TZDeflater& operator=(const TZDeflater&) = delete;
  void Write(std::string_view piece);
  void Finish();

 private:
  void Run(int flush);
  std::string& target_;
  struct State;
  std::unique_ptr<State> state_;
};
// Whether a zlib stream inflates to exactly the text written to it piece
// by piece, holding neither whole: a document that did not change is told
// without packing it again. A damaged stream does not match.
class TZMatcher {
 public:
  explicit TZMatcher(std::string_view packed);
  ~TZMatcher();
  TZMatcher(const TZMatcher&) = delete;
  TZMatcher& operator=(const TZMatcher&) = delete;
  void Write(std::string_view piece);
  // After the last piece: the stream ended exactly where the text did.
  bool Matches();

 private:
  bool Fill();
  struct State;
  std::unique_ptr<State> state_;
};
// Inflates one zlib stream. Throws ECompressionError with zlib's message,
// or when the output would exceed maxOutput bytes (a hostile stream can
// inflate to gigabytes).
void ZDecompressStream(std::string_view source, std::string& target, size_t maxOutput = SIZE_MAX);
// The same inflation into a buffer of its own: large documents are parsed
// straight from it, without a copy into a string.
struct TInflated {
  std::unique_ptr<char, void (*)(void*)> data{nullptr, std::free};
  size_t size = 0;
  std::string_view View() const { return std::string_view(data.get(), size); }
};
TInflated ZInflate(std::string_view source, size_t maxOutput = SIZE_MAX);
// The same inflation handed out piece by piece, so a large document is
// read without ever being held whole. Throws as ZInflate does, at the
// piece where the stream fails or passes maxOutput.
class TZInflater {
 public:
  // The source must stay alive while the inflater reads it.
  explicit TZInflater(std::string_view source, size_t maxOutput = SIZE_MAX);
  ~TZInflater();
  TZInflater(const TZInflater&) = delete;
  TZInflater& operator=(const TZInflater&) = delete;
  // Up to capacity more bytes into out; 0 once the stream has ended.
  size_t Read(char* out, size_t capacity);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
std::string ZDecompress(std::string_view source, size_t maxOutput = SIZE_MAX);
