/*
 * Ties each settings window class to the name under which the form registry can find and create
 * it.
 */
#include "settings/RegistrarJanelas.h"
#include "settings/FrmConfiguracoes.h"
#include "settings/FrmConfiguracoesLivres.h"
#include "ui/MDI.h"

namespace settings {
void registrarJanelas()
{
    TFormRegistry::instance().registerForm<TfrmConfiguracoes>(QStringLiteral("TfrmConfiguracoes"));
    TFormRegistry::instance().registerForm<TfrmConfiguracoesLivres>(QStringLiteral("TfrmConfiguracoesLivres"));
}
}
