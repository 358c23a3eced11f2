#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The stand-in printer's brain: reads the byte stream a receipt printer would receive, turns it
// into events (lines of text with their look, cuts, drawer pulses, barcodes, QR codes, logos,
// images, beeps, set-up) and answers the status and identification questions of its dialect.
// Dialects: "epson", "bematech", "elgin" (Bematech with its own drawer, QR and status byte),
// "daruma".
class TStandinDecoder {
public:
    struct Identidade {
        QString fabricante = "STANDIN";
        QString modelo = "TM-STANDIN";
        QString serial = "SN0001";
        QString firmware = "1.0";
        bool guilhotina = true;
        int colunas = 48;          // daruma: 48, 52 or 34
        QString numeroModelo = "700";   // daruma model number
    };
    // Printer states that change the answers: ok, paper_low, paper_out, cover_open, offline, error,
    // drawer_open; silent answers nothing.
    struct Estado {
        bool poucoPapel = false, semPapel = false, tampaAberta = false, offline = false, erro = false,
            gavetaAberta = false, silencioso = false;
    };

    explicit TStandinDecoder(const QString &dialeto = "epson");
    QString dialeto() const { return m_dialeto; }
    Identidade identidade;
    Estado estado;

    // Feeds bytes; returns the bytes the printer answers. Incomplete commands wait for more bytes.
    QByteArray feed(const QByteArray &bytes);
    // Ends the stream: a pending text line becomes an event, an incomplete command an unknown one.
    void finish();

    QList<QJsonObject> events() const { return m_events; }
    QList<QJsonObject> takeEvents();
    // The printed lines as plain text (a cut as a row of "-" characters).
    QStringList textLines() const;
    static bool applyState(Estado &e, const QString &name);   // false for an unknown name

private:
    int parse(const QByteArray &b, int pos, QByteArray &resposta);   // bytes used, 0 = need more
    int parseEpson(const QByteArray &b, int pos, QByteArray &resposta);
    int parseBematech(const QByteArray &b, int pos, QByteArray &resposta);
    int parseDaruma(const QByteArray &b, int pos, QByteArray &resposta);
    void texto(char c);
    void flushLine(bool forcar);
    void emitEvent(QJsonObject e);
    void unknown(const QByteArray &bytes);
    void barcode(const QString &simb, QByteArray data);
    QString decodeText(const QByteArray &raw) const;

    QString m_dialeto;
    QByteArray m_in;
    QList<QJsonObject> m_events;
    QStringList m_text;
    // current look
    bool bold = false, underline = false, italic = false, condensed = false, expanded = false, dheight = false,
         inverted = false, fontB = false;
    QString align = "left";
    QString codepage;
    int barW = 2, barH = 50, hri = 0;
    int qrModule = 3, qrLevel = 0;
    QString elginQrLevel;
    QByteArray pendenteQr;
    bool pageMode = false;
    // current line: segments of text with their look
    struct Segmento { QByteArray raw; bool bold, underline, italic, condensed, expanded, dheight, inverted, fontB; };
    QList<Segmento> m_linha;
};
