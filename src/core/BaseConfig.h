#pragma once
#include "core/Currency.h"

#include <QDate>
#include <QString>

// The chosen configuration file of the run (set by start-up). When empty at a read or write it
// becomes <program folder>/<COD>.cfg and stays so.
extern QString ArquivoConfig;
QString ResolverArquivoConfig();

// Base of every settings object kept in the configuration file: one key read or written per
// call on a freshly opened file. A call on a missing file sets NewConfig of the object used.
class TBaseConfig {
public:
    virtual ~TBaseConfig() = default;
    bool NewConfig() const { return m_newConfig; }
    // An empty file name means the configuration file of the run.
    QString LerIni(const QString &secao, const QString &chave, const QString &arquivo, const QString &padrao);
    void GravarIni(const QString &secao, const QString &chave, const QString &arquivo, const QString &valor);

protected:
    bool m_newConfig = false;
};

// Reading rules of stored texts.
namespace ConfigRules {
int leniente(const QString &texto, int fallback);        // not a whole number -> fallback
int estrito(const QString &texto);                       // raises EMavoError
bool booleano(const QString &texto);                     // True/False any case, or a number; else raises
Currency moeda(const QString &texto);                    // comma or point; 0 on bad text
QDate data(const QString &texto);                        // day number from 30/12/1899, lenient 0
QString textoBool(bool v);                               // "True" / "False"
QString textoMoeda(Currency v);                          // written with a comma
QString textoData(const QDate &d);                       // the day number
// Where a value came from, to put before a conversion error: "<file>, [<section>] <key>: ".
QString onde(const QString &arquivo, const QString &secao, const QString &chave);
}
