#pragma once

namespace settings {
// Registers the settings windows with the window manager ("TfrmConfiguracoes", "TfrmConfiguracoesLivres").
void registrarJanelas();
}
