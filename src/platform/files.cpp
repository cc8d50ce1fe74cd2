#include "platform/files.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>
#include <vector>

#include "platform/internal.h"
#include "platform/system.h"

namespace vostrakane::platform {

namespace fs = std::filesystem;

namespace detail {

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The entry of `folder` named `name`: an exact match first, then one without regard to
// case. Empty when there is none.
std::optional<fs::path> findEntry(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  if (fs::exists(folder / name, ec)) return folder / name;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (sameIgnoringCase(entry.path().filename().string(), name)) return entry.path();
  }
  return std::nullopt;
}

}  // namespace

ResolvedName resolveDosName(std::string_view dosName) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : dosName) {
    if (c == '\\' || c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);
  ResolvedName result;
  if (parts.back().empty()) {
    result.status = ResolvedName::Status::BadName;
    return result;
  }
  fs::path folder = run().directory;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty() || parts[i] == ".") continue;
    const auto found = findEntry(folder, parts[i]);
    std::error_code ec;
    if (!found || !fs::is_directory(*found, ec)) {
      result.status = ResolvedName::Status::NoFolder;
      return result;
    }
    folder = *found;
  }
  if (const auto found = findEntry(folder, parts.back())) {
    result.path = *found;
    result.status = ResolvedName::Status::Found;
  } else {
    result.path = folder / parts.back();
    result.status = ResolvedName::Status::Missing;
  }
  return result;
}

}  // namespace detail

namespace {

// The files the program has open, by number.
struct OpenFile {
  FileMode mode = FileMode::Input;
  std::FILE* stream = nullptr;
  std::filesystem::path path;
};
std::map<int, OpenFile> openFiles;

OpenFile& openedFile(int number) {
  auto& files = openFiles;
  auto it = files.find(number);
  if (it == files.end()) fatalError(ErrorCode::BadFileNumber);
  return it->second;
}

OpenFile& openedAs(int number, FileMode mode) {
  OpenFile& f = openedFile(number);
  if (f.mode != mode) fatalError(ErrorCode::BadFileMode);
  return f;
}

int peekChar(std::FILE* stream) {
  const int c = std::fgetc(stream);
  if (c != EOF) std::ungetc(c, stream);
  return c;
}

}  // namespace

void openFile(std::string_view dosName, FileMode mode, int fileNumber) {
  auto& files = openFiles;
  if (fileNumber < 1 || fileNumber > 255) fatalError(ErrorCode::BadFileNumber);
  if (files.count(fileNumber) != 0) fatalError(ErrorCode::FileAlreadyOpen);
  const auto name = detail::resolveDosName(dosName);
  using Status = detail::ResolvedName::Status;
  if (name.status == Status::BadName) fatalError(ErrorCode::BadFileName);
  if (name.status == Status::NoFolder) fatalError(ErrorCode::PathNotFound);
  std::error_code ec;
  if (name.status == Status::Found && fs::is_directory(name.path, ec)) {
    fatalError(mode == FileMode::Input ? ErrorCode::FileNotFound : ErrorCode::PermissionDenied);
  }
  std::FILE* stream = nullptr;
  if (mode == FileMode::Input) {
    if (name.status == Status::Missing) fatalError(ErrorCode::FileNotFound);
    stream = std::fopen(name.path.c_str(), "rb");
    if (stream == nullptr) fatalError(errno == EACCES ? ErrorCode::PermissionDenied : ErrorCode::DeviceIoError);
  } else {
    // Byte-wise: reading and writing, a missing file created empty. A file that may only
    // be read is still opened for reading.
    stream = std::fopen(name.path.c_str(), name.status == Status::Missing ? "w+b" : "r+b");
    if (stream == nullptr && name.status == Status::Found) stream = std::fopen(name.path.c_str(), "rb");
    if (stream == nullptr)
      fatalError(errno == EACCES || errno == EROFS ? ErrorCode::PermissionDenied : ErrorCode::DeviceIoError);
  }
  files[fileNumber] = OpenFile{mode, stream, name.path};
}

void closeFile(int fileNumber) {
  auto& files = openFiles;
  auto it = files.find(fileNumber);
  if (it == files.end()) return;
  if (it->second.stream != nullptr) std::fclose(it->second.stream);
  files.erase(it);
}

void closeAllFiles() {
  auto& files = openFiles;
  for (auto& [number, f] : files) {
    if (f.stream != nullptr) std::fclose(f.stream);
  }
  files.clear();
}

bool isFileOpen(int fileNumber) { return openFiles.count(fileNumber) != 0; }

bool endOfFile(int fileNumber) {
  OpenFile& f = openedFile(fileNumber);
  if (f.mode == FileMode::Binary) return filePosition(fileNumber) >= fileLength(fileNumber);
  return peekChar(f.stream) == EOF;
}

std::string lineInput(int fileNumber) {
  OpenFile& f = openedAs(fileNumber, FileMode::Input);
  if (peekChar(f.stream) == EOF) fatalError(ErrorCode::InputPastEndOfFile);
  std::string line;
  for (;;) {
    const int c = std::fgetc(f.stream);
    if (c == EOF || c == '\n') break;
    if (c == '\r') {
      if (peekChar(f.stream) == '\n') std::fgetc(f.stream);
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  return line;
}

int16_t inputItem(int fileNumber) {
  OpenFile& f = openedAs(fileNumber, FileMode::Input);
  std::FILE* in = f.stream;
  int c = std::fgetc(in);
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = std::fgetc(in);
  if (c == EOF) fatalError(ErrorCode::InputPastEndOfFile);
  // A number item ends at a blank, a comma or the line end.
  std::string item;
  while (c != EOF && c != ',' && c != '\r' && c != '\n' && c != ' ' && c != '\t') {
    item.push_back(static_cast<char>(c));
    c = std::fgetc(in);
  }
  // Skip to the separator: blanks, then one comma or one line end.
  while (c == ' ' || c == '\t') c = std::fgetc(in);
  if (c == '\r') {
    if (peekChar(in) == '\n') std::fgetc(in);
  } else if (c != ',' && c != '\n' && c != EOF) {
    std::ungetc(c, in);
  }
  // The numeric part at the start of the item; text that is not a number reads as 0.
  const double rounded = detail::readNumberPrefix(item).rounded;
  if (rounded < -32768 || rounded > 32767) fatalError(ErrorCode::Overflow);
  return static_cast<int16_t>(rounded);
}

void readBytes(int fileNumber, void* destination, size_t count) {
  OpenFile& f = openedAs(fileNumber, FileMode::Binary);
  const size_t got = std::fread(destination, 1, count, f.stream);
  if (got < count) {
    std::memset(static_cast<uint8_t*>(destination) + got, 0, count - got);
    // Past the end the position still moves on, as if the bytes had been there.
    std::clearerr(f.stream);
    std::fseek(f.stream, static_cast<long>(count - got), SEEK_CUR);
  }
}

void readBytesAt(int fileNumber, int64_t offset, void* destination, size_t count) {
  seekFile(fileNumber, offset);
  readBytes(fileNumber, destination, count);
}

uint8_t readByte(int fileNumber) {
  uint8_t b = 0;
  readBytes(fileNumber, &b, 1);
  return b;
}

int16_t readWord(int fileNumber) {
  uint8_t b[2] = {0, 0};
  readBytes(fileNumber, b, 2);
  return static_cast<int16_t>(b[0] | (b[1] << 8));
}

int16_t readWordAt(int fileNumber, int64_t offset) {
  seekFile(fileNumber, offset);
  return readWord(fileNumber);
}

void seekFile(int fileNumber, int64_t offset) {
  OpenFile& f = openedFile(fileNumber);
  if (offset < 0) fatalError(ErrorCode::IllegalFunctionCall);
  std::fseek(f.stream, static_cast<long>(offset), SEEK_SET);
}

int64_t filePosition(int fileNumber) { return std::ftell(openedFile(fileNumber).stream); }

int64_t fileLength(int fileNumber) {
  OpenFile& f = openedFile(fileNumber);
  std::fflush(f.stream);
  std::error_code ec;
  const auto size = fs::file_size(f.path, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

}  // namespace vostrakane::platform
