#pragma once
#include <QAbstractTableModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

class TConexao;
class TEditQuery;

// Editable queries: a SELECT held as text lines with named parameters (":name"), its rows kept
// in memory with a cursor, and inserts, updates and deletes sent through an update object of
// three statements whose parameters are ":new_<column>" and ":old_<column>". List and record
// windows bind to it through TEditQueryModel (grids) and TFieldBinding (editors).

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum class TDataAction { daFail, daAbort, daRetry };
enum class TAutoGenerate { arNone, arAutoInc, arDefault };

class TEditField {
public:
    QString FieldName;
    QString DisplayLabel;          // empty: the field name
    int DisplayWidth = 10;
    bool Visible = true;
    bool Required = false;
    bool ReadOnly = false;
    bool Calculated = false;
    int Size = 0;                  // text length (0: unknown)
    QMetaType::Type DataType = QMetaType::QString;
    TAutoGenerate AutoGenerateValue = TAutoGenerate::arNone;
    // Edit mask ("99.999.999\/9999-99"): '9' and '0' take a digit, '\' makes the next character
    // literal. Masked fields store only the digits.
    QString EditMask;

    QString DisplayName() const { return DisplayLabel.isEmpty() ? FieldName : DisplayLabel; }
    QVariant Value() const;
    void SetValue(const QVariant &v);
    void Clear() { SetValue(QVariant()); }
    bool IsNull() const;
    QString AsString() const;
    qint64 AsLargeInt() const { return Value().toLongLong(); }
    int AsInteger() const { return Value().toInt(); }
    QString DisplayText() const;   // with the mask applied
    int Index() const { return m_index; }

private:
    friend class TEditQuery;
    TEditQuery *m_owner = nullptr;
    int m_index = -1;
};

// Formats digits by a mask as above.
QString AplicarMascara(const QString &mascara, const QString &digitos);

// The three statements of an update object.
struct TUpdateSQL {
    QStringList DeleteSQL, InsertSQL, ModifySQL;
};

struct TPostError {
    QString Message;     // emptied by a handler that retries
    int NativeError = 0; // the server's error number (1062 duplicate key)
};

class TEditQuery : public QObject {
    Q_OBJECT
public:
    explicit TEditQuery(const QString &name = QString(), QObject *parent = nullptr);
    ~TEditQuery() override;

    QString Name() const { return objectName(); }
    void SetConnection(TConexao *c) { m_conn = c; }
    TConexao *Connection() const { return m_conn; }

    QStringList &SQL() { return m_sql; }
    const QStringList &SQL() const { return m_sql; }
    void SetSQL(const QStringList &lines) { m_sql = lines; }
    QVariant &ParamByName(const QString &name);
    QStringList ParamNames() const;

    // Field definitions made before opening keep their settings; the others come from the result.
    TEditField &AddField(const QString &name, QMetaType::Type type = QMetaType::QString, int size = 0);
    TEditField &AddCalculatedField(const QString &name, QMetaType::Type type = QMetaType::QString, int size = 0);
    TEditField *FindField(const QString &name);
    TEditField &FieldByName(const QString &name);   // raises EMavoError when missing
    int FieldCount() const { return int(m_fields.size()); }
    TEditField &Field(int i) { return *m_fields[i]; }

    // Raise EMavoError with the server's text on failure.
    void Open();
    void Close();
    void Refresh();
    bool Active() const { return m_state != TDataSetState::dsInactive; }

    int RecordCount() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    int RecNo() const { return m_cursor + 1; }   // 0 when empty
    void SetRecNo(int recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    qint64 GetBookmark() const;                  // -1 when empty
    bool GotoBookmark(qint64 bookmark);
    enum LocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
    bool Locate(const QString &fieldName, const QVariant &value, int options = 0);
    void SortBy(const QString &fieldName, bool ascending = true);

    TDataSetState State() const { return m_state; }
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // For a commit the server refused after Post: the row goes back to the insert or edit it came
    // from, with the values as they were when Post was called (what was typed), so posting again
    // writes it as the first attempt would. AfterPost is not undone. False when no Post is left to
    // undo (none since the last open, edit, insert, cancel or delete).
    bool DesfazerPost();

    void SetUpdateObject(std::unique_ptr<TUpdateSQL> u) { m_update = std::move(u); }
    TUpdateSQL *UpdateObject() const { return m_update.get(); }

    // Master/detail: the detail's parameters named like the master's fields follow the master's row.
    void SetMaster(TEditQuery *master, const QStringList &masterFields);

    std::function<void(TEditQuery &)> BeforePost, AfterPost, OnCalcFields, AfterScroll, AfterOpen, BeforeDelete;
    std::function<void(TEditQuery &, TPostError &, TDataAction &)> OnPostError;

    // The current row's value (the edit buffer while editing); old value as read.
    QVariant value(int field) const;
    QVariant oldValue(int field) const;
    void setValue(int field, const QVariant &v);
    QVariant rowValue(int row, int field) const;

signals:
    void opened();
    void closed();
    void scrolled();
    void dataChanged();
    void stateChanged();

private:
    struct Row {
        qint64 id;
        QVector<QVariant> values;
    };
    // What the last Post changed in memory.
    struct UltimoPost {
        bool valido = false;
        TDataSetState estado = TDataSetState::dsBrowse;
        QVector<QVariant> buffer, old;
        int insertPos = -1, cursor = -1, posicao = -1;
        bool eof = true, bof = true;
        Row linha{};   // the row an edit replaced
    };
    void carregarCampos(const class QSqlRecord &rec);
    void calcular(int row);
    void moverPara(int row);
    void executarAtualizacao(const QStringList &sql, const QVector<QVariant> &novos, const QVector<QVariant> &antigos);
    void exigirAtivo() const;
    void detalheAcompanhar();

    TConexao *m_conn = nullptr;
    QStringList m_sql;
    QList<QPair<QString, QVariant>> m_params;
    std::vector<std::unique_ptr<TEditField>> m_fields;
    QVector<Row> m_rows;
    int m_cursor = -1;
    bool m_eof = true, m_bof = true;
    qint64 m_nextId = 1;
    TDataSetState m_state = TDataSetState::dsInactive;
    QVector<QVariant> m_buffer, m_old;
    int m_insertPos = -1;
    int m_calcRow = -1;
    UltimoPost m_ultimoPost;
    std::unique_ptr<TUpdateSQL> m_update;
    QPointer<TEditQuery> m_master;
    QStringList m_masterFields;
};

// A read-only grid model over the visible fields; row i is record i + 1.
class TEditQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TEditQueryModel(TEditQuery *query, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    TEditField *fieldAt(int column) const;

private:
    QPointer<TEditQuery> m_query;
    QVector<int> visiveis() const;
};
