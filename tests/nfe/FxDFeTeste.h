#pragma once
// The DF-e base component as the tests drive it: the NF-e configuration, a model name, schema
// names by service and a file writer that can be made to fail midway.
#include "nfe/ConfiguracoesNFe.h"
#include "nfe/FxDFe.h"
#include <QHash>
#include <QSaveFile>

namespace dfetest {

class TFxDFeTeste : public TFxDFe {
public:
    using TFxDFe::TFxDFe;
    TConfiguracoesNFe &Conf() { return static_cast<TConfiguracoesNFe &>(Configuracoes()); }
    QString GetNomeModeloDFe() const override { return modelo; }
    QString NomeSchemaDoServico(const QString &servico) override { return schemas.value(servico); }

    QString modelo = QStringLiteral("NFe");
    QHash<QString, QString> schemas;
    bool falharNoMeio = false;   // writes half the bytes, then reports the disk full

protected:
    std::unique_ptr<TConfiguracoes> CreateConfiguracoes() override
    {
        return std::make_unique<TConfiguracoesNFe>(this);
    }
    bool EscreverArquivo(QSaveFile &arquivo, const QByteArray &dados) override
    {
        if (!falharNoMeio)
            return TFxDFe::EscreverArquivo(arquivo, dados);
        arquivo.write(dados.left(dados.size() / 2));
        return false;
    }
};

} // namespace dfetest
