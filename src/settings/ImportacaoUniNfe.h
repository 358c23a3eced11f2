#pragma once
#include <QString>

// The folders of the external emitter's configuration file ("UniNfeConfig.xml"), as the company
// record keeps them, and its sub-folder pattern as a date format ("AM" gives "yyyymm").
struct TPastasUniNfe {
    QString aguardando, arquivadas, enviar, enviadas, retorno, recusadas;
    QString formatoSubPastas;
};

// Reads the file with network access, DTDs and entity substitution off. A missing element
// counts as empty text. Raises EMavoError when the file cannot be read or is not XML.
TPastasUniNfe LerConfigUniNfe(const QString &arquivo);
// "diretorioSalvarComo" as a date format: A -> yyyy, M -> mm, D -> dd (any case), lower-cased.
QString FormatoDataUniNfe(const QString &diretorioSalvarComo);
// Sets the root's "tpEmis" element (made when missing) to the emission type and writes the file
// back through a temporary name. Raises EMavoError when it cannot be read, parsed or written.
void GravarTpEmisUniNfe(const QString &arquivo, const QString &tpEmis);
