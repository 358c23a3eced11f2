/*
 * Registers the factory that builds the delivery window; it captures only a pointer, so the
 * connection must outlive the registration.
 */
#include "delivery/RegistrarJanelas.h"

#include "delivery/FrmDeliveryWeb.h"
#include "ui/MDI.h"

namespace delivery {

void registrarJanelas(TConexao &conexao)
{
    TConexao *con = &conexao;
    TFormRegistry::instance().registerForm(QStringLiteral("TfrmDeliveryWeb"),
                                           [con](QWidget *parent) -> QWidget * { return new TfrmDeliveryWeb(*con, parent); });
}

}  // namespace delivery
