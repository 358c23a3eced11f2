#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QTableView;

// The print of a list window's grid: A4, margins 12.7 mm, header and footer 6.35 mm from the
// edges, the caption centred in the header, grey column titles, page numbers in the footer.
// The rows are copied at creation (the visible columns in the order shown).
class TGridReport {
public:
    TGridReport(const QTableView &view, const QString &titulo);
    QString Titulo() const { return m_titulo; }
    void Configurar(QPrinter &printer) const;
    void Imprimir(QPrinter &printer) const;   // expects Configurar first
    int Paginas(QPrinter &printer) const;

    // The preview "Imprimir" shows; tests put one that writes a PDF instead.
    using Previewer = std::function<void(const TGridReport &)>;
    static void SetPreviewer(Previewer p);
    static void Preview(const TGridReport &report);

private:
    QString m_titulo;
    QStringList m_titulos;
    QList<int> m_larguras;
    QList<QStringList> m_linhas;
};
