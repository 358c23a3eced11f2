#pragma once

namespace vfpe {
// Registers "TfrmEnviaVFPe" with the window registry (the main menu's "Transmitir VFP-e").
void registrarJanelas();
}
