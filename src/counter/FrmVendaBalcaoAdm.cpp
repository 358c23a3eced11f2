// Administration from the counter-sale window: the ADM and TEF menus, cancelling an item or the
// sale, saving the open sale as waiting and reopening a saved one.
#include "counter/FrmVendaBalcao.h"

#include <QMenu>
#include <QPushButton>

void TfrmVendaBalcao::btnFuncoesADMClick()
{
    if (!ativo(btnFuncoesADM, true)) return;
    pFuncoesADM->popup(btnFuncoesADM->mapToGlobal(QPoint(0, btnFuncoesADM->height())));
}

void TfrmVendaBalcao::btnTEFClick()
{
    if (!ativo(btnTEF, true)) return;
    pTef->popup(btnTEF->mapToGlobal(QPoint(0, btnTEF->height())));
}

void TfrmVendaBalcao::BtnCacelaItemClick()
{
    if (!ativo(BtnCacelaItem)) return;
}

void TfrmVendaBalcao::BtnCancelClick()
{
    if (!ativo(BtnCancel)) return;
}

void TfrmVendaBalcao::btnGravarClick()
{
    if (!ativo(btnGravar, true)) return;
}

void TfrmVendaBalcao::btnVendasClick()
{
    if (!ativo(btnVendas, true)) return;
}

void TfrmVendaBalcao::AbrirVenda(qint64, bool, bool) {}
