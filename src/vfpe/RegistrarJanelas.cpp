/*
 * Ties the window's name to a factory, so each window is built only on request.
 */
#include "vfpe/RegistrarJanelas.h"

#include "ui/MDI.h"
#include "vfpe/FrmEnviaVFPe.h"

void vfpe::registrarJanelas()
{
    TFormRegistry::instance().registerForm(QStringLiteral("TfrmEnviaVFPe"),
                                           [](QWidget *parent) -> QWidget * { return new TfrmEnviaVFPe(parent); });
}
