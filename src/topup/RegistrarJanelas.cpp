/*
 * Enters the top-up form classes in the shared TFormRegistry, each under a string spelling its
 * class name; the compiler does not check that string and class agree.
 */
#include "topup/RegistrarJanelas.h"

#include "topup/FrmListaPendentes.h"
#include "topup/FrmListaProdutos.h"
#include "topup/FrmOperadoras.h"
#include "topup/FrmVendaRecarga.h"
#include "ui/MDI.h"

void topup::registrarJanelas()
{
    TFormRegistry &r = TFormRegistry::instance();
    r.registerForm<TfrmOperadoras>(QStringLiteral("TfrmOperadoras"));
    r.registerForm<TfrmListaProdutos>(QStringLiteral("TfrmListaProdutos"));
    r.registerForm<TfrmVendaRecarga>(QStringLiteral("TfrmVendaRecarga"));
    r.registerForm<TfrmListaPendentes>(QStringLiteral("TfrmListaPendentes"));
}
