// The NF-e emitter and the card client each name an operation kind; a file that needs both (the
// program's registration, a sale window) must build and tell them apart.
#include "nfe/EmissorNFe.h"
#include "tef/TEF.h"

#include <gtest/gtest.h>

TEST(CabecalhosJuntos, TheEmittersAndTheCardClientsOperationKindsBuildTogether)
{
    TTransacao t;
    t.TipoOperacao = TTipoOperacao::toPA;
    EXPECT_EQ(t.TipoOperacao, TTipoOperacao::toPA);
    EXPECT_NE(EmissorNFe::TTipoOperacao::toDownload, EmissorNFe::TTipoOperacao::toEmissao);
}
