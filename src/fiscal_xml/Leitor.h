#pragma once
#include "fiscal_xml/FisVariant.h"
#include "fiscal_xml/IndiceTags.h"
#include "fiscal_xml/TipoCampo.h"
#include <QString>
#include <QTextStream>
#include <array>
#include <memory>

// Reads fiscal XML as plain text (no parser): rExtrai cuts groups down a stack of levels,
// rCampo / rAtributo read the fields of the group last cut. A missing group or field gives
// an empty text or 0; only unreadable kinds, badly shaped dates and a level above 10 raise
// (EFxDFeException).
//
// The tags of a text are indexed once (TIndiceTags) and each level is kept as a range of the text
// it was cut from, so cutting and reading look tags up instead of rescanning copies.
class TLeitor {
public:
    TLeitor() = default;
    virtual ~TLeitor() = default;

    QString Arquivo;   // the whole document; level 0 at every rExtrai (shared, not copied)
    QString Grupo;     // the group last extracted; may be set by the caller to read fields from

    // Loads a file (UTF-8 or UTF-16 by BOM; without BOM UTF-8 when valid, else Windows-1252),
    // every line followed by CR LF. Raises EFxDFeException when the file cannot be read.
    bool CarregarArquivo(const QString &CaminhoArquivo);
    // Arquivo becomes the stream's remaining text unchanged.
    bool CarregarArquivo(QTextStream &Stream);

    // Cuts occurrence `item` (1 = first) of group TagInicio..TagFim out of level nivel-1 into
    // level nivel (1..10). Case-sensitive. Empty when not found (the level keeps its old text).
    QString rExtrai(int nivel, const QString &TagInicio, const QString &TagFim = QString(), int item = 1);

    // Reads field TAG of Grupo by its kind (tag letter case ignored). TAGparada: stop tag.
    // tcDatHor keeps a zone offset written after the time (see TFisVariant).
    TFisVariant rCampo(TfisTipoCampo Tipo, const QString &TAG, const QString &TAGparada = QString());
    // Field CNPJ, or CPF when CNPJ is empty.
    QString rCampoCNPJCPF(const QString &TAGparada = QString());
    // Value of an attribute in Grupo (searched after Tag when given), decoded; empty when absent.
    QString rAtributo(const QString &Atributo, const QString &Tag = QString());

    // Position (0-based) of a start tag "<" + nome whose first attribute is `atributo`, white
    // space between them and blanks allowed around the "=" ("<det nItem=", "<det\n   nItem ="),
    // searched from `de`; -1 when none. `valor`, when given, gets the position after the "=".
    static qsizetype PosTagComAtributo(QStringView texto, QStringView nome, QStringView atributo, qsizetype de = 0,
                                       qsizetype *valor = nullptr);

    // 1-based position of the last SubStr in S, 0 when none.
    static int PosLast(const QString &SubStr, const QString &S);

    // Text held at a level (0..10); empty for another number.
    QString Nivel(int n) const;

    // rExtrai with [ini, fim) of `texto` taking the place of level nivel-1 for this one cut (the
    // range is clamped to the text). Lets a reader walk the parts of one text without copying them.
    QString rExtraiTrecho(int nivel, const QString &texto, qsizetype ini, qsizetype fim, const QString &TagInicio,
                          const QString &TagFim = QString(), int item = 1);

private:
    // A part [ini, fim) of an indexed text, and that part's own text (the level's value).
    struct TTrecho {
        std::shared_ptr<const TIndiceTags> indice;
        qsizetype ini = 0;
        qsizetype fim = 0;
        QString texto;
        QStringView v() const { return QStringView(indice->texto()).mid(ini, fim - ini); }
    };
    std::shared_ptr<const TIndiceTags> indiceDe(const QString &texto);
    void atualizarNivel0();
    QString extrair(int nivel, const TTrecho &fonte, const QString &TagInicio, const QString &TagFim, int item);
    // Where Grupo lies: the group last cut, a level's text, or Grupo itself when the caller set it.
    const TTrecho &trechoDoGrupo();
    qsizetype acharTag(const TTrecho &g, const TIndiceTags::TLista &l, QStringView agulha, bool nomeAscii,
                       qsizetype ate = -1);

    std::array<TTrecho, 11> m_niveis;
    TTrecho m_grupo;
    std::array<std::shared_ptr<const TIndiceTags>, 3> m_indices;   // the texts searched last
};
