#pragma once
// The program's access to the mouse driver (software interrupt 0x33).

#include <cstdint>
#include <string>

namespace vostrakane::ui {

// The call routine as the program keeps it: 57 bytes built from four hex lines by the
// first call.
extern std::string mouseRoutine;

// first..fourth are AX, BX, CX and DX in and out. buildFlag 1 only on the very first call
// of the program: it builds the routine and clears the screen.
void MouseService(int16_t& first, int16_t& second, int16_t& third, int16_t& fourth, int16_t buildFlag);

}  // namespace vostrakane::ui
