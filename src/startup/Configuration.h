// Start-up configuration: registers the two table passwords (built from the
// seeds in the settings), reads the three table directories from CONFIG and
// rewrites the catalog's grouped slots.
#pragma once
#include <cstdint>

#include "platform/Settings.h"
#include "platform/Types.h"

namespace qh {

void LoadConfiguration();

// The same for a run without a screen (the command-line export): nothing is
// shown; the first engine error is returned (0 when all went well) and
// configFailed is left alone.
ErrorCode ConfigureWithoutScreen(const Settings& settings);

// 1 once any engine call of LoadConfiguration has failed; never cleared.
extern uint8_t configFailed;

// The password built from a seed: character i increased by i (8-bit).
void BuildPassword(const char* seed, char* password);

}  // namespace qh
