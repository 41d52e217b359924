#include "model/line_reader.h"

#include <algorithm>
#include <cstring>

namespace kiv {
namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;
constexpr int CTRL_Z = 26;

bool IsTextModeByte(char byte) { return byte == '\n' || byte == '\r' || byte == CTRL_Z; }

}  // namespace

ByteSource FileByteSource(std::FILE* file) {
  return [file](char* buffer, std::size_t capacity) -> long {
    const std::size_t got = std::fread(buffer, 1, capacity, file);
    if (got > 0) return static_cast<long>(got);
    return std::ferror(file) ? -1 : 0;
  };
}

ByteSource MemoryByteSource(std::string_view bytes) {
  return [bytes, offset = std::size_t{0}](char* buffer, std::size_t capacity) mutable -> long {
    const std::size_t n = std::min(capacity, bytes.size() - offset);
    std::memcpy(buffer, bytes.data() + offset, n);
    offset += n;
    return static_cast<long>(n);
  };
}

LineReader::LineReader(ByteSource source) : source_(std::move(source)), buffer_(READ_CHUNK) {}

int LineReader::RawByte() {
  if (has_pending_) {
    has_pending_ = false;
    return pending_;
  }
  if (position_ == filled_) {
    const long got = source_(buffer_.data(), buffer_.size());
    if (got < 0) return kReadFailed;
    if (got == 0) return kEndOfData;
    filled_ = static_cast<std::size_t>(got);
    position_ = 0;
  }
  return static_cast<unsigned char>(buffer_[position_++]);
}

int LineReader::TextByte() {
  const int byte = RawByte();
  if (byte == CTRL_Z) return kEndOfData;
  if (byte != '\r') return byte;
  const int next = RawByte();
  if (next == '\n') return '\n';
  pending_ = next;  // a lone CR stays; what follows is read next time
  has_pending_ = true;
  return '\r';
}

void LineReader::TakePlainRun(std::string& piece) {
  if (has_pending_) return;
  const char* begin = buffer_.data() + position_;
  const char* end = begin + std::min(filled_ - position_, MAX_LINE_PIECE - piece.size());
  const char* stop = std::find_if(begin, end, IsTextModeByte);
  piece.append(begin, stop);
  position_ += static_cast<std::size_t>(stop - begin);
}

LineReader::Result LineReader::Next(std::string& piece) {
  piece.clear();
  if (failed_) return kError;
  if (finished_) return kEnd;
  piece_starts_line_ = line_ended_;
  line_ended_ = false;
  while (piece.size() < MAX_LINE_PIECE) {
    TakePlainRun(piece);
    if (piece.size() == MAX_LINE_PIECE) break;
    const int byte = TextByte();
    if (byte == kReadFailed) {
      failed_ = true;
      return kError;
    }
    if (byte == kEndOfData) {
      finished_ = true;
      return piece.empty() ? kEnd : kLine;
    }
    piece.push_back(static_cast<char>(byte));
    if (byte == '\n') {
      line_ended_ = true;
      break;
    }
  }
  return kLine;
}

void LineReader::SkipRestOfLine() {
  while (!line_ended_ && !finished_ && !failed_) {
    // Only LF and Ctrl-Z end what is skipped; a CR before the LF changes
    // nothing, so the buffered bytes up to either go at once.
    if (!has_pending_) {
      const char* begin = buffer_.data() + position_;
      const char* stop = std::find_if(begin, begin + (filled_ - position_),
                                      [](char byte) { return byte == '\n' || byte == CTRL_Z; });
      position_ += static_cast<std::size_t>(stop - begin);
    }
    const int byte = TextByte();
    if (byte == kReadFailed) failed_ = true;
    else if (byte == kEndOfData) finished_ = true;
    else if (byte == '\n') line_ended_ = true;
  }
}

}  // namespace kiv
