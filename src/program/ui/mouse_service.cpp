#include "program/ui/mouse_service.h"

#include "platform/io.h"
#include "platform/screen.h"

namespace vostrakane::ui {

using namespace vostrakane::platform;

std::string mouseRoutine;

namespace {

// The call routine: save the frame, load AX..DX from the four values, int 0x33, store
// AX..DX back into the four values, return far removing the four addresses.
constexpr const char* kRoutineLines[4] = {
    "55,89,E5,8B,5E,0C,8B,07,50,8B,5E,0A,8B,07,50,8B",
    "5E,08,8B,0F,8B,5E,06,8B,17,5B,58,1E,07,CD,33,53",
    "8B,5E,0C,89,07,58,8B,5E,0A,89,07,8B,5E,08,89,0F",
    "8B,5E,06,89,17,5D,CA,08,00",
};
constexpr int kRoutineLength = 57;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

void buildRoutine() {
  mouseRoutine.assign(kRoutineLength, ' ');
  int position = 0;
  for (const char* line : kRoutineLines) {
    for (const char* p = line; *p != '\0' && position < kRoutineLength;) {
      mouseRoutine[position++] = static_cast<char>(hexValue(p[0]) * 16 + hexValue(p[1]));
      p += 2;
      if (*p == ',') ++p;
    }
  }
}

}  // namespace

void MouseService(int16_t& first, int16_t& second, int16_t& third, int16_t& fourth, int16_t buildFlag) {
  if (buildFlag == 1) {
    buildRoutine();
    clearScreen();
  }
  // The routine's work, done directly: the four values go in as AX, BX, CX and DX, with
  // the extra segment set to the data segment, and come back as the driver leaves them.
  RegisterSet registers;
  registers.ds = kDataSegment;
  registers.es = kDataSegment;
  registers.ax = static_cast<uint16_t>(first);
  registers.bx = static_cast<uint16_t>(second);
  registers.cx = static_cast<uint16_t>(third);
  registers.dx = static_cast<uint16_t>(fourth);
  softwareInterrupt(0x33, registers);
  first = static_cast<int16_t>(registers.ax);
  second = static_cast<int16_t>(registers.bx);
  third = static_cast<int16_t>(registers.cx);
  fourth = static_cast<int16_t>(registers.dx);
}

}  // namespace vostrakane::ui
