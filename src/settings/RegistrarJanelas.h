#pragma once

namespace settings {
// Registers the settings window with the window manager ("TfrmConfiguracoes").
void registrarJanelas();
}
