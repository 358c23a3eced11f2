#pragma once
#include "fiscal_xml/FisVariant.h"
#include "fiscal_xml/TipoCampo.h"
#include <QString>
#include <QTextStream>
#include <array>
#include <vector>

// Reads fiscal XML as plain text (no parser): rExtrai cuts groups down a stack of levels,
// rCampo / rAtributo read the fields of the group last cut. A missing group or field gives
// an empty text or 0; only unreadable kinds, badly shaped dates and a level above 10 raise
// (EFxDFeException).
class TLeitor {
public:
    TLeitor() = default;
    virtual ~TLeitor() = default;

    QString Arquivo;   // the whole document; copied into level 0 by every rExtrai
    QString Grupo;     // the group last extracted

    // Loads a file (UTF-8 or UTF-16 by BOM; without BOM UTF-8 when valid, else Windows-1252),
    // every line followed by CR LF. Raises EFxDFeException when the file cannot be read.
    bool CarregarArquivo(const QString &CaminhoArquivo);
    // Arquivo becomes the stream's remaining text unchanged.
    bool CarregarArquivo(QTextStream &Stream);

    // Cuts occurrence `item` (1 = first) of group TagInicio..TagFim out of level nivel-1 into
    // level nivel (1..10). Case-sensitive. Empty when not found (the level keeps its old text).
    QString rExtrai(int nivel, const QString &TagInicio, const QString &TagFim = QString(), int item = 1);

    // Reads field TAG of Grupo by its kind (tag letter case ignored). TAGparada: stop tag.
    TFisVariant rCampo(TfisTipoCampo Tipo, const QString &TAG, const QString &TAGparada = QString());
    // Field CNPJ, or CPF when CNPJ is empty.
    QString rCampoCNPJCPF(const QString &TAGparada = QString());
    // Value of an attribute in Grupo (searched after Tag when given), decoded; empty when absent.
    QString rAtributo(const QString &Atributo, const QString &Tag = QString());

    // 1-based position of the last SubStr in S, 0 when none.
    static int PosLast(const QString &SubStr, const QString &S);

    // Text held at a level (0..10); empty for another number.
    QString Nivel(int n) const;

private:
    // End-tag names found in a level's text (as hashes), so that a group the text does not hold
    // is known absent without scanning the text for it.
    struct TIndiceFins {
        QString texto;   // held, so the data pointer identifies the text while cached
        std::vector<quint32> hashes;
    };
    bool fimAusente(int nivelFonte, const QString &fonte, const QString &tagFim);

    // Where each "<" of Grupo is, so that the field reads compare only there.
    const std::vector<qsizetype> &marcasDoGrupo();
    qsizetype acharTag(QStringView agulha);

    std::array<QString, 11> m_niveis;
    std::array<TIndiceFins, 11> m_fins;
    QString m_grupoMarcado;
    std::vector<qsizetype> m_marcas;
};
