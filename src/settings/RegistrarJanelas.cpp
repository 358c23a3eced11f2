#include "settings/RegistrarJanelas.h"
#include "settings/FrmConfiguracoes.h"
#include "ui/MDI.h"

namespace settings {
void registrarJanelas()
{
    TFormRegistry::instance().registerForm<TfrmConfiguracoes>(QStringLiteral("TfrmConfiguracoes"));
}
}
