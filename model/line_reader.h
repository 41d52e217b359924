// Reads a circuit file as the text-mode line pieces the reader judges:
//   - CR directly followed by LF is dropped; a lone CR is an ordinary byte;
//   - a Ctrl-Z byte (26) ends the file;
//   - a piece is the bytes up to and including the next LF, but never more
//     than MAX_LINE_PIECE bytes: a longer line comes as several pieces.
//
//   LineReader lines(FileByteSource(file));
//   std::string piece;
//   while (lines.Next(piece) == LineReader::kLine) {
//     if (lines.PieceStartsLine() && piece[0] == '#') lines.SkipRestOfLine();
//     ...
//   }
//
// Memory stays constant whatever the size of the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

constexpr std::size_t LINE_BUFFER_SIZE = 1024;                  // a piece and its NUL
constexpr std::size_t MAX_LINE_PIECE = LINE_BUFFER_SIZE - 1;    // bytes of one piece

// Fills buffer with up to capacity bytes: returns how many, 0 at the end of
// the data, or -1 when reading failed.
using ByteSource = std::function<long(char* buffer, std::size_t capacity)>;

ByteSource FileByteSource(std::FILE* file);
ByteSource MemoryByteSource(std::string_view bytes);

class LineReader {
 public:
  enum Result { kLine, kEnd, kError };

  explicit LineReader(ByteSource source);
  // The next piece, with its LF when it has one.
  Result Next(std::string& piece);
  // Whether the last piece began a line of the file rather than continuing
  // a long one.
  bool PieceStartsLine() const { return piece_starts_line_; }
  // Drops the rest of the last piece's line, up to and including its LF, as
  // pieces nobody looks at: the next piece begins a line. Does nothing when
  // the last piece ended its line.
  void SkipRestOfLine();

 private:
  static constexpr int kEndOfData = -1;
  static constexpr int kReadFailed = -2;
  int RawByte();   // next byte of the source, or kEndOfData / kReadFailed
  int TextByte();  // next byte after the text-mode rules
  // Appends to piece the bytes up to the next byte with a text-mode meaning
  // (LF, CR, Ctrl-Z) in what is buffered, stopping when piece is full.
  void TakePlainRun(std::string& piece);

  ByteSource source_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  int pending_ = kEndOfData;  // a byte looked at after a CR, not yet delivered
  bool has_pending_ = false;
  bool finished_ = false;     // end of data, Ctrl-Z or a failed read seen
  bool failed_ = false;
  bool piece_starts_line_ = true;
  bool line_ended_ = true;    // the last piece ended with LF (or there was none yet)
};

}  // namespace kiv
