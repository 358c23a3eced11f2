#include "tef/TEF.h"
#include "core/ClassErrors.h"
#include "core/ConfigIni.h"

#include <QFile>
#include <QHash>

std::shared_ptr<ATEF> InstanciaTEF;

namespace {
QHash<int, TTEFFactory::Criador> &criadores()
{
    static QHash<int, TTEFFactory::Criador> c;
    return c;
}
}

int TListaTransacoesEfetuadas::Add(std::unique_ptr<TTransacaoEfetuada> t)
{
    fItens.push_back(std::move(t));
    return int(fItens.size()) - 1;
}

bool TListaTransacoesEfetuadas::Pendentes() const
{
    for (const auto &t : fItens)
        if (!t->ImpressoCCD) return true;
    return false;
}

void TListaTransacoesEfetuadas::ApagaArquivo()
{
    if (!ArquivoDeDados.isEmpty()) QFile::remove(ArquivoDeDados);
}

void TTEFFactory::Registrar(int tipo, Criador criador) { criadores().insert(tipo, std::move(criador)); }

std::shared_ptr<ATEF> TTEFFactory::GetTTEF()
{
    try {
        const int tipo = TConfigIni::GetInstance().TEF().Tipo();
        const auto it = criadores().constFind(tipo);
        return it == criadores().constEnd() ? nullptr : (*it)();
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("TTEFFactory.GetTTEF: ") + e.message());
    }
}
