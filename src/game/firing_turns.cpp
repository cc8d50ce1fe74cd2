// Placeholder until the firing turns land: the game ends at once.
#include "game/firing_turns.h"

#include "flow/main_sequence.h"

namespace vostrakane::game {

int16_t currentPlayer = 1;

void playFiringTurns() { flow::exitState = 1; }

}  // namespace vostrakane::game
