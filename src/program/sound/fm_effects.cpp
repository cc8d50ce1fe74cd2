#include "program/sound/fm_effects.h"

#include "platform/files.h"
#include "platform/io.h"
#include "platform/system.h"

namespace vostrakane::sound {

using platform::ErrorCode;

std::vector<FmPatch> instrumentBank;

namespace {

constexpr int kBankFile = 1;
constexpr uint16_t kIndexPort = 0x388;
constexpr uint16_t kDataPort = 0x389;
constexpr int kPairs = 15;
constexpr int kReadsAfterIndex = 6;
constexpr int kReadsAfterValue = 35;
constexpr int kNameBytes = 20;

// Reads the status port `count` times: the chip's pause between writes.
void pace(int count) {
  for (int i = 0; i < count; ++i) platform::portIn(kIndexPort);
}

}  // namespace

void createInstrumentBank(int records) {
  if (records < 1) platform::fatalError(ErrorCode::SubscriptOutOfRange);
  instrumentBank.assign(static_cast<size_t>(records) + 1, FmPatch{});
}

int16_t loadInstrumentBank(std::string_view path) {
  platform::openFile(path, platform::FileMode::Binary, kBankFile);
  if (platform::fileLength(kBankFile) == 0) {
    platform::closeFile(kBankFile);
    return 0;
  }
  char magic[4] = {};
  platform::readBytes(kBankFile, magic, sizeof magic);
  if (magic[0] != 'S' || magic[1] != 'L') {
    platform::closeFile(kBankFile);
    return 1;
  }
  if (magic[2] != '1' || magic[3] != '0') {
    platform::closeFile(kBankFile);
    return 2;
  }
  const int16_t count = platform::readWord(kBankFile);
  createInstrumentBank(count);
  for (int i = 1; i <= count; ++i) {
    platform::readBytes(kBankFile, instrumentBank[static_cast<size_t>(i)].bytes.data(), 30);
    char name[kNameBytes];
    platform::readBytes(kBankFile, name, sizeof name);
  }
  platform::closeFile(kBankFile);
  return -1;
}

void playFmEffect(int patch) {
  if (patch < 1 || static_cast<size_t>(patch) >= instrumentBank.size()) {
    platform::fatalError(ErrorCode::SubscriptOutOfRange);
  }
  const FmPatch& p = instrumentBank[static_cast<size_t>(patch)];
  // Kept: nothing else is ever written to the chip (no reset, no key-off of its own); each
  // patch sets only the registers it names and the rest carry over from earlier ones.
  for (int pair = 0; pair < kPairs; ++pair) {
    platform::portOut(kIndexPort, p.bytes[2 * pair]);
    pace(kReadsAfterIndex);
    platform::portOut(kDataPort, p.bytes[2 * pair + 1]);
    pace(kReadsAfterValue);
  }
}

}  // namespace vostrakane::sound
