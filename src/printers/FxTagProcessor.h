#pragma once
#include <QByteArray>
#include <QString>

class TFxPosPrinter;

// Decodes the receipt tag language into the command bytes of the component's command set.
class TFxTagProcessor {
public:
    explicit TFxTagProcessor(TFxPosPrinter *owner) : m_pos(owner) {}
    bool TraduzirTags = true;
    bool IgnorarTags = false;

    QByteArray Decodificar(const QByteArray &texto);

    static bool TagSimples(const QString &tag);
    static bool TagBloco(const QString &tag);
    // The content of a barcode block as it goes to the command set (at most 255 characters).
    static QByteArray PrepararCodigoBarras(const QString &tag, const QByteArray &conteudo);

private:
    struct TBusca;
    // Decodes texto[de, ate) of the text the search was made for.
    QByteArray decodificar(TBusca &busca, int de, int ate, bool externo);
    QByteArray traduzirTag(const QString &tag);
    QByteArray traduzirBloco(const QString &tag, TBusca &busca, int de, int ate);
    QByteArray imagem(const QByteArray &conteudo);
    TFxPosPrinter *m_pos;
};
