#pragma once
// Fatal errors, ending the program, the environment and external programs.

#include <string>
#include <string_view>

namespace vostrakane::platform {

enum class ErrorCode {
  IllegalFunctionCall,  // "Illegal function call"
  Overflow,             // "Overflow"
  OutOfMemory,          // "Out of memory"
  SubscriptOutOfRange,  // "Subscript out of range"
  BadFileNumber,        // "Bad file number"
  FileNotFound,         // "File not found"
  BadFileMode,          // "Bad file mode"
  FileAlreadyOpen,      // "File already open"
  DeviceIoError,        // "Device I/O error"
  InputPastEndOfFile,   // "Input past end of file"
  BadFileName,          // "Bad file name"
  PermissionDenied,     // "Permission denied"
  PathNotFound,         // "Path not found"
};
std::string_view errorText(ErrorCode code);

// Ends the program with the error's standard text: shown on the screen and written to
// standard error. Does not return: it unwinds to the host.
[[noreturn]] void fatalError(ErrorCode code);

// The program's own ends. Neither returns; both unwind to the host.
// endProgram: the Exit path. endProgramAfterMessage: a message was printed (a bank or
// sound-card message, a picture the viewer cannot show) and the program stops there.
[[noreturn]] void endProgram();
[[noreturn]] void endProgramAfterMessage();

// The value of an environment variable, empty when unset.
std::string environmentValue(std::string_view name);

// Runs the command through the command interpreter and waits for it to end. The program
// named first is run from the folder it is found in when it is there, looked for as the
// program's files are (the player's folder, then the game folder, without regard to
// case), as the DOS command interpreter does; otherwise the command runs in the player's
// folder, or the game folder when there is none.
// "Out of memory" or "Illegal function call" when it cannot be started at all.
void runExternal(std::string_view command);

// A line for the trace of observable events (sounds sent, songs requested, ...).
void traceEvent(std::string_view text);

// Who holds the screen, told to the host at the hand-over points of a game: player 1 or
// 2 from the banner that hands the screen to that player (the set-up banner, the banner
// before a firing turn) until the next banner or the end of the game, screens only that
// player may see; 0 for the screens every player shares.
// It changes nothing the program draws or reads; a host with more than one seat shows a
// private screen to its player's seat alone. Repeating the holder in force tells nothing.
void handScreenTo(int player);

}  // namespace vostrakane::platform
